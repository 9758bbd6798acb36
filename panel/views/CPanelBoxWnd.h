// CPanelBoxWnd: a panel group box (CPanelBox2) on the panel: a frame drawn
// from the skin image "lines" with the box's title set into its top line.
//
// The "lines" image holds, for a frame size (w, h), a line-end length t
// (the description's "line_end_length") and a line thickness L = image
// width - w: the four corners (w/2 x h/2 each, the right and lower ones
// starting one pixel past the middle), a horizontal tile (t, h)..(w - t,
// h + L), the line ends before and after the title, and a vertical tile
// (w, t)..(w + L, h - t). The box tiles its lines with these pieces, the
// last piece cut to fit; an image too small to give a tile of at least one
// pixel leaves that line untiled rather than looping forever.
//
// The box lies behind the controls (layer 1) and is hit only on its frame
// band, so clicks inside it reach the controls in it. Without a "lines"
// image in the skin it never opens and shows nothing.
//
// GUI thread only.
#pragma once

#include "panel/skins/CAnimBitmap.h"
#include "panel/widgets/CPaintObject.h"

class CPanelBox2;

class CPanelBoxWnd : public CPaintObject {
public:
  explicit CPanelBoxWnd(CPanelBox2* box);
  ~CPanelBoxWnd() override;

  // 10: repaint (the title changed); 35: follow the box's rectangle; the
  // box going away deletes the drawing.
  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void Open() override;
  void Close() override;
  Rect GetRect() override;
  void SetRect(const Rect& r) override;
  int GetLayer() override { return 1; }
  bool HitTest(int x, int y) override;
  void PaintSelf(CDC& dc) override;

  CPanelBox2* GetBox() const { return box_; }
  const tw::SkinImage& GetLines() const { return lines_; }

private:
  // The character height of the "panel_group" style.
  int TitleCharHeight();
  int LineThickness() const;

  CPanelBox2* box_;
  tw::SkinImage lines_;
  bool listening_ = false;
};
