/*
 * Checks the registry entries of the filter, wave-shaper and sound-card types against plug tables
 * written out here. Small functions build the expected rows, and one test looks up each id,
 * creates its DSP object and compares the class and the plugs. RegisterModules has to run before
 * the first lookup, which goes through the shared registry instance. Ids that create the same
 * ladder class share one table, so a changed row fails for each of them.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/registry/ModuleRegistry.h"
#include "modules/Modules.h"
#include "modules/filters/ug_filter_biquad.h"
#include "modules/filters/ug_filter_eq_parametric.h"
#include "modules/io/ug_soundcard_io.h"
#include "modules/filters/ug_wave_shaper.h"
#include "tests/engine/registry/PlugTable.h"

namespace {

using Plug = tw::test::PlugRow;

const char* kPitchHelp = "Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable";
const char* kBoostHelp = "For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT";
const char* kScaleHelp = "Switches between 1 Volt per Octave or 1 Volt per kHz response.";

// The flags are parameters because the ladder ids and the equalizer differ there: Mode has 256
// against 0 and Boost/Cut 257 against 1, the ladder's values being 256 higher both times.
std::vector<Plug> FilterPlugs(int32_t modeFlags, int32_t boostFlags) {
  return {
      {"Signal", DR_IN, DT_AUDIO, "0", "", 512, ""},
      {"Pitch", DR_IN, DT_AUDIO, "5", "", 1, kPitchHelp},
      {"Resonance", DR_IN, DT_AUDIO, "5", "", 1, "Emphasises the Cutoff frequency"},
      {"Output", DR_OUT, DT_AUDIO, "0", "", 0, ""},
      {"Mode", DR_IN, DT_LIST, "0", "4 Pole LP", modeFlags, "Not used at present"},
      {"Boost/Cut", DR_IN, DT_AUDIO, "0", "10,-10,10,-10", boostFlags, kBoostHelp},
      {"Freq Scale", DR_PARAMETER, DT_LIST, "0", "1 Volt/Octave, 1 Volt/kHz ", 0, kScaleHelp},
  };
}

std::vector<Plug> ShaperPlugs() {
  return {
      {"Signal In", DR_IN, DT_AUDIO, "0", "", 1, ""},
      {"Signal Out", DR_OUT, DT_AUDIO, "", "", 0, ""},
      {"Ignore Program Change", DR_PARAMETER, DT_BOOL, "0", "", 256,
       "Prevents this control responding to patch changes from 'Patch Select' module"},
      {"shape", DR_IN, DT_TEXT, "", "", 0x8500, ""},
  };
}

// Directions are the module's own view: Sound In lists twelve outputs, Sound Out twelve inputs.
std::vector<Plug> SoundCardPlugs(int32_t direction, int32_t flags) {
  static const char* names[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
  std::vector<Plug> v;
  for (const char* n : names) v.push_back({n, direction, DT_AUDIO, "", "", flags, ""});
  return v;
}

template <class T>
bool Is(ug_base* m) {
  // The cast alone would also accept a class derived from T; typeid demands exactly T. A null m
  // fails the cast, so *m is not evaluated.
  return dynamic_cast<T*>(m) != nullptr && typeid(*m) == typeid(T);
}

TEST(FilterShaperRegistration, TypesCreateTheirModulesWithTheListedPlugs) {
  tw::RegisterModules();
  struct Case {
    const char* id;
    std::vector<Plug> plugs;
    bool (*isClass)(ug_base*);
  } cases[] = {
      {"Moog Filter", FilterPlugs(256, 257), &Is<ug_filter_biquad>},
      {"Filter2 obsolete", FilterPlugs(256, 257), &Is<ug_filter_biquad>},
      {"Filter obs", FilterPlugs(256, 257), &Is<ug_filter_biquad>},
      {"Parametric EQ", FilterPlugs(0, 1), &Is<ug_filter_eq_parametric>},
      {"WaveShaper", ShaperPlugs(), &Is<ug_wave_shaper>},
      {"WaveShaper2", ShaperPlugs(), &Is<ug_wave_shaper2>},
      {"Sound In", SoundCardPlugs(DR_OUT, 0), &Is<ug_soundcard_in>},
      {"Sound Out", SoundCardPlugs(DR_IN, 512), &Is<ug_soundcard_out>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Module_Info* info = ModuleRegistry::Instance().GetModuleInfo(CString(c.id));
    // Has to be an ASSERT, as the next lines dereference info.
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->IsDspPending());
    std::unique_ptr<ug_base> dsp(info->CreateDspObject());
    ASSERT_NE(dsp, nullptr);
    EXPECT_TRUE(c.isClass(dsp.get()));
    tw::test::ExpectPlugs(*info, c.plugs);
  }
}

}  // namespace
