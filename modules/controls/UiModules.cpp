#include "modules/controls/UiModules.h"

#include "modules/patchmem/LevelOutModule.h"
#include "modules/patchmem/PatchMemModules.h"
#include "modules/controls/UiConverterModules.h"
#include "modules/controls/UiFanModules.h"
#include "modules/controls/UiStepModules.h"
#include "project/CUG_ui.h"

namespace tw {

void RegisterUiModules() {
  RegisterGuiModuleClasses();
  RegisterUiConverterModules();
  RegisterUiFanModules();
  RegisterUiStepModules();
  RegisterPatchMemModules();
  RegisterLevelOutModule();
}

}  // namespace tw
