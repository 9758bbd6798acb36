// SelfDrawingControls: how the self-drawing modules look on the panel and
// what their drawing areas do for them.
//
// The modules (envelope editor, SoundFont selectors, keyboard, text
// console, wave-shape editors) handle their own mouse and keys on the
// document side; they reach their areas (size, capture, selection, menus,
// key state) and get painted through the services installed here
// (project/OwnerDrawnServices.h). Painting takes each module's state as it
// is and draws it in the skin's "tty" font style.
//
// GUI thread only.
#pragma once

class CDC;
class CVisualOb;
class Ctl_Env_Edit;
class Ctl_Soundfont_base;
class Ctl_Keyboard2;
class Ctl_tty;
class Ctl_WaveShape;
class Ctl_WaveShape2;
class SkinInfo;

namespace tw::panel {

// Installs the owner-drawn services (once per process; idempotent).
void InstallSelfDrawingControls();

// The painters, for an area of w x h pixels.
void PaintEnvelopeEditor(Ctl_Env_Edit& env, SkinInfo* skin, CDC& dc, int w, int h);
void PaintSoundFontSelector(Ctl_Soundfont_base& sf, SkinInfo* skin, CDC& dc);
void PaintKeyboard(Ctl_Keyboard2& keyboard, SkinInfo* skin, CDC& dc, int w, int h);
void PaintConsole(Ctl_tty& console, SkinInfo* skin, CDC& dc);
void PaintWaveShape(Ctl_WaveShape& shape, SkinInfo* skin, CDC& dc, int w, int h);
void PaintWaveShapeFormula(Ctl_WaveShape2& shape, SkinInfo* skin, CDC& dc, int w, int h);

}  // namespace tw::panel
