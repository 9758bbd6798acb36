/* The interface header compiled as C: sizes seen from C, compared with the
 * C++ view by the tests. */
#include "tw_sdk/TWAddOn.h"

size_t tw_c_sizes[] = {sizeof(TWPluginStruct),
                       sizeof(TWPluginStruct2),
                       sizeof(TWPluginGuiStruct),
                       sizeof(TWModuleProperties),
                       sizeof(TWPinProperties),
                       sizeof(TwEvent),
                       offsetof(TWPluginStruct, sample_rate),
                       offsetof(TWPluginStruct2, event_function),
                       offsetof(TwEvent, ptr_parm1)};
