/*
 * Scales a left and a right audio signal by volume and balance, using whichever of four loops
 * suits the present state of the inputs. OnPlugStateChange records each input's state, picks the
 * loop, reports the outputs' state and restarts the sleep countdown. The loops read the pin
 * buffers, hand their results to Write, which may cross them, and end in AfterProcess, which puts
 * the module to sleep once the outputs have been static long enough.
 */
#include "addons/LN_Stereo_Balance/StereoBalance.h"

namespace {
char g_name[] = "LN_Stereo_Balance";
char g_id[] = "ST_Bal_Vol_LN2003";
char g_about[] =
    "Stereo Balance Ver:1.0\n"
    "Linear volume; balance modes Linear and Analogue; output swap.\n"
    "Free for any use, without warranty.";

// The variable is the address of the member tied to the pin, so that member's type must agree with
// the datatype passed. The texts are literals, cast only because the fields take plain char
// pointers; they must not be written through.
void Describe(TWPinProperties* p, const char* name, int direction, int type, void* variable, const char* defaultValue,
              const char* list, int flags) {
  p->name = const_cast<char*>(name);
  p->direction = direction;
  p->datatype = type;
  p->variable_address = variable;
  p->default_value = const_cast<char*>(defaultValue);
  p->list_text = const_cast<char*>(list);
  p->flags = flags;
}
}  // namespace

bool Module::GetModuleProperties(TWModuleProperties* properties) {
  properties->name = g_name;
  properties->unique_id = g_id;
  properties->about_text = g_about;
  properties->module_flags = 0;
  return true;
}

bool Module::GetPinProperties(int index, TWPinProperties* p) {
  switch (index) {
    case kAudioL: Describe(p, "Audio_L", TW_PIN_INPUT, TWDT_AUDIO, &m_audioL, "0", nullptr, TWPF_NO_POLYPHONY); break;
    case kAudioR: Describe(p, "Audio_R", TW_PIN_INPUT, TWDT_AUDIO, &m_audioR, "0", nullptr, TWPF_NO_POLYPHONY); break;
    case kVolume: Describe(p, "Volume +/-10", TW_PIN_INPUT, TWDT_AUDIO, &m_volume, "10.00", nullptr, 0); break;
    case kBalance: Describe(p, "Balance +/-5", TW_PIN_INPUT, TWDT_AUDIO, &m_balance, "0.00", "5,-5,5,-5", 0); break;
    case kLeft: Describe(p, "Left", TW_PIN_OUTPUT, TWDT_AUDIO, &m_outLeft, nullptr, nullptr, 0); break;
    case kRight: Describe(p, "Right", TW_PIN_OUTPUT, TWDT_AUDIO, &m_outRight, nullptr, nullptr, 0); break;
    case kMode: Describe(p, "Mode", TW_PIN_INPUT, TWDT_ENUM, &m_mode, "0", "Linear,Analogue", 0); break;
    case kSwap: Describe(p, "Swap Outputs", TW_PIN_INPUT, TWDT_ENUM, &m_swap, "0", "Inline,Swap", 0); break;
    default: return false;
  }
  return true;
}

void Module::Open() {
  TWModule_base::Open();
  m_frameBudget = BlockSize();
  m_leftPin = GetPin(kLeft);
  m_rightPin = GetPin(kRight);
  // Only a starting choice: OnPlugStateChange replaces it from the recorded values.
  SetProcessFunction(&Module::LinearBalance);
}

void Module::OnPlugStateChange(TWPin* pin) {
  // Record the input: a constant pin by its current value; a streaming pin
  // by a stand-in (1 for the audio inputs, 2 for the controls) that makes
  // the choice below take a per-sample function and the output run.
  const bool streams = pin->GetState() == ST_RUN;
  switch (pin->GetIndex()) {
    case kAudioL:
      m_audioLStreams = streams;
      m_valueL = streams ? 1.0f : pin->GetValue();
      break;
    case kAudioR:
      m_audioRStreams = streams;
      m_valueR = streams ? 1.0f : pin->GetValue();
      break;
    case kVolume:
      m_volumeStreams = streams;
      m_valueVolume = streams ? 2.0f : pin->GetValue();
      break;
    case kBalance:
      m_balanceStreams = streams;
      m_valueBalance = streams ? 2.0f : pin->GetValue();
      break;
    default: break;  // Mode and Swap are already in their variables
  }

  // Choose the processing function.
  if (m_valueBalance != 0.0f) {
    // The mode matters only off centre: at balance 0 both laws give gains of 1, so the cheaper
    // loops below serve either mode.
    if (m_mode != 0)
      SetProcessFunction(&Module::AnalogueBalance);
    else
      SetProcessFunction(&Module::LinearBalance);
  } else if (m_valueVolume != 1.0f) {
    SetProcessFunction(&Module::Volume);
  } else {
    // Copy applies neither control, so it is right only for a constant volume of exactly 1 and a
    // constant balance of 0.
    SetProcessFunction(&Module::Copy);
  }

  // Tell the outputs' state; once the output is constant the module sleeps
  // after a block's worth of frames.
  m_controlsStreaming = (m_balanceStreams ? 1 : 0) + (m_volumeStreams ? 1 : 0);
  // A constant volume of 0 makes both products 0, so the outputs count as static even while audio
  // streams in. With volume 0.5, left 0 and right streaming, the products are 0 and 0.5, which is
  // audible.
  const bool audible = m_valueL * m_valueVolume != 0.0f || m_valueVolume * m_valueR != 0.0f;
  const int streaming = (m_audioLStreams ? 1 : 0) + (m_audioRStreams ? 1 : 0) + m_controlsStreaming;
  const int state = audible && streaming != 0 ? ST_RUN : ST_STATIC;
  if (m_leftPin) m_leftPin->TransmitStatusChange(SampleClock(), state);
  if (m_rightPin) m_rightPin->TransmitStatusChange(SampleClock(), state);
  m_sleepAllowed = state == ST_STATIC;
  // Restarted on every change, so a full block of the new constant output is written before sleep.
  m_countdown = m_frameBudget;
}

void Module::AfterProcess(int count) {
  if (!m_sleepAllowed) return;
  m_countdown -= count;
  // With a budget of 96 and calls of 32 frames the countdown runs 64, 32, 0, and the third call
  // may sleep. Pending events put that off to a later call.
  if (m_countdown <= 0 && !EventsPending()) Sleep();
}

// Attenuates only the side turned away from; the other keeps gain 1. Balance 0.25 gives d = 0.5,
// so left gets 0.5, or 0.25 when Squared, and right gets 1. Balance -0.5 gives d = -1 and silences
// the right.
template <bool Squared>
void Module::Balance(int offset, int count) {
  if (!BuffersReady()) return;
  auto gains = [](float d, float& gl, float& gr) {
    gl = d >= 0.0f ? 1.0f - d : 1.0f;
    gr = d >= 0.0f ? 1.0f : 1.0f + d;
    if (Squared) {
      gl *= gl;
      gr *= gr;
    }
  };
  const int end = offset + count;
  // One streaming control is enough to read both per sample; otherwise the gains from the first
  // sample hold for the whole call.
  if (m_controlsStreaming != 0) {
    for (int i = offset; i < end; ++i) {
      float gl, gr;
      gains(2.0f * m_balance[i], gl, gr);
      const float v = m_volume[i];
      Write(i, m_audioL[i] * v * gl, m_audioR[i] * v * gr);
    }
  } else {
    float gl, gr;
    gains(2.0f * m_balance[offset], gl, gr);
    const float v = m_volume[offset];
    for (int i = offset; i < end; ++i) Write(i, m_audioL[i] * v * gl, m_audioR[i] * v * gr);
  }
  AfterProcess(count);
}

void Module::LinearBalance(int offset, int count) { Balance<false>(offset, count); }
void Module::AnalogueBalance(int offset, int count) { Balance<true>(offset, count); }

void Module::Copy(int offset, int count) {
  if (!BuffersReady()) return;
  for (int i = offset; i < offset + count; ++i) Write(i, m_audioL[i], m_audioR[i]);
  AfterProcess(count);
}

void Module::Volume(int offset, int count) {
  if (!BuffersReady()) return;
  const int end = offset + count;
  if (m_volumeStreams) {
    for (int i = offset; i < end; ++i) Write(i, m_audioL[i] * m_volume[i], m_audioR[i] * m_volume[i]);
  } else {
    const float v = m_volume[offset];
    for (int i = offset; i < end; ++i) Write(i, m_audioL[i] * v, m_audioR[i] * v);
  }
  AfterProcess(count);
}
