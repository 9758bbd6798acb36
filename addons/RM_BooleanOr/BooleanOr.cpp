/*
 * Computes a logical OR in the GUI part, while the DSP part only sleeps. Opening either part leads
 * to Recompute: the GUI part calls it directly, and the DSP part sends a one-letter message that
 * OnDspNotify recognises. Pin changes call it as well.
 */
#include "addons/RM_BooleanOr/BooleanOr.h"

// ---- DSP part -----------------------------------------------------------

void BooleanOrDsp::Open() {
  TWModule_base2::Open();
  static const char kHello[] = "O";  // tells the GUI part to recompute
  SendGuiMessage(0, sizeof kHello, kHello);
  SetSubProcess<&BooleanOrDsp::SleepProcess>();
}

bool BooleanOrDsp::GetPinProperties(int index, TWPinProperties* properties) {
  switch (index) {
    case 0:
      properties->name = const_cast<char*>("Output");
      properties->variable_address = &m_output;
      properties->direction = TW_PIN_OUTPUT;
      properties->flags = TWPF_GUI;
      break;
    case 1:
      properties->name = const_cast<char*>("Input");
      properties->variable_address = &m_input;
      properties->direction = TW_PIN_INPUT;
      // 0x40: the repeated inputs are pins the user adds; they get no DSP plug.
      properties->flags = TWPF_GUI | 0x40 | TWPF_REPEAT | TWPF_RENAME;
      break;
    default: return false;
  }
  properties->datatype = TWDT_BOOL;
  return true;
}

void BooleanOrDsp::SleepProcess(int, int) { Sleep(); }

// ---- GUI part -----------------------------------------------------------

void BooleanOrGui::Open(bool loaded) {
  TWGuiModule_base::Open(loaded);
  Recompute();
}

void BooleanOrGui::OnPinChanged(TWGuiPin*) { Recompute(); }

// Acts only on the letter that BooleanOrDsp::Open sends; size and pointer are checked before the
// first byte is read.
void BooleanOrGui::OnDspNotify(int, int size, const void* data) {
  if (size >= 1 && data && static_cast<const char*>(data)[0] == 'O') Recompute();
}

void BooleanOrGui::Recompute() {
  const int count = static_cast<int>(CallHost(GUIHOST_GET_PIN_COUNT));
  int result = 0;
  // Pin 0 is the output and the last pin the spare, so with 4 pins only 1 and 2 are read. With 2
  // pins the loop does not run and the result is 0.
  for (int i = 1; i <= count - 2; ++i) {
    if (GetPin(i)->GetInt() == 1) {
      result = 1;
      break;
    }
  }
  GetPin(0)->SetInt(result);
}
