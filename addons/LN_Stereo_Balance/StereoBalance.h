// LN_Stereo_Balance: stereo balance (linear or "analogue", that is squared)
// and linear volume, with an option to swap the outputs.
//
// The module picks one of four processing functions from the states of its
// inputs, so constant controls cost nothing per sample, and lets the host
// put it to sleep one block after its output became constant.
#pragma once

#include "tw_sdk/TWModule_base.h"

class Module : public TWModule_base {
public:
  explicit Module(TWHostCallback host) : TWModule_base(host) {}

  void Open() override;
  void OnPlugStateChange(TWPin* pin) override;
  bool GetModuleProperties(TWModuleProperties* properties) override;
  bool GetPinProperties(int index, TWPinProperties* properties) override;

  // Processing functions (audio thread).
  virtual void LinearBalance(int offset, int count);
  virtual void AnalogueBalance(int offset, int count);
  virtual void Copy(int offset, int count);
  virtual void Volume(int offset, int count);

private:
  enum { kAudioL, kAudioR, kVolume, kBalance, kLeft, kRight, kMode, kSwap };

  template <bool Squared>
  void Balance(int offset, int count);
  // Left and right results to the outputs, crossed when Swap is set.
  void Write(int i, float left, float right) {
    if (m_swap) {
      m_outLeft[i] = right;
      m_outRight[i] = left;
    } else {
      m_outLeft[i] = left;
      m_outRight[i] = right;
    }
  }
  bool BuffersReady() const { return m_audioL && m_audioR && m_outLeft && m_outRight && m_balance && m_volume; }
  void AfterProcess(int count);

  float* m_audioL = nullptr;
  float* m_audioR = nullptr;
  float* m_outLeft = nullptr;
  float* m_outRight = nullptr;
  float* m_balance = nullptr;
  float* m_volume = nullptr;
  float m_valueL = 0.0f;
  float m_valueR = 0.0f;
  float m_valueVolume = 0.0f;
  float m_valueBalance = 0.0f;
  TWPin* m_leftPin = nullptr;
  TWPin* m_rightPin = nullptr;
  int m_frameBudget = 0;
  int m_countdown = 0;
  bool m_sleepAllowed = false;
  bool m_balanceStreams = false;
  bool m_volumeStreams = false;
  bool m_audioLStreams = false;
  bool m_audioRStreams = false;
  int m_controlsStreaming = 0;
  int16_t m_mode = 0;
  int16_t m_swap = 0;
};
