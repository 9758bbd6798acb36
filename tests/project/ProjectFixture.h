// Fixtures for document-model tests: a registry with test module types, a
// wire stand-in, a module that counts what it is told, and a listener that
// records notifications.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CMemFile.h"
#include "platform/win/MessageSink.h"
#include "project/CPlug2.h"
#include "project/CUG.h"
#include "project/FileVersion.h"
#include "project/ProjectClasses.h"
#include "tests/kit/ProjectStreamWriter.h"

namespace tw::test {

// A wire between two pins; the test owns it.
class FakeWire : public IWire {
public:
  FakeWire(CPlug2* from, CPlug2* to) : m_from(from), m_to(to) {
    from->AddLine(this);
    to->AddLine(this);
  }
  CPlug2* GetSourcePlug() override { return m_from; }
  CPlug2* GetDestPlug() override { return m_to; }
  void NotifyWire(int32_t code, intptr_t) override { codes.push_back(code); }
  void DeleteWire() override { Cut(); }
  void Cut() {
    if (m_from) m_from->RemoveLine(this);
    if (m_to) m_to->RemoveLine(this);
    m_from = m_to = nullptr;
  }
  std::vector<int32_t> codes;

private:
  CPlug2* m_from;
  CPlug2* m_to;
};

// Records what it hears.
class NoticeRecorder : public Notifiable {
public:
  void OnNotify(Notifier* sender, int32_t code, intptr_t data) override {
    codes.push_back(code);
    datas.push_back(data);
    if (code == NC_DESTROYED || code == NC_GOING_AWAY) sender->RemoveListener(this);
  }
  std::vector<int32_t> codes;
  std::vector<intptr_t> datas;
};

// A module that counts values sent to its DSP side.
class CountingModule : public CUG {
public:
  explicit CountingModule(Module_Info* type) : CUG(type) {}
  void SendPlugValueToDsp(CPlug2*) override { ++sent; }
  int sent = 0;
};

// Pin tables of the test module types.
inline const ModulePinRecord kTestPins[] = {
    {"In", 0, 6, "1", nullptr, 0},            // 0 float input
    {"Out", 1, 6, nullptr, nullptr, 0},       // 1 float output
    {"AIn", 0, 5, nullptr, nullptr, 0},       // 2 audio input
    {"AOut", 1, 5, nullptr, nullptr, 0},      // 3 audio output
    {"MIn", 0, 2, nullptr, nullptr, 0},       // 4 MIDI input
    {"MOut", 1, 2, nullptr, nullptr, 0},      // 5 MIDI output
    {"LIn", 0, 0, "0", "A,B", 0},             // 6 list input
    {"LOut", 1, 0, nullptr, nullptr, 0},      // 7 list output
    {"Spare", 0, 5, nullptr, nullptr, 0xC},   // 8 renamable spare
    {"UOut", 1, 6, "7", nullptr, 0x20},       // 9 output with a user value
    {"GIn", 0, 6, nullptr, nullptr, 0x400},   // 10 GUI input
    {"GOut", 1, 6, nullptr, nullptr, 0x400},  // 11 GUI output
    {"IO", 2, 5, nullptr, nullptr, 0},        // 12 container IO
    {"LIn3", 0, 0, "0", "X,Y,Z", 0},          // 13 list input, other list
    {"Pick", 0, 0, "0", "{AUTO}", 0},         // 14 list of wired spares
};

class ProjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    platform::MessageSink::SetEchoToStderr(false);
    platform::MessageSink::Drain();
    ModuleRegistry::ResetForTests();
    RegisterProjectClasses();
    ModuleDescriptor d;
    d.id = "Test Module";
    d.flags = 0x100;
    d.pins = kTestPins;
    d.pinCount = static_cast<int32_t>(std::size(kTestPins));
    ModuleRegistry::Instance().RegisterDescriptor(d);
    type = ModuleRegistry::Instance().GetModuleInfo("Test Module");
  }
  void TearDown() override {
    ModuleRegistry::ResetForTests();
    platform::MessageSink::Drain();
  }
  // Registers a module type of the given pins (flags 0x100).
  template <size_t N>
  static void RegisterTestType(const char* id, const ModulePinRecord (&pins)[N]) {
    ModuleDescriptor d;
    d.id = id;
    d.flags = 0x100;
    d.pins = pins;
    d.pinCount = static_cast<int32_t>(N);
    ModuleRegistry::Instance().RegisterDescriptor(d);
  }
  // The pin for table entry i.
  static CPlug2* Pin(CUG& m, int i) {
    for (CPlug2* p : m.GetPlugs()) {
      if (p->GetPinIndex() == i) return p;
    }
    return nullptr;
  }
  FakeWire& Wire(CPlug2* from, CPlug2* to) {
    wires.push_back(std::make_unique<FakeWire>(from, to));
    return *wires.back();
  }

  Module_Info* type = nullptr;
  // Declared last: cut before the modules of a test go.
  std::vector<std::unique_ptr<FakeWire>> wires;
};

// A pin as the project reader makes it (with its value objects); the
// caller owns it.
inline CPlug2* ReadPin(const tw::kit::PinSpec& spec) {
  tw::kit::ProjectStreamWriter w(tw::kCurrentFileVersion);
  w.WritePin(spec);
  std::vector<uint8_t> bytes = w.Bytes();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  return static_cast<CPlug2*>(ar.ReadNewObject(RUNTIME_CLASS(CPlug2)));
}

}  // namespace tw::test
