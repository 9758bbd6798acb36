// "Sound In" and "Sound Out": the audio device's inputs and outputs. Inside
// the plug-in the host's audio reaches a project only through "VST Input"
// and "VST Output", so these own no device; they exist so that projects
// containing them load and run. "Sound In" offers twelve outputs that stay
// silent (their blocks keep the zeros they start with); "Sound Out" offers
// twelve inputs that nothing reads. Neither has work to do on the audio
// thread: both keep ug_base's empty process function.
#pragma once

#include "engine/graph/ug_base.h"

class ug_soundcard_in_base : public ug_base {
public:
  // Hands the device's samples to the outputs; no device here.
  virtual void TransferFromDevice(int /*start_pos*/, int /*sampleframes*/) {}
};

class ug_soundcard_in : public ug_soundcard_in_base {
public:
  static constexpr int kChannels = 12;
  ug_base* Create() override { return new ug_soundcard_in; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override { return ug_base::Open(); }

  float* m_out[kChannels] = {};
};

class ug_soundcard_out_base : public ug_base {
public:
  // The output level for a meter; no device here.
  virtual float GetLevel() { return 0.0f; }
  virtual void TransferToDevice(int /*start_pos*/, int /*sampleframes*/) {}
  virtual void CloseDevice() {}

  float m_level = 0.0f;
  void* m_device = nullptr;  // stays null: no device in the plug-in
};

class ug_soundcard_out : public ug_soundcard_out_base {
public:
  static constexpr int kChannels = 12;
  // Polyphony stops here: voices reaching "Sound Out" are summed into one.
  ug_soundcard_out() { m_flags |= UGF_NO_POLYPHONY; }
  ug_base* Create() override { return new ug_soundcard_out; }
  void ListPlugs(std::vector<InterfaceObject>& list) override;
  int Open() override { return ug_base::Open(); }

  float* m_in[kChannels] = {};
};
