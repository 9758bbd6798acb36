/*
 * Describes the built-in module types as constant tables and turns their rows into Module_Info
 * records in the registry. Creating the ModuleRegistry pulls in the own table through
 * OwnModuleTable; RegisterBuiltInModules then adds the load-time table, and both pass row by row
 * through RegisterBuiltInRow. A record gets its pins in one of two ways: from a static descriptor
 * built here out of pin records, or from a temporary DSP object made by a factory function.
 * Nothing here changes at run time; pending marks and later bound factories live in the registry's
 * records.
 */
#include "engine/registry/BuiltInModules.h"

#include <cstring>

#include "engine/modules/ug_notesource.h"
#include "engine/modules/ug_adder.h"
#include "engine/graph/ug_container.h"
#include "engine/modules/ug_feedback_delay.h"

namespace tw {
namespace {

// DSP classes the engine already provides.
ug_base* MakeContainer() { return new ug_container; }
// The caller owns the object it gets. Module_Info calls such a function once while a record is
// built, to list the object's pins and delete it again, and once more for each object that
// CreateDspObject hands out. The constructors of these classes therefore run during registration
// too.
ug_base* MakeIoMod() { return new ug_io_mod; }
ug_base* MakeNotesource() { return new ug_notesource; }
ug_base* MakeVoiceMonitor() { return new ug_voice_monitor; }
// Carried by the "Float Adder" row, whose record therefore starts with its pins listed and no
// pending mark. "MIDI Adder2" names a different DSP class, has no function yet and stays marked.
ug_base* MakeAdder() { return new ug_adder; }
// Covers only the DSP half of "Feedback Delay": the row names CFeedbackDelay as its document
// class, so the record still starts as pending for documents.
ug_base* MakeFeedbackDelay() { return new ug_feedback_delay; }
ug_base* MakeVoiceCombiner() { return new ug_voice_combiner; }

// Pin records of the types registered from static descriptors.
const ModulePinRecord kPins_FloatToVolts[] = {
    {"Smoothing", 0, 0, "2", "None,Fast (4 samp),Smooth (30ms)", 0},
    {"Float In", 0, 6, nullptr, nullptr, 0},
    {"Volts Out", 1, 5, nullptr, nullptr, 0},
};
const ModulePinRecord kPins_PatchMemListIn2[] = {
    {"Name", 0, 1, nullptr, nullptr, 0x400},
    {"Value", 0, 0, nullptr, nullptr, 0x8400},
    {"List Out", 1, 0, nullptr, nullptr, 0},
};
// The order of the records is the order of the pins in the finished type: here GetPlug(1) gives
// "Value" and GetPlug(5) gives "Value Out". A record inserted in the middle shifts the ones after
// it, so code that asks for a pin by number would get a different pin.
const ModulePinRecord kPins_PatchMemFloatIn[] = {
    {"Name", 0, 1, nullptr, nullptr, 0x400},
    {"Value", 0, 6, nullptr, nullptr, 0x8400},
    {"Animation Position", 0, 6, nullptr, nullptr, 0x400},
    {"Min Value", 0, 6, nullptr, nullptr, 0x400},
    {"Max Value", 0, 6, nullptr, nullptr, 0x400},
    {"Value Out", 1, 6, nullptr, nullptr, 0},
};
// The entries of "Update Rate" carry their own values after the equals sign, and the default "10"
// agrees with the value in "10 Hz=10"; in a list of five it could not be a position. The 0x200 on
// "Volts In" is one of the bits FromPinRecord tests, so that function leaves the pin's flags as
// listed.
const ModulePinRecord kPins_VoltsToFloat[] = {
    {"Volts In", 0, 5, nullptr, nullptr, 0x200},
    {"Response", 0, 0, "4", "dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS", 0},
    {"Update Rate", 0, 0, "10", "1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40", 0},
    {"Float Out", 1, 6, nullptr, nullptr, 0},
};
// The row of this type names no DSP class, so there is no object that could list its pins. The
// descriptor is their one source, as it is for UiFloatScaler.
const ModulePinRecord kPins_UiAnimationScaleDb[] = {
    {"Animation Position", 0, 6, nullptr, nullptr, 0x400},
    {"Db", 1, 6, nullptr, nullptr, 0x400},
};
const ModulePinRecord kPins_UiFloatScaler[] = {
    {"Value In", 0, 6, nullptr, nullptr, 0x400},
    {"Multiply by", 0, 6, nullptr, nullptr, 0x400},
    {"Add", 0, 6, nullptr, nullptr, 0x400},
    {"Value Out", 1, 6, nullptr, nullptr, 0x400},
};
// The same three pins as kPins_PatchMemListIn2, but with other flags: "Value" has 0x400 here and
// 0x8400 there, "List Out" has 0x400 here and 0 there. The two types therefore cannot share one
// array.
const ModulePinRecord kPins_PatchMemListIn_B[] = {
    {"Name", 0, 1, nullptr, nullptr, 0x400},
    {"Value", 0, 0, nullptr, nullptr, 0x400},
    {"List Out", 1, 0, nullptr, nullptr, 0x400},
};
const ModulePinRecord kPins_PatchMemFloatOut[] = {
    {"Name", 0, 1, nullptr, nullptr, 0x400},
    {"Value", 0, 6, nullptr, nullptr, 0x10400},
    {"P", 1, 6, nullptr, nullptr, 0x10100},
    {"Value In", 0, 6, nullptr, nullptr, 0},
    {"Animation Position", 0, 6, nullptr, nullptr, 0x400},
    {"Min Value", 0, 6, nullptr, nullptr, 0x400},
    {"Max Value", 0, 6, nullptr, nullptr, 0x400},
};
// This type and PatchMemFloatOut name the same DSP class, ug_param_float_out2, yet list different
// pins: five here and seven there, with an output at index 1 here and an input at index 1 there.
// That works because a record made from a descriptor keeps the descriptor's pins when a DSP
// factory is bound to it.
const ModulePinRecord kPins_PatchMemFloatOutB[] = {
    {"Name", 0, 1, nullptr, nullptr, 0x400}, {"Value Out", 1, 6, nullptr, nullptr, 0x400},
    {"P", 1, 6, nullptr, nullptr, 0x10100},  {"Value In", 0, 6, nullptr, nullptr, 0},
    {"V", 0, 6, nullptr, nullptr, 0x10500},
};

// The identifier is used three times: in the constant's name, as the id text and to find the pin
// array, so a kPins_ array of the same name must come first. The id text must also equal the id in
// the type's row. FromDescriptor registers the type under the text from here, while
// RegisterBuiltInModules looks for the row's id; if they differed, a second call would miss the
// type and try to register it again. Both factories are left null, and std::size keeps the pin
// count in step with the array.
#define TW_DESCRIPTOR(ident, nameId, groupId)                              \
  const ModuleDescriptor kDesc_##ident = {0,       #ident,        nameId,  \
                                          groupId, nullptr,       nullptr, \
                                          0x100,   kPins_##ident, static_cast<int32_t>(std::size(kPins_##ident))};
// Expands to kDesc_FloatToVolts with the id "FloatToVolts", name id 141, group id 299, flags 0x100
// and the three records of kPins_FloatToVolts. The type's row repeats these numbers, but for a row
// with a descriptor RegisterBuiltInRow takes them from the descriptor, so a change made only in
// the row has no effect.
TW_DESCRIPTOR(FloatToVolts, 141, 299)
TW_DESCRIPTOR(PatchMemListIn2, 139, 131)
TW_DESCRIPTOR(PatchMemFloatIn, 140, 131)
TW_DESCRIPTOR(VoltsToFloat, 142, 299)
TW_DESCRIPTOR(UiAnimationScaleDb, 147, 131)
TW_DESCRIPTOR(UiFloatScaler, 145, 131)
TW_DESCRIPTOR(PatchMemListIn_B, 196, 131)
TW_DESCRIPTOR(PatchMemFloatOut, 143, 131)
TW_DESCRIPTOR(PatchMemFloatOutB, 146, 131)
#undef TW_DESCRIPTOR

// The registry's own table: position = legacy id.
const BuiltInModuleRow kOwnTable[] = {
    {1, "Audio Out", 0, 0, 0x108, "CUG", "ug_wave_out", nullptr, nullptr},
    {2, "ADSR", 32821, 32820, 0x100, "CUG", "ug_adsr", nullptr, nullptr},
    {3, "Container", 0, 0, 0x103, "CContainer", "ug_container", MakeContainer, nullptr},
    {4, "IO Mod", 0, 0, 0x106, "CUG", "ug_io_mod", MakeIoMod, nullptr},
    {5, "Slider", 0, 0, 0x180, "Ctl_Slider", "ug_slider", nullptr, nullptr},
    {6, "Text Entry", 0, 0, 0x180, "Ctl_Text", "ug_text_entry", nullptr, nullptr},
    {7, "List Entry", 0, 0, 0x180, "Ctl_Combo", "ug_combobox", nullptr, nullptr},
    {8, "MIDI Player", 0, 0, 0x100, "CUG", "ug_midi_player", nullptr, nullptr},
    {9, "Midi to CV", 0, 0, 0x160, "CUG", "ug_midi_to_cv", nullptr, nullptr},
    {10, "", 0, 0, 0x0, "CUG", nullptr, nullptr, nullptr},
    {11, "Level Adj", 0, 0, 0x100, "CUG", "ug_multiplier", nullptr, nullptr},
    {12, "SV Filter", 0, 0, 0x100, "CUG", "ug_filter_sv", nullptr, nullptr},
    {13, "VCA", 0, 0, 0x100, "CUG", "ug_vca", nullptr, nullptr},
    {14, "Drum Trigger", 0, 0, 0x160, "CUG", "ug_drum_trigger", nullptr, nullptr},
    {15, "Patch Select", 0, 0, 0x100, "Ctl_PatchSel", "ug_patch_sel", nullptr, nullptr},
    {16, "MIDI In", 0, 0, 0x100, "CUG", "ug_midi_in", nullptr, nullptr},
    {17, "Delay", 0, 0, 0x100, "CUG", "ug_delay", nullptr, nullptr},
    {18, "MIDI Adder(obsolete)", 0, 0, 0x8, "CUG", "ug_delay", nullptr, nullptr},
    {19, "Clipper", 0, 0, 0x100, "CUG", "ug_clipper", nullptr, nullptr},
    {20, "Monitor", 0, 0, 0x180, "Ctl_tty", "ug_monitor", nullptr, nullptr},
    {21, "Filter2 obsolete", 0, 0, 0x100, "CUG", "ug_filter_biquad", nullptr, nullptr},
    {22, "Thrasher", 0, 0, 0x100, "CUG", "UThrasher", nullptr, nullptr},
    {23, "Switch", 0, 0, 0x108, "CUG", "ug_obs_USwitch_v1", nullptr, nullptr},
    {24, "Switch2", 0, 0, 0x108, "CUG", "ug_obs_USwitch2_v1", nullptr, nullptr},
    {25, "Filter obs", 0, 0, 0x108, "CUG", "ug_filter_biquad", nullptr, nullptr},
    {26, "Inverter", 0, 0, 0x100, "CUG", "ug_inverter", nullptr, nullptr},
    {27, "Sample Player obsolete", 0, 0, 0x168, "CUG", "ug_sample_player", nullptr, nullptr},
    {28, "Notesource", 0, 0, 0x8, "CUG", "ug_notesource", MakeNotesource, nullptr},
    {29, "Audio In", 0, 0, 0x108, "CUG", "ug_wave_in", nullptr, nullptr},
    {30, "MIDI Out", 0, 0, 0x100, "CUG", "ug_midi_out", nullptr, nullptr},
    {31, "Controllers", 0, 0, 0x100, "CUG", "ug_midi_controllers", nullptr, nullptr},
    {32, "VoiceMonitor", 0, 0, 0x108, "CUG", "ug_voice_monitor", MakeVoiceMonitor, nullptr},
    {33, "Button", 0, 0, 0x188, "Ctl_PushButton", "ug_obs_UPushButton", nullptr, nullptr},
    {34, "Z-Filter obsolete", 0, 0, 0x100, "CUG", "ug_switch", nullptr, nullptr},
    {35, "Panel Group", 0, 0, 0x80, "CPanelBox2", nullptr, nullptr, nullptr},
    {36, "X-Mix", 0, 0, 0x100, "CUG", "ug_cross_fade", nullptr, nullptr},
    {37, "Pan", 0, 0, 0x100, "CUG", "ug_pan", nullptr, nullptr},
    {38, "Switch (1->Many)", 0, 0, 0x100, "CSwitch", "ug_switch", nullptr, nullptr},
    {39, "Switch (Many->1)", 0, 0, 0x100, "CSwitch", "ug_switch2", nullptr, nullptr},
    {40, "VST Plugin", 0, 0, 0x108, "Ctl_VST_Plugin", "ug_vst_plugin", nullptr, nullptr},
    {41, "Peak Follower", 0, 0, 0x100, "CUG", "ug_peak_det", nullptr, nullptr},
    {42, "Line", 0, 0, 0x108, "CUG", nullptr, nullptr, nullptr},
    {43, "Group", 0, 0, 0x88, "CUG", nullptr, nullptr, nullptr},
    {44, "Step Sequencer", 0, 0, 0x180, "CStepSeq2", "ug_step_sequencer", nullptr, nullptr},
};

// The load-time registrations, in registration order.
const BuiltInModuleRow kLoadTimeTable[] = {
    {120, "Control Group", 520, 32829, 0x88, "control_group_ob", nullptr, nullptr, nullptr},
    {-1, "Image", 32826, 131, 0x180, "control_ob_bitmap", nullptr, nullptr, nullptr},
    {-1, "Joystick Image", 32834, 131, 0x180, "control_ob_bitmap_joystick", nullptr, nullptr, nullptr},
    {-1, "Tinted Image", 32827, 131, 0x180, "control_ob_bitmap_tinted", nullptr, nullptr, nullptr},
    {-1, "List Entry2", 32839, 131, 0x180, "control_ob_list", nullptr, nullptr, nullptr},
    {-1, "Text Entry2", 32838, 131, 0x180, "control_ob_text", nullptr, nullptr, nullptr},
    {102, "Sub Panel", 502, 32828, 0x80, "CPortal", nullptr, nullptr, nullptr},
    {-1, "Paged Group", 32840, 32829, 0x180, "CTabBox", nullptr, nullptr, nullptr},
    {59, "Freq Response Test", 459, 32829, 0x100, "Ctl_FreqResp", "UFreqResp", nullptr, nullptr},
    {50, "8 Stage Env", 450, 32829, 0x100, "CUG", "ug_8_stage", nullptr, nullptr},
    {71, "Float Adder", 474, 32829, 0x8, "CUG", "ug_adder", MakeAdder, nullptr},
    {74, "MIDI Adder2", 474, 32829, 0x8, "CUG", "ug_adder_midi", nullptr, nullptr},
    {98, "Comparator", 498, 303, 0x100, "CUG", "ug_comparator", nullptr, nullptr},
    {121, "Control Plugs", 521, 32829, 0x100, "CControlPlugs", "ug_control_plugs", nullptr, nullptr},
    {126, "Trigger to MIDI", 484, 292, 0x100, "CUG", "ug_cv_midi", nullptr, nullptr},
    {117, "Delay2", 517, 317, 0x100, "CUG", "ug_delay2", nullptr, nullptr},
    {105, "Denormal Detector", 505, 324, 0x100, "CUG", "ug_denormal_detect", nullptr, nullptr},
    {104, "Denormal Cleaner", 504, 324, 0x100, "CUG", "ug_denormal_stop", nullptr, nullptr},
    {96, "Multistage Env", 496, 32829, 0x180, "Ctl_Env_Edit", "ug_envelope_ms", nullptr, nullptr},
    {124, "Feedback Delay", 524, 324, 0x100, "CFeedbackDelay", "ug_feedback_delay", MakeFeedbackDelay, nullptr},
    {101, "1 Pole HP", 501, 301, 0x100, "CUG", "ug_filter_1pole_hp", nullptr, nullptr},
    {58, "1 Pole LP", 458, 301, 0x100, "CUG", "ug_filter_1pole", nullptr, nullptr},
    {67, "All Pass", 467, 301, 0x100, "CUG", "ug_filter_allpass", nullptr, nullptr},
    {48, "Moog Filter", 448, 301, 0x100, "CUG", "ug_filter_biquad", nullptr, nullptr},
    {109, "Parametric EQ", 509, 32829, 0x100, "CUG", "ug_filter_eq_parametric", nullptr, nullptr},
    {62, "Fixed Values", 462, 32828, 0x100, "CUG", "ug_fixed_values", nullptr, nullptr},
    {-1, "FloatToVolts", 141, 299, 0x100, "CUG", "ug_float_to_volts", nullptr, &kDesc_FloatToVolts},
    {68, "Freq Analyser", 468, 32828, 0x180, "Ctl_FreqAn", "ug_freq_anal", nullptr, nullptr},
    {78, "GenProg", 478, 32829, 0x100, "Ctl_GenProg", "ug_genprog", nullptr, nullptr},
    {79, "GenProg Trigger", 479, 32829, 0x100, "CUG", "ug_genprog_trigger", nullptr, nullptr},
    {60, "Peak Meter", 460, 32828, 0x180, "Ctl_PeakMeter", "ug_peak_meter", nullptr, nullptr},
    {49, "LED Indicator", 449, 32828, 0x180, "Ctl_LED", "ug_led", nullptr, nullptr},
    {82, "Binary Counter", 482, 325, 0x100, "CUG", "ug_logic_Bin_Count", nullptr, nullptr},
    {125, "Step Counter2", 525, 325, 0x100, "CUG", "ug_logic_counter2", nullptr, nullptr},
    {93, "Step Counter", 493, 32829, 0x100, "CUG", "ug_logic_counter", nullptr, nullptr},
    {83, "Decade Counter", 483, 32829, 0x100, "CUG", "ug_logic_decade", nullptr, nullptr},
    {57, "NOR Gate", 357, 325, 0x100, "CUG", "ug_logic_NOR", nullptr, nullptr},
    {55, "NAND Gate", 455, 325, 0x100, "CUG", "ug_logic_NAND", nullptr, nullptr},
    {54, "XOR Gate", 454, 325, 0x100, "CUG", "ug_logic_XOR", nullptr, nullptr},
    {53, "OR Gate", 453, 325, 0x100, "CUG", "ug_logic_OR", nullptr, nullptr},
    {52, "AND Gate", 452, 325, 0x100, "CUG", "ug_logic_AND", nullptr, nullptr},
    {56, "NOT Gate", 456, 325, 0x100, "CUG", "ug_logic_not", nullptr, nullptr},
    {85, "Shift Register", 485, 325, 0x100, "CUG", "ug_logic_shift", nullptr, nullptr},
    {112, "Ceil", 512, 312, 0x100, "CUG", "ug_math_ceil", nullptr, nullptr},
    {107, "Divide", 507, 312, 0x100, "CUG", "ug_math_div", nullptr, nullptr},
    {111, "Floor", 511, 312, 0x100, "CUG", "ug_math_floor", nullptr, nullptr},
    {106, "Multiply", 506, 312, 0x100, "CUG", "ug_math_mult", nullptr, nullptr},
    {108, "Subtract", 508, 312, 0x100, "CUG", "ug_math_sub", nullptr, nullptr},
    {90, "MIDI Automator", 490, 292, 0x140, "CMidiAutomator", "ug_midi_automator", nullptr, nullptr},
    {91, "MIDI Automator Output", 491, 32829, 0x8, "CUG", "ug_midi_automator_out", nullptr, nullptr},
    {92, "MIDI Filter", 492, 292, 0x100, "CUG", "ug_midi_filter", nullptr, nullptr},
    {64, "KeyBoard", 464, 32828, 0x180, "Ctl_Keyboard2", "ug_midi_keyboard", nullptr, nullptr},
    {77, "MIDI Monitor", 477, 292, 0x180, "Ctl_tty", "ug_midi_monitor", nullptr, nullptr},
    {81, "MIDI Recorder", 481, 32829, 0x100, "CUG", "ug_midi_recorder", nullptr, nullptr},
    {89, "Monostable", 489, 325, 0x100, "CUG", "ug_monostable", nullptr, nullptr},
    {61, "Ring Modulator", 461, 317, 0x100, "CUG", "ug_multiplier", nullptr, nullptr},
    {114, "Soundfont Oscillator", 514, 32820, 0x180, "Cosc_sf", "ug_osc_sf", nullptr, nullptr},
    {0, "Oscillator", 32819, 32820, 0x100, "CUG", "ug_oscillator2", nullptr, nullptr},
    {87, "Phase Dist Osc", 32822, 32820, 0x100, "CUG", "ug_oscillator_pd", nullptr, nullptr},
    {-1, "PatchMemListIn2", 139, 131, 0x100, "ui_param_enum_in2", "ug_param_enum_in2", nullptr, &kDesc_PatchMemListIn2},
    {-1, "PatchMemFloatIn", 140, 131, 0x100, "ui_param_float_in2", "ug_param_float_in2", nullptr,
     &kDesc_PatchMemFloatIn},
    {-1, "Patch Mem - Text in", 138, 131, 0x100, "ui_param_text_in", "ug_param_text_in", nullptr, nullptr},
    {113, "Plugin", 513, 32829, 0x100, "CUG", "ug_plugin", nullptr, nullptr},
    {103, "Quantiser", 503, 303, 0x100, "CUG", "ug_quantiser", nullptr, nullptr},
    {-1, "random", 148, 324, 0x100, "CUG", "ug_random", nullptr, nullptr},
    {51, "Rectifier", 451, 303, 0x100, "CUG", "ug_rectifier", nullptr, nullptr},
    {65, "Sample and Hold", 465, 303, 0x100, "CUG", "ug_sample_hold", nullptr, nullptr},
    {86, "Soundfont Player", 486, 292, 0x1e0, "Ctl_SamplePlay2", "ug_sample_player2", nullptr, nullptr},
    {116, "Sound In", 516, 323, 0x100, "CUG", "ug_soundcard_in", nullptr, nullptr},
    {115, "Sound Out", 515, 323, 0x100, "CUG", "ug_soundcard_out", nullptr, nullptr},
    {46, "Drum Sequencer", 446, 292, 0x180, "CDrumSeq", "ug_step_sequencer", nullptr, nullptr},
    {110, "OS Command", 510, 324, 0x100, "CUG", "ug_system_command", nullptr, nullptr},
    {80, "1 KHz Tone", 480, 32829, 0x100, "CUG", "ug_test_tone", nullptr, nullptr},
    {118, "Voice Combiner", 518, 324, 0x100, "CUG", "ug_voice_combiner", MakeVoiceCombiner, nullptr},
    {100, "Volt Meter", 500, 32828, 0x180, "Ctl_VoltMeter", "ug_volt_meter", nullptr, nullptr},
    {99, "Voltage To List", 499, 299, 0x100, "CUG", "ug_voltage_to_enum", nullptr, nullptr},
    {-1, "VoltsToFloat", 142, 299, 0x100, "CUG", "ug_volts_to_float", nullptr, &kDesc_VoltsToFloat},
    {94, "VST Input", 494, 32829, 0x8, "CUG", "ug_vst_in", nullptr, nullptr},
    {95, "VST Output", 495, 32829, 0x8, "CUG", "ug_vst_out", nullptr, nullptr},
    {122, "Wave Player", 522, 323, 0x100, "CUG", "ug_wave_player", nullptr, nullptr},
    {123, "Wave Recorder", 523, 323, 0x100, "CUG", "ug_wave_recorder", nullptr, nullptr},
    {47, "WaveShaper", 447, 303, 0x180, "Ctl_WaveShape", "ug_wave_shaper", nullptr, nullptr},
    {76, "WaveShaper2", 476, 303, 0x180, "Ctl_WaveShape2", "ug_wave_shaper2", nullptr, nullptr},
    {-1, "UiAnimationScaleDb", 147, 131, 0x100, "ui_animation_scaler_db", nullptr, nullptr, &kDesc_UiAnimationScaleDb},
    {-1, "Image to Frame", 136, 131, 0x100, "ui_bitmap_frame", nullptr, nullptr, nullptr},
    {-1, "Bool Splitter", 137, 131, 0x100, "ui_bool_splitter", nullptr, nullptr, nullptr},
    {-1, "Bools to List", 133, 131, 0x100, "ui_bools_to_enum", nullptr, nullptr, nullptr},
    {-1, "List To Bools", 130, 131, 0x100, "ui_enum_to_bools", nullptr, nullptr, nullptr},
    {-1, "UiFloatScaler", 145, 131, 0x100, "ui_float_scaler", nullptr, nullptr, &kDesc_UiFloatScaler},
    {-1, "Float To Bool", 132, 131, 0x100, "ui_float_to_bool", nullptr, nullptr, nullptr},
    {-1, "Increment", 32837, 32829, 0x100, "ui_incrementor", nullptr, nullptr, nullptr},
    {-1, "Increment2", 191, 131, 0x100, "ui_incrementor2", nullptr, nullptr, nullptr},
    {-1, "Int to List", 135, 131, 0x100, "ui_int_to_list", nullptr, nullptr, nullptr},
    {-1, "PatchMemListIn_B", 196, 131, 0x100, "ui_param_enum_in_B", nullptr, nullptr, &kDesc_PatchMemListIn_B},
    {-1, "Patch Parameter - Level Out", 32833, 32829, 0x100, "ui_param_float_out", "ug_param_float_out", nullptr,
     nullptr},
    {-1, "PatchMemFloatOut", 143, 131, 0x100, "ui_param_float_out2", "ug_param_float_out2", nullptr,
     &kDesc_PatchMemFloatOut},
    {-1, "PatchMemFloatOutB", 146, 131, 0x100, "ui_param_float_out_b", "ug_param_float_out2", nullptr,
     &kDesc_PatchMemFloatOutB},
    {-1, "Spring", 32835, 131, 0x100, "ui_spring", nullptr, nullptr, nullptr},
    {-1, "System Command2", 134, 131, 0x100, "ui_system_command", nullptr, nullptr, nullptr},
    {-1, "Text To Float", 32841, 131, 0x100, "ui_text_to_float", nullptr, nullptr, nullptr},
};

// An id should appear once in the list below, because the search stops at the first match.
struct StringText {
  int32_t id;
  const char* text;
};
// Some ids are the name ids of rows, such as 494 for "VST Input" and 32821 for "ADSR", but the
// list is not tied to the rows: 149 is no row's name id and holds a message text. A name id that
// is not listed, such as 448 of "Moog Filter", gives an empty name unless the platform's module
// strings have it.
const StringText kStrings[] = {
    {494, "VST Input"},
    {495, "VST Output"},
    {32819, "Oscillator"},
    {32820, "Waveform"},
    {32821, "ADSR"},
    {32822, "Phase Dist Osc"},
    {32824, "Multistage Envelope"},
    {32825, "Soundfont Osc"},
    // The "MIDI Automator" placed where it cannot serve patch memory.
    {149,
     "MIDI Automator ignored: it works only in a container that owns patch memory (the top level, a "
     "container with 'Ignore Program Change' set, or one holding a 'Patch Select' module)."},
};

}  // namespace

// The row at index i has legacy id i + 1, so index 2 is "Container" with legacy id 3. The count
// comes from the array itself and follows when rows are added. A caller that walks the table must
// expect the empty id at index 9, which RegisterOwnTable passes over.
const BuiltInModuleRow* OwnModuleTable(int& count) {
  count = static_cast<int>(std::size(kOwnTable));
  return kOwnTable;
}

// Index and legacy id are unrelated in this table: index 0 has legacy id 120, and a row with -1
// has none. Lookups compare the field and do not use the position. Zero is a real legacy id here,
// that of "Oscillator", so it must not be taken to mean "no id".
const BuiltInModuleRow* LoadTimeModuleTable(int& count) {
  count = static_cast<int>(std::size(kLoadTimeTable));
  return kLoadTimeTable;
}

// Module_Info::GetName asks here only after the platform's module strings had nothing for the id.
// The result points to a literal that lasts as long as the program, so the caller must not free
// it. Null means that the id is not listed, which GetName turns into an empty name.
const char* BuiltInModuleString(int32_t id) {
  for (const auto& s : kStrings) {
    if (s.id == id) return s.text;
  }
  return nullptr;
}

// Builds the record, sets its pending marks and only then passes it on: once registered, the
// record can be found by other callers, who must not see an unfinished type as ready.
bool RegisterBuiltInRow(ModuleRegistry& registry, const BuiltInModuleRow& row) {
  std::unique_ptr<Module_Info> info;
  if (row.descriptor) {
    // Id, name id, group id, flags and pins all come from the descriptor, and the record's legacy
    // id becomes -1 whatever the row says. The rows with a descriptor accordingly list -1.
    info = Module_Info::FromDescriptor(*row.descriptor);
    // Binding the factory afterwards is enough here, and it creates no temporary object, because
    // the pins are already known from the descriptor.
    if (row.dsp) info->BindFactories(nullptr, row.dsp);
  } else {
    // With a DSP factory the constructor creates a temporary object at once and lists its pins;
    // without one the pin list stays empty until a factory is bound. The document factory is null
    // even for a "CUG" row, because CreateDocumentObject then falls back on the registry's plain
    // factory.
    info = std::make_unique<Module_Info>(CString(row.id), CString(), row.nameId, row.groupId, nullptr, row.dsp,
                                         row.flags, row.legacyId);
  }
  // Without this mark that fallback would build a plain document for a type such as "Slider",
  // which needs a Ctl_Slider. The text is compared because equal literals need not share an
  // address, and docClass must not be null.
  const bool docPending = std::strcmp(row.docClass, "CUG") != 0;
  // "ADSR" names ug_adsr but has no factory, so it is pending. "Container" has MakeContainer, so
  // it is not. "Panel Group" names no DSP class and is not pending either, as there is nothing to
  // wait for; CreateDspObject still returns null for it, since its factory is null.
  const bool dspPending = row.dspClass != nullptr && row.dsp == nullptr;
  info->MarkPending(docPending, dspPending);
  // Ownership moves to the registry, so info must not be used after this.
  return registry.RegisterModule(std::move(info));
}

void RegisterBuiltInModules() {
  // The first call to Instance also registers the own table, so that table is in place before the
  // rows below are added, whichever code asks for the registry first.
  ModuleRegistry& registry = ModuleRegistry::Instance();
  int count = 0;
  const BuiltInModuleRow* rows = LoadTimeModuleTable(count);
  for (int i = 0; i < count; ++i) {
    // Already registered (a second call): leave the existing record alone.
    if (registry.FindType(CString(rows[i].id))) continue;
    // Reached only for ids the registry lacks. Without the test, a repeated call would build every
    // record again, some of them with a temporary DSP object, only for RegisterModule to report
    // each as found twice and drop it.
    RegisterBuiltInRow(registry, rows[i]);
  }
}

}  // namespace tw
