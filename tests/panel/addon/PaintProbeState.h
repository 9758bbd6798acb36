// What the paint probe add-on's parts saw, as the tests read it through
// the add-on's exported twPaintProbeState.
#pragma once

#include <cstdint>

struct PaintProbeState {
  int paints = 0;
  int lastWidth = 0, lastHeight = 0;
  int clicks = 0, clickX = -1, clickY = -1;
  int notifies = 0, notifySize = -1;
  int dspMessages = 0, dspMessageSize = -1;
  // What the host answered, asked while painting: the font of the style
  // "Control_Label" (its five values and the result) and the area's window.
  int font[5] = {0, 0, 0, 0, 0};
  intptr_t fontResult = -1;
  intptr_t window = -1;
};
