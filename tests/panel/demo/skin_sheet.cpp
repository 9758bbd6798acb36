// Draws a skin's images on one sheet with their names, the way the panel
// draws them (frames of knobs and switches, slider handles along their
// travel, buttons up and down, bar graphs lit to a level, a group box from
// the "lines" image, every font style), through the skin registry, the
// skin images and the device context the editor uses.
//
//   tw_skin_sheet SKINS_FOLDER SKIN OUT.png
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "panel/skins/FontSelection.h"
#include "panel/skins/SkinRegistry.h"
#include "platform/gfx/CDC.h"

namespace {

constexpr int kWidth = 820;
constexpr int kHeight = 590;

class Sheet {
public:
  Sheet(SkinInfo* skin, CDC& dc) : m_skin(skin), m_dc(dc) {}

  void Background() {
    tw::SkinImage bg = m_skin->GetImage("background");
    if (!bg) {
      m_dc.FillSolidRect(0, 0, kWidth, kHeight, RGB(40, 42, 46));
      return;
    }
    const int w = bg->GetFrameWidth(), h = bg->GetFrameHeight();
    for (int y = 0; y < kHeight; y += h)
      for (int x = 0; x < kWidth; x += w) bg->Draw(m_dc, x, y, w, h, 0, 0);
  }

  void Text(int x, int y, const char* style, const std::string& text, unsigned align = TA_CENTER) {
    FontSelection font(m_skin, m_dc, CString(style), static_cast<int>(align));
    m_dc.TextOut(x, y, text);
    font.Restore();
  }

  // One frame of an animated image at a value 0..1; returns its width.
  int Animated(const char* name, int x, int y, double value) {
    tw::SkinImage im = m_skin->GetImage(name);
    if (!im) return 0;
    int ox = 0, oy = 0;
    im->GetFrameOrigin(ox, oy);
    const int last = im->GetLastFrame();
    const int frame = static_cast<int>(last * value + 0.5);
    im->Draw(m_dc, x + ox, y + oy, im->GetFrameWidth(), im->GetFrameHeight(), 0, frame * im->GetFrameHeight());
    int w = 0, h = 0;
    im->GetPaddedSize(w, h);
    return w;
  }

  // A slider at a value 0..1: the track, then the handle along its range.
  int Slider(const char* name, int x, int y, double value) {
    tw::SkinImage im = m_skin->GetImage(name);
    if (!im) return 0;
    const int fw = im->GetFrameWidth(), fh = im->GetFrameHeight();
    const int* r = im->GetHandleRect();
    int min = 0, max = 0;
    im->GetHandleRange(min, max);
    const int p = static_cast<int>(value * 100 + 0.5);
    im->Draw(m_dc, x, y, fw, fh, 0, 0);
    if (im->GetMouseResponse() == 0) {
      const int o = max - p * (max - min) / 100;
      im->Draw(m_dc, x + r[0], y + std::max(o, 0), r[2] - r[0], r[3] - r[1] + std::min(o, 0), r[0],
               r[1] - std::min(o, 0));
    } else {
      const int o = min + p * (max - min) / 100;
      im->Draw(m_dc, x + o, y + r[1], r[2] - r[0], r[3] - r[1], r[0], r[1]);
    }
    return fw;
  }

  // A bar graph lit to a level 0..1: frame 0 lit from the bottom, frame 1 above.
  int BarGraph(const char* name, int x, int y, double value) {
    tw::SkinImage im = m_skin->GetImage(name);
    if (!im) return 0;
    const int fw = im->GetFrameWidth(), fh = im->GetFrameHeight();
    int base = 0, step = 0;
    im->GetHandleRange(base, step);
    const int o = std::clamp(static_cast<int>((im->GetSegmentCount() + 1) * value) * step + base - 1, 0, fh);
    im->Draw(m_dc, x, y + fh - o, fw, o, 0, fh - o);
    im->Draw(m_dc, x, y, fw, fh - o, 0, fh);
    return fw;
  }

  // A group box of the "lines" image around (l, t, r, b) with a title.
  void GroupBox(int l, int t, int r, int b, const std::string& title) {
    tw::SkinImage im = m_skin->GetImage("lines");
    if (!im) return;
    const int w = im->GetFrameWidth(), h = im->GetFrameHeight();
    const int lt = im->GetWidth() - w, te = im->GetSegmentCount();
    const int hw = w / 2, hh = h / 2;
    im->Draw(m_dc, l, t, hw, hh, 0, 0);
    im->Draw(m_dc, r - hw, t, hw, hh, hw + 1, 0);
    im->Draw(m_dc, l, b - hh, hw, hh, 0, hh + 1);
    im->Draw(m_dc, r - hw, b - hh, hw, hh, hw + 1, hh + 1);
    int x = l + hw;
    im->Draw(m_dc, x, t, te, lt, w - te, h);
    const int titleX = l + hw + 2 * te;
    {
      FontSelection font(m_skin, m_dc, CString("panel_group"), TA_LEFT);
      int cw = 0, ch = 0;
      font.GetStyle()->GetCharSize(cw, ch);
      m_dc.TextOut(titleX, t - ch / 2, title);
      x = std::min(r - hw - te, titleX + static_cast<int>(m_dc.GetTextExtent(title).cx) + te);
      font.Restore();
    }
    im->Draw(m_dc, x, t, te, lt, 0, h);
    x += te;
    for (int top : {t, b - lt}) {
      for (int xx = top == t ? x : l + hw; xx < r - hw; xx += w - 2 * te)
        im->Draw(m_dc, xx, top, std::min(w - 2 * te, r - hw - xx), lt, te, h);
    }
    for (int left : {l, r - lt})
      for (int yy = t + hh; yy < b - hh; yy += h - 2 * te)
        im->Draw(m_dc, left, yy, lt, std::min(h - 2 * te, b - hh - yy), w, te);
  }

private:
  SkinInfo* m_skin;
  CDC& m_dc;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("usage: %s SKINS_FOLDER SKIN OUT.png\n  draws the skin's images on one sheet with their names\n",
                  argv[0]);
      return 0;
    }
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SKINS_FOLDER SKIN OUT.png\n", argv[0]);
    return 2;
  }
  GetSkinRegistry().SetSkinsFolder(argv[1]);
  auto own = std::make_unique<SkinInfo>(&GetSkinRegistry(), CString(argv[2]), 0);
  SkinInfo* skin = own.get();
  GetSkinRegistry().AddSkin(std::move(own));

  CBitmap surface;
  if (!surface.Create(kWidth, kHeight)) return 1;
  CDC dc(surface);
  Sheet s(skin, dc);
  s.Background();
  s.Text(20, 14, "heading 1", std::string("Skin \"") + argv[2] + "\"", TA_LEFT);

  const double values[] = {0.0, 0.25, 0.5, 0.75, 1.0};
  // Knobs.
  int x = 24;
  for (double v : values) x += s.Animated("knob_med", x, 60, v) + 14;
  s.Text(24 + 150, 118, "control_label", "knob_med");
  x += 20;
  const int smallX = x;
  for (double v : values) x += s.Animated("knob_sm", x, 68, v) + 12;
  s.Text(smallX + 100, 118, "control_label", "knob_sm");
  x += 20;
  const int switchX = x;
  for (double v : {0.0, 0.25, 0.625}) x += s.Animated("switch_rotary", x, 60, v) + 12;
  s.Text((switchX + x) / 2, 118, "control_label", "switch_rotary");

  // Sliders.
  x = 24;
  for (double v : {0.0, 0.5, 1.0}) x += s.Slider("vslider_med", x, 160, v) + 12;
  s.Text(24 + 48, 290, "control_label", "vslider_med");
  int y = 170;
  for (double v : {0.0, 0.5, 1.0}) {
    s.Slider("hslider_med", 150, y, v);
    y += 36;
  }
  s.Text(150 + 60, 290, "control_label", "hslider_med");

  // Buttons and lamps, released and pressed.
  x = 320;
  y = 170;
  for (const char* name : {"button", "button_sm", "arrow_left", "arrow_right", "drop_down", "led"}) {
    const int w0 = s.Animated(name, x, y, 0.0);
    s.Animated(name, x + w0 + 8, y, 1.0);
    s.Text(x + w0 * 2 + 20, y + 2, "control_label", name, TA_LEFT);
    y += 30;
  }

  // Bar graphs.
  x = 560;
  for (double v : {0.15, 0.5, 0.8, 1.0}) x += s.BarGraph("bar_graph1", x, 160, v) + 10;
  s.Text(560 + 42, 270, "control_label", "bar_graph1");

  // A group box of the "lines" image holding the font styles.
  s.GroupBox(20, 370, 800, 575, "lines: a group box with the styles of global.txt");
  const char* styles[] = {"normal", "heading 1",    "heading 2",     "heading 3",    "user 1",
                          "user 2", "user 3",       "control_label", "control_edit", "module_title",
                          "tty",    "switch_label", "selector_text", "plug"};
  int i = 0;
  for (const char* style : styles) {
    const int col = i / 5, row = i % 5;
    const int tx = 44 + col * 260, ty = 398 + row * 34;
    const SkinFontInfo* info = skin->GetFontInfo(style);
    if (info->background != -1) {
      // Styles with a background (edit boxes, the console) on their field.
      int cw = 0, ch = 0;
      info->GetCharSize(cw, ch);
      dc.FillSolidRect(tx - 4, ty - 3, 160, ch + 8, static_cast<COLORREF>(info->background));
    }
    s.Text(tx, ty, style, style, TA_LEFT);
    ++i;
  }
  if (!surface.SavePng(argv[3])) {
    std::fprintf(stderr, "tw_skin_sheet: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
