// The plug lists of the delay and filter types as the registry shows them
// after binding, and the class each type makes.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/filters/ug_delay.h"
#include "modules/filters/ug_denormal_stop.h"
#include "modules/filters/ug_filter_1pole.h"
#include "modules/filters/ug_filter_allpass.h"
#include "modules/filters/ug_filter_sv.h"

namespace {

// name|direction|type|default|list|flags|help
std::vector<std::string> Describe(const Module_Info& info) {
  std::vector<std::string> out;
  // Keeps the order GetPlugs gives, so a plug that moves to another position fails the comparison
  // just as a changed text does.
  for (const InterfaceObject& io : info.GetPlugs())
    out.push_back(io.name + "|" + std::to_string(io.direction) + "|" + std::to_string(io.datatype) + "|" +
                  io.defaultText + "|" + io.metaData + "|" + std::to_string(io.flags) + "|" + io.helpText);
  return out;
}

// Used by the two one-pole types alone; the all-pass and SV entries spell out a shorter pitch text
// that lacks "switchable".
const char* kPitchHelp1 = "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable";
const char* kScaleHelp = "Switches between 1 Volt per Octave or 1 Volt per kHz response.";

// Builds the six lines shared by the delay types; the arguments are the only places where those
// types differ. An empty field still keeps its separators: "Signal In|0|5|||512|" reads as
// direction 0, type 5, empty default, empty list, flags 512 and empty help.
std::vector<std::string> DelayPlugs(const std::string& modDefault, const std::string& modRange,
                                    const std::string& modHelp, const std::string& time) {
  return {"Signal In|0|5|||512|",
          "Modulation|0|5|" + modDefault + "|" + modRange + "|1|" + modHelp,
          "Signal Out|1|5|||0|",
          "Delay Time (secs)|3|6|" + time + "||0|Max delay time in Seconds. Limited to maximum 10s.",
          "Interpolate Output|3|4|0||0|Provides smoother modulation of delay time, but increases CPU load",
          "Feedback|0|5|0|10,0,10,0|1|"};
}

std::vector<std::string> OnePolePlugs() {
  // One operand must be a std::string, since two character pointers can't be joined with +. The
  // space after "kHz" belongs to the expected list text, and the flags of Freq Scale are 1 here
  // but 0 for the all-pass and SV filters.
  return {"Signal|0|5|0||512|", std::string("Pitch|0|5|5||1|") + kPitchHelp1, "Output|1|5|0||0|",
          std::string("Freq Scale|3|0|0|1 Volt/Octave, 1 Volt/kHz |1|") + kScaleHelp};
}

TEST(DelayFilterRegistration, PlugListsAndClassesOfEveryType) {
  // Has to come before the lookups by id in the loop below.
  tw::RegisterModules();
  const std::vector<std::string> delay =
      DelayPlugs("5", "5,-5,5,-5", "Varies the delay time dynamically ( -5V to +5V )", "0.25");
  struct Case {
    const char* id;
    std::vector<std::string> plugs;
    // Compares the exact dynamic type, which a dynamic_cast would not: ug_filter_1pole_hp converts
    // to ug_filter_1pole, yet must fail the "1 Pole LP" check. The lambdas capture nothing, so
    // they fit a plain function pointer.
    bool (*isClass)(ug_base*);
  } cases[] = {
      {"Delay", delay, [](ug_base* m) { return typeid(*m) == typeid(ug_delay); }},
      {"MIDI Adder(obsolete)", delay, [](ug_base* m) { return typeid(*m) == typeid(ug_delay); }},
      {"Delay2", DelayPlugs("10", "10,0,10,0", "Varies the delay time dynamically ( 0 to 10V )", "1.0"),
       [](ug_base* m) { return typeid(*m) == typeid(ug_delay2); }},
      {"Denormal Cleaner",
       {"Signal in|0|5|0||1|", "Signal Out|1|5|||0|"},
       [](ug_base* m) { return typeid(*m) == typeid(ug_denormal_stop); }},
      {"1 Pole LP", OnePolePlugs(), [](ug_base* m) { return typeid(*m) == typeid(ug_filter_1pole); }},
      {"1 Pole HP", OnePolePlugs(), [](ug_base* m) { return typeid(*m) == typeid(ug_filter_1pole_hp); }},
      {"All Pass",
       {"Signal|0|5|0||512|", "Pitch|0|5|5||1|Controls the Filter's 'Cutoff'. 1 Volt per Octave",
        "Resonance|0|5|5||1|Controls the rollover frequency band width", "Output|1|5|0||0|",
        std::string("Freq Scale|3|0|0|1 Volt/Octave, 1 Volt/kHz |0|") + kScaleHelp},
       [](ug_base* m) { return typeid(*m) == typeid(ug_filter_allpass); }},
      {"SV Filter",
       {"Signal|0|5|0||512|", "Pitch|0|5|5||1|Controls the Filter's 'Cutoff'. 1 Volt per Octave",
        "Resonance|0|5|5||1|Emphasises the Cutoff frequency", "Low Pass|1|5|0||0|", "Hi Pass|1|5|0||0|",
        "Band Pass|1|5|0||0|", "Band Reject|1|5|0||0|",
        std::string("Freq Scale|3|0|0|1 Volt/Octave, 1 Volt/kHz |0|") + kScaleHelp},
       [](ug_base* m) { return typeid(*m) == typeid(ug_filter_sv); }},
  };
  for (const Case& c : cases) {
    Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(c.id));
    // An ASSERT, because info is dereferenced next; a missing id ends the whole test, while the
    // EXPECT checks let the remaining types run.
    ASSERT_NE(info, nullptr) << c.id;
    EXPECT_TRUE(info->IsAvailable()) << c.id;
    EXPECT_EQ(Describe(*info), c.plugs) << c.id;
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    ASSERT_NE(dsp, nullptr) << c.id;
    EXPECT_TRUE(c.isClass(dsp.get())) << c.id;
    // Create is virtual, so a derived class that inherited it would return an object of its base
    // class; comparing the two dynamic types catches that.
    std::unique_ptr<ug_base> again(dsp->Create());
    EXPECT_EQ(typeid(*again), typeid(*dsp)) << c.id << ": Create makes the same class";
  }
}

}  // namespace
