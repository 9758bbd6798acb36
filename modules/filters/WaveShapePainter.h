// How the wave-shape editors look on the panel: "WaveShaper" as its curve
// of points over the axes (with the dragged point's value), "WaveShaper2"
// as its formula's curve, with the text line its frame adds to edit the
// formula.
//
// GUI thread only.
#pragma once

class CDC;
class CVisualOb;
class Ctl_WaveShape;
class Ctl_WaveShape2;
class SkinInfo;

namespace tw::panel {

// Paint areas of w x h pixels.
void PaintWaveShape(Ctl_WaveShape& shape, SkinInfo* skin, CDC& dc, int w, int h);
void PaintWaveShapeFormula(Ctl_WaveShape2& shape, SkinInfo* skin, CDC& dc, int w, int h);
void AddFormulaLine(Ctl_WaveShape2& shape, CVisualOb* frame);

}  // namespace tw::panel
