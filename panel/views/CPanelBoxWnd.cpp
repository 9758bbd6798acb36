/*
 * Draws a group box as a frame cut from a skin image, with the box's title set into the top line,
 * and keeps that drawing in step with the box object. Open starts listening to the box and fetches
 * the image; painting and hit testing both work out their geometry from that image and the title
 * font's height. The rectangle travels both ways: SetRect passes it to the box, and the box's
 * rectangle notice comes back through OnNotify to the base class only. Close stops the listening,
 * and the box going away removes the drawing itself.
 */
#include "panel/views/CPanelBoxWnd.h"

#include <algorithm>

#include "panel/skins/FontSelection.h"
#include "panel/skins/SkinInfo.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"
#include "project/app/doc/panel/CPanelBox2.h"

namespace {

// Tiles a piece of the image along x from x0 up to x1 (the last piece cut);
// a step below one pixel tiles nothing.
void TileAcross(const CAnimBitmap& image, CDC& dc, int x0, int x1, int y, int srcX, int srcY, int step, int height) {
  if (step < 1 || height < 1) return;
  // From 10 to 35 with a step of 10 this draws pieces 10, 10 and 5 wide; when x1 is not beyond x0
  // it draws nothing.
  for (int x = x0; x < x1; x += step) image.Draw(dc, x, y, std::min(step, x1 - x), height, srcX, srcY);
}

// The same down y.
void TileDown(const CAnimBitmap& image, CDC& dc, int x, int y0, int y1, int srcX, int srcY, int width, int step) {
  if (step < 1 || width < 1) return;
  for (int y = y0; y < y1; y += step) image.Draw(dc, x, y, width, std::min(step, y1 - y), srcX, srcY);
}

}  // namespace

CPanelBoxWnd::CPanelBoxWnd(CPanelBox2* box) : box_(box) {
  SetFlags(0x20 | VOF_OWNED_CHILD | VOF_MOVES_WITH_SELECTION | VOF_HIGHLIGHT_FRAME, true);
}

CPanelBoxWnd::~CPanelBoxWnd() {
  if (box_ && listening_) box_->RemoveListener(this);
}

void CPanelBoxWnd::OnNotify(Notifier* source, int32_t code, intptr_t data) {
  const bool fromBox = box_ && source == static_cast<Notifier*>(box_);
  switch (code) {
    case NC_TITLE: Invalidate(true); return;
    case NC_RECT:
      // This calls the base SetRect, because this class's own SetRect would write the rectangle
      // back into the box that has just announced it.
      if (fromBox && data == tw::VK_PANEL) CPaintObject::SetRect(GetRect());
      return;
    case NC_DESTROYED:
    case NC_GOING_AWAY:
      if (!fromBox) break;
      // The box is let go before DeleteChild, whose destructor call would otherwise use box_
      // again. No member may be touched after that call, hence the return without the base
      // handler.
      box_->RemoveListener(this);
      listening_ = false;
      box_ = nullptr;
      if (parent_) parent_->DeleteChild(this);  // deletes this object
      return;
    default: break;
  }
  CPaintObject::OnNotify(source, code, data);
}

void CPanelBoxWnd::Open() {
  if (IsOpen()) return;
  // Listening starts even when the skin has no image. The flag keeps a later Open, which then
  // looks for the image again, from registering twice.
  if (box_ && !listening_) {
    box_->AddListener(this);
    listening_ = true;
  }
  SkinInfo* skin = SkinOrDefault(GetSkin());
  lines_ = skin ? skin->GetImage("lines") : nullptr;
  if (lines_) CPaintObject::Open();
}

void CPanelBoxWnd::Close() {
  if (box_ && listening_) {
    box_->RemoveListener(this);
    listening_ = false;
  }
  CPaintObject::Close();
}

CVisualOb::Rect CPanelBoxWnd::GetRect() {
  if (!box_) return rect_;
  const tw::Rect r = box_->GetRect(tw::VK_PANEL);
  return {r.left, r.top, r.right, r.bottom};
}

void CPanelBoxWnd::SetRect(const Rect& r) {
  CPaintObject::SetRect(r);
  if (box_) box_->SetRect(tw::VK_PANEL, {r.left, r.top, r.right, r.bottom});
}

int CPanelBoxWnd::TitleCharHeight() {
  SkinInfo* skin = SkinOrDefault(GetSkin());
  SkinFontInfo* style = skin ? skin->GetFontInfo("panel_group") : &SkinInfo::DefaultStyle();
  int32_t width = 0, height = 0;
  style->GetCharSize(width, height);
  return height;
}

// The image is wider than its frame by the vertical line's tile: an image 40 wide with frames 36
// wide gives 4.
int CPanelBoxWnd::LineThickness() const { return lines_ ? lines_->GetWidth() - lines_->GetFrameWidth() : 0; }

bool CPanelBoxWnd::HitTest(int x, int y) {
  const Rect client = GetClientRect();
  if (!client.Contains({x, y})) return false;
  // With L = 4, a title height of 16 and a client area of 100 x 60, band is 8 and e4 is 4. The
  // inner area is then 8..92 across and 16..52 down, so the top band is 16 deep, enough to include
  // the title.
  const int band = LineThickness() + 4;
  const int e4 = TitleCharHeight() / 4;
  const Rect inner =
      Rect{client.left + band, client.top + band + e4, client.right - band, client.bottom - band - e4}.Offset(0, e4);
  return !inner.Contains({x, y});
}

void CPanelBoxWnd::PaintSelf(CDC& dc) {
  if (!lines_) return;
  const CAnimBitmap& image = *lines_;
  const int w = image.GetFrameWidth(), h = image.GetFrameHeight();
  const int L = LineThickness();
  const int t = image.GetSegmentCount();
  const int e4 = TitleCharHeight() / 4;
  const Rect client = GetClientRect();
  // With the same numbers the left line covers x 2..6 and the top line y 10..14.
  const int left = client.left + L / 2, right = client.right - L / 2;
  // Shrunk by L/2 (and e/4 above and below), then moved down by e/4: the
  // top line runs through the middle of the title.
  const int top = client.top + L / 2 + 2 * e4, bottom = client.bottom - L / 2;
  const int hw = w / 2, hh = h / 2;

  // Corners.
  image.Draw(dc, left, top, hw, hh, 0, 0);
  image.Draw(dc, right - hw, top, hw, hh, hw + 1, 0);
  image.Draw(dc, left, bottom - hh, hw, hh, 0, hh + 1);
  image.Draw(dc, right - hw, bottom - hh, hw, hh, hw + 1, hh + 1);

  // The title, set into the top line between two line ends.
  int topFrom = left + hw;
  // Without a title topFrom stays at the corner's edge, so the top line is tiled in one run.
  const CString title = box_ ? box_->GetTitle() : CString();
  if (!title.IsEmpty()) {
    // One t holds the line end and a second t is the gap before the text: with left = 2, hw = 8
    // and t = 4 the end piece covers 10..14 and the text starts at 18.
    image.Draw(dc, left + hw, top, t, L, w - t, h);
    const int titleX = left + hw + 2 * t;
    int titleWidth = 0;
    {
      FontSelection font(SkinOrDefault(GetSkin()), dc, "panel_group");
      // The width has to be measured with the title's own font selected, because it decides where
      // the line resumes.
      titleWidth = dc.GetTextExtent(title.str()).cx;
      dc.TextOut(titleX, client.top, title.str());
    }
    // A long title is held back so that the end piece still fits before the right corner; topFrom
    // then equals right - hw and the tiling after it draws nothing.
    const int endX = std::min(right - hw - t, titleX + titleWidth + t);
    image.Draw(dc, endX, top, t, L, 0, h);
    topFrom = endX + t;
  }

  // The lines.
  const int across = w - 2 * t, down = h - 2 * t;
  TileAcross(image, dc, topFrom, right - hw, top, t, h, across, L);
  TileAcross(image, dc, left + hw, right - hw, bottom - L, t, h, across, L);
  TileDown(image, dc, left, top + hh, bottom - hh, w, t, L, down);
  TileDown(image, dc, right - L, top + hh, bottom - hh, w, t, L, down);
}
