// "Delay" and "Delay2": an audio delay line of up to 10 seconds.
//
// "Delay Time (secs)" sets the buffer length; "Modulation" moves the read
// point inside it (for "Delay" +5 V gives the longest delay, length - 1
// samples, and -5 V none; "Delay2" spans 10 V to 0 V), optionally with
// linear interpolation between two buffer samples, and "Feedback" (10 V =
// gain 1) mixes the last output into what is written. One of eight kernels
// runs, chosen by the interpolation switch and by whether the modulation
// and feedback inputs run, so static inputs cost nothing per sample. While
// "Signal In" does not run, the kernel is watched: after one buffer length
// of exact silence the output goes static and the module sleeps.
//
// The buffer is allocated once at Open with room for the 10-second limit
// (zero pages, so only the part in use is touched); a new delay time on the
// audio thread only sets the length and clears that part. Audio thread
// after Open: no allocation.
#pragma once

#include <cstdint>

#include "engine/graph/ug_base.h"

class ug_delay : public ug_base {
public:
  ug_delay();
  ~ug_delay() override;
  ug_base* Create() override { return new ug_delay; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override;
  void OnPlugStateChange(uint32_t time, connector* c, state_type s) override;

  // Sets the buffer length from the delay time and clears the buffer.
  void AllocateBuffer();
  // Read offset and fraction from a modulation value in volts/10.
  void SetModulation(float m);
  struct ReadPoint {
    int32_t offset;
    float fraction;
  };
  ReadPoint ModulationReadPoint(float m) const;

  void DelayPlain(int start, int count);
  void DelayModulated(int start, int count);
  void DelayFeedback(int start, int count);
  void DelayModulatedFeedback(int start, int count);
  void DelayInterp(int start, int count);
  void DelayInterpModulated(int start, int count);
  void DelayInterpFeedback(int start, int count);
  void DelayInterpModulatedFeedback(int start, int count);
  void ProcessDelayWatchSilence(int start, int count);

  int32_t GetBufferLength() const { return m_length; }
  int32_t GetReadOffset() const { return m_offset; }
  float GetReadFraction() const { return m_fraction; }

  float m_delay_time = 0.25f;
  float m_k = 0.5f;  // modulation centre
  bool m_interpolate = false;
  float m_fraction = 0.0f;
  int32_t m_write_index = 0;
  int32_t m_length = 1;
  float* m_buffer = nullptr;
  float* m_in = nullptr;
  float* m_out = nullptr;
  float* m_mod = nullptr;
  float* m_fb = nullptr;
  int32_t m_offset = 1;
  float m_feedback_gain = 0.0f;
  process_func_ptr m_inner = nullptr;
  float m_last_out = 0.0f;

protected:
  // Plug list of both types; modulation and delay-time texts differ.
  void ListDelayPlugs(std::vector<InterfaceObject>& list, const char* modDefault, const char* modRange,
                      const char* modHelp, const char* timeDefault);

private:
  enum { kSignalIn, kModulation, kSignalOut, kDelayTime, kInterpolate, kFeedback, kPlugCount };
  template <bool kInterp, bool kMod, bool kFb>
  void DelayKernel(int start, int count);
  void ChooseKernel();

  int32_t m_capacity = 0;
};

class ug_delay2 : public ug_delay {
public:
  ug_delay2();
  ug_base* Create() override { return new ug_delay2; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
};
