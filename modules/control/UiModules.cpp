/*
 * Registers the panel's user interface modules by calling the register functions of their groups
 * in turn, among them the patch parameter modules of RegisterPatchMemModules.
 */
#include "modules/control/UiModules.h"

#include "modules/control/LevelOutModule.h"
#include "modules/control/PatchMemModules.h"
#include "modules/control/UiConverterModules.h"
#include "modules/control/UiFanModules.h"
#include "modules/control/UiStepModules.h"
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
