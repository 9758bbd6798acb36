// The exported entry of tw_vst.so: the host's callback in, the plug-in's
// AEffect out (null when the plug-in carries no playable project).
#include "platform/vst2/VstPluginMain.h"
#include "tw_vst/DocumentProject.h"
#include "tw_vst/TwVstEntry.h"

namespace {

AEffect* TwVstPluginEntry(audioMasterCallback audioMaster) {
  return tw::TwVstEntry(audioMaster, &tw::DocumentProject::LoadThisModule);
}

}  // namespace

TW_VST2_EXPORT_ENTRY(TwVstPluginEntry)
