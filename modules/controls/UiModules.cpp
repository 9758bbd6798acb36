/*
 * Runs the registration functions of the GUI-side module groups from a single entry point,
 * starting with the shared module classes.
 */
#include "modules/controls/UiModules.h"

#include "modules/controls/UiConverterModules.h"
#include "modules/controls/UiFanModules.h"
#include "modules/controls/UiStepModules.h"
#include "project/ui/CUG_ui.h"

namespace tw {

void RegisterUiModules() {
  RegisterGuiModuleClasses();
  RegisterUiConverterModules();
  RegisterUiFanModules();
  RegisterUiStepModules();
}

}  // namespace tw
