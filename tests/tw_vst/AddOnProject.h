// A project that plays through add-on modules: the three add-on libraries
// built with the tree are embedded in its header, and its top container
// ("Add-ons", stereo in and out) runs
//   Left In  -> LN_Stereo_Balance Audio_L, its Left  -> Left Out
//   Right In -> LN_Stereo_Balance Audio_R, its Right -> PV_Sleeper Input,
//               PV_Sleeper Output -> Right Out
// with the balance at unit volume and no balance, and the sleeper awake, so
// the audio passes unchanged. An RM_BooleanOr module stands unwired beside
// them. LN_Stereo_Balance is an SDK 1 module (class "CPlugin"), the other
// two SDK 2 modules (class "CPlugin2").
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/kit/ProjectStreamWriter.h"

namespace tw::test {

inline const char* const kAddOnLibraries[] = {"LN_Stereo_Balance.twp", "PV_Sleeper.twp", "RM_BooleanOr.twm"};

// The project with the libraries read from pluginDir; empty when one of them
// cannot be read.
inline std::vector<uint8_t> AddOnProject(const std::string& pluginDir) {
  std::vector<kit::ProjectStreamWriter::EmbeddedFile> embedded;
  for (const char* name : kAddOnLibraries) {
    std::ifstream in(pluginDir + "/" + name, std::ios::binary);
    if (!in) return {};
    embedded.push_back(
        {std::string("C:\\modules\\") + name, std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
  }
  kit::ProjectStreamWriter w(95710);
  w.ProjectHeader("TwAo", false, 2, 1, {}, embedded);

  auto moduleTail = [&w](const std::string& title) {
    w.Text(title);
    w.I16(0);
    for (int32_t r : {0, 0, 40, 40}) w.I32(r);
  };
  auto containerTail = [&w]() {
    for (int i = 0; i < 4; ++i) w.I32(0);
    for (int32_t r : {30, 30, 530, 330, 0, 0, 500, 400}) w.I32(r);
    for (int i = 0; i < 4; ++i) w.I32(0);
    w.I32(0x100);
    w.Text("default");
    w.U8(0);
  };
  auto noWires = [&w](uint32_t) { w.Count(0); };
  // A plain pin; wires(self) writes its wire list (count first).
  auto pin = [&w](int16_t index, const std::string& value, const std::function<void(uint32_t)>& wires) {
    const uint32_t self = w.NewObject("CPlug2", 2);
    w.I16(index);
    w.Text(value);
    wires(self);
    return self;
  };
  auto listing = [&w](uint32_t wire) {
    return [&w, wire](uint32_t) {
      w.Count(1);
      w.Ref(wire);
    };
  };
  // A wire written inside its source pin's wire list, its destination pin
  // written in full there.
  auto wireTo = [&](uint32_t from, int16_t toIndex, const std::string& toValue, uint32_t& wire, uint32_t& to) {
    w.Count(1);
    wire = w.NewObject("CLine2", 1);
    w.Text("Line");
    w.Ref(from);
    to = pin(toIndex, toValue, listing(wire));
  };
  // A wire written inside its destination pin's wire list, its source pin
  // written in full there.
  auto wireFrom = [&](uint32_t to, int16_t fromIndex, uint32_t& wire, uint32_t& from) {
    w.Count(1);
    wire = w.NewObject("CLine2", 1);
    w.Text("Line");
    from = pin(fromIndex, "", [&](uint32_t) {
      w.Count(1);
      w.Ref(wire);
    });
    w.Ref(to);
  };
  enum { kAudioL, kAudioR, kVolume, kBalance, kLeft, kRight, kMode, kSwap };  // LN_Stereo_Balance
  enum { kInput, kWake, kOutput };                                            // PV_Sleeper

  // Root container, its own patch memory.
  w.NewObject("CContainer", 1);
  w.Text("Container");
  w.Count(0);
  moduleTail("Main");
  w.Null();

  // The top container's pins, inputs then outputs.
  w.NewObject("CContainer", 1);
  w.Text("Container");
  w.Count(4);
  const uint32_t inL = w.WriteIoPin("Left In", 0, 0, 5, noWires);
  const uint32_t inR = w.WriteIoPin("Right In", 0, 0, 5, noWires);
  const uint32_t outL = w.WriteIoPin("Left Out", 1, 0, 5, noWires);
  const uint32_t outR = w.WriteIoPin("Right Out", 1, 0, 5, noWires);
  moduleTail("Add-ons");
  w.Null();  // no patch memory of its own

  uint32_t wInL, wInR, wOutL, wOutR, wMid;
  uint32_t balL, balR, balLeft, sleeperOut, sleeperIn;
  w.NewObject("CUG", 1);
  w.Text("IO Mod");
  w.Count(5);
  w.WriteIoPin("Left In", 1, inL, 5, [&](uint32_t self) { wireTo(self, kAudioL, "0", wInL, balL); });
  w.WriteIoPin("Right In", 1, inR, 5, [&](uint32_t self) { wireTo(self, kAudioR, "0", wInR, balR); });
  w.WriteIoPin("Left Out", 0, outL, 5, [&](uint32_t self) { wireFrom(self, kLeft, wOutL, balLeft); });
  w.WriteIoPin("Right Out", 0, outR, 5, [&](uint32_t self) { wireFrom(self, kOutput, wOutR, sleeperOut); });
  w.WriteIoPin("Spare", 2, 0, 5, noWires);
  moduleTail("IO");

  kit::ModuleSpec balance;
  balance.cls = "CPlugin";
  balance.typeId = "ST_Bal_Vol_LN2003";
  balance.title = "Balance";
  w.BeginModule(balance);
  w.Count(8);
  w.Ref(balL);
  w.Ref(balR);
  pin(kVolume, "10", noWires);
  pin(kBalance, "0", noWires);
  w.Ref(balLeft);
  pin(kRight, "", [&](uint32_t self) { wireTo(self, kInput, "0", wMid, sleeperIn); });
  pin(kMode, "0", noWires);
  pin(kSwap, "0", noWires);
  w.EndModule(balance);

  kit::ModuleSpec sleeper;
  sleeper.cls = "CPlugin2";
  sleeper.typeId = "PV_Sleeper";
  sleeper.title = "Sleeper";
  w.BeginModule(sleeper);
  w.Count(3);
  w.Ref(sleeperIn);
  pin(kWake, "5", noWires);
  w.Ref(sleeperOut);
  w.EndModule(sleeper);

  kit::ModuleSpec booleanOr;
  booleanOr.cls = "CPlugin2";
  booleanOr.typeId = "tolvane RM_BooleanOr ";
  booleanOr.title = "Or";
  w.WriteModule(booleanOr);

  for (uint32_t wire : {wInL, wInR, wOutL, wOutR, wMid}) w.Ref(wire);
  w.Null();
  containerTail();

  w.Null();  // end of the root's children
  containerTail();
  return w.Bytes();
}

}  // namespace tw::test
