/*
 * Builds an image widget tied to the indicator through a mapper, adds it to the frame and marks it
 * read-only.
 */
#include "modules/display/IndicatorPainter.h"

#include "modules/display/Ctl_LED.h"
#include "panel/widgets/CMyBmpCtrl.h"

namespace tw::panel {

void PopulateIndicator(Ctl_LED& indicator, const char* image, CVisualOb* frame) {
  auto* b = new CMyBmpCtrl(CString(image), new control_mapper_bmc_param(&indicator));
  frame->AddOwnedChild(b, false);
  b->SetFlags(VOF_READ_ONLY, true);
}

}  // namespace tw::panel
