// A plug-in that does nothing but what every plug-in does: it reads the
// host's time info once per block and takes its events. What the benchmark
// measures around it is the host's own cost.
#include "platform/vst2/AudioEffectX.h"
#include "platform/vst2/VstPluginMain.h"

namespace {

class NullPlugin : public AudioEffectX {
public:
  explicit NullPlugin(audioMasterCallback am) : AudioEffectX(am, 1, 1) {
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing();
    isSynth();
  }
  void processReplacing(float**, float** out, VstInt32 frames) override {
    VstTimeInfo* t = getTimeInfo(kVstTempoValid);
    out[0][0] = t != nullptr ? float(events_) : 0.0f;
    out[1][frames - 1] = 0.0f;
    events_ = 0;
  }
  VstInt32 processEvents(VstEvents* ev) override {
    events_ += ev->numEvents;
    return 1;
  }

private:
  VstInt32 events_ = 0;
};

AudioEffect* create(audioMasterCallback am) { return new NullPlugin(am); }

}  // namespace

TW_VST2_PLUGIN_ENTRY(create)
