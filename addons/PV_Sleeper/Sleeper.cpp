/*
 * Copies audio through while Wake streams or is non-zero, and otherwise goes to sleep after one
 * more block. OnPlugStateChange switches between the two processing functions and tells the
 * output's state, while Countdown goes on copying through Pass until its frames are used up.
 */
#include "addons/PV_Sleeper/Sleeper.h"

#include <cstring>

void Sleeper::Open() {
  TWModule_base2::Open();
  SetSubProcess<&Sleeper::Pass>();
}

bool Sleeper::GetPinProperties(int index, TWPinProperties* properties) {
  switch (index) {
    case kInput:
      properties->name = const_cast<char*>("Input");
      properties->variable_address = &m_input;
      properties->direction = TW_PIN_INPUT;
      properties->default_value = const_cast<char*>("0");
      break;
    case kWake:
      properties->name = const_cast<char*>("Wake");
      properties->variable_address = &m_wake;
      properties->direction = TW_PIN_INPUT;
      properties->default_value = const_cast<char*>("0");
      break;
    case kOutput:
      properties->name = const_cast<char*>("Output");
      properties->variable_address = &m_output;
      properties->direction = TW_PIN_OUTPUT;
      break;
    default: return false;
  }
  properties->datatype = TWDT_AUDIO;
  return true;
}

// The pin passed in is ignored: a change on any pin evaluates Wake again and, if it is a constant
// 0, restarts the countdown.
void Sleeper::OnPlugStateChange(TWPin2*) {
  TWPin2* wake = GetPin(kWake);
  TWPin2* output = GetPin(kOutput);
  if (!wake || !output) return;
  const bool run = wake->GetState() == ST_RUN || wake->GetValue() != 0.0f;
  output->TransmitStatusChange(SampleClock(), run ? ST_RUN : ST_STATIC);
  if (run) {
    SetSubProcess<&Sleeper::Pass>();
  } else {
    // One more block lets the static value reach the modules downstream.
    m_countdown = BlockSize();
    SetSubProcess<&Sleeper::Countdown>();
  }
}

void Sleeper::Pass(int offset, int count) {
  // A negative count would become a huge size in the cast below.
  if (!m_input || !m_output || count <= 0) return;
  std::memcpy(m_output + offset, m_input + offset, sizeof(float) * static_cast<size_t>(count));
}

void Sleeper::Countdown(int offset, int count) {
  Pass(offset, count);
  m_countdown -= count;
  // With a block of 96 and calls of 32 frames, sleep comes at the end of the third call.
  if (m_countdown <= 0) Sleep();
}
