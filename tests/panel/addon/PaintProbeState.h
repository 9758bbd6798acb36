// What the paint probe add-on's parts saw, as the tests read it through
// the add-on's exported twPaintProbeState.
#pragma once

struct PaintProbeState {
  int paints = 0;
  int lastWidth = 0, lastHeight = 0;
  int clicks = 0, clickX = -1, clickY = -1;
  int notifies = 0, notifySize = -1;
  int dspMessages = 0, dspMessageSize = -1;
};
