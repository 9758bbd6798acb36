// The widget of an indicator (Ctl_LED, Ctl_PeakMeter) in its panel frame:
// a bitmap control of a skin image that shows the level and ignores the
// mouse.
//
// GUI thread only.
#pragma once

class CVisualOb;
class Ctl_LED;

namespace tw::panel {

// Adds the indicator's image widget to its frame (not null).
void PopulateIndicator(Ctl_LED& indicator, const char* image, CVisualOb* frame);

}  // namespace tw::panel
