// How "Multistage Env" looks on the panel: the segments over a grid with
// time and level labels and the zoom glyphs, and the row of edit boxes for
// the current segment that its frame adds under the drawing area.
//
// GUI thread only.
#pragma once

class CDC;
class CVisualOb;
class Ctl_Env_Edit;
class SkinInfo;

namespace tw::panel {

// Paints an area of w x h pixels.
void PaintEnvelopeEditor(Ctl_Env_Edit& env, SkinInfo* skin, CDC& dc, int w, int h);
void AddEnvelopeSegmentRow(Ctl_Env_Edit& env, CVisualOb* frame);

}  // namespace tw::panel
