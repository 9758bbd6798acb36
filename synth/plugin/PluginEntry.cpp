// qn-0's exported entry: VSTPluginMain and main. Lives in the shared
// library itself (not in qn_plugin), so the exports are the library's own.
#include "platform/vst2/VstPluginMain.h"
#include "synth/plugin/qn_16.h"
#ifdef QN_WINDOWS_FORMS
#include "synth/win/qn_16WinForms.h"
#endif

AudioEffect* createEffectInstance(audioMasterCallback audioMaster)
{
#ifdef QN_WINDOWS_FORMS
    qn::platformFormsSet(&qn::win::windowsForms());
#endif
    return new qn_16(audioMaster);
}

TW_VST2_PLUGIN_ENTRY(createEffectInstance)
