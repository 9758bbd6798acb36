/*
 * Records drawn texts for the newest live probe of the thread: t_probe heads a chain that the
 * constructor extends and the destructor pops, so probes must end in reverse order of creation.
 * SetOrigin must run before a window's drawing, because Report shifts boxes and clips by that
 * origin. CutTexts later compares the records.
 */
#include "platform/gfx/TextProbe.h"

namespace platform::gfx {

namespace {
thread_local TextProbe* t_probe = nullptr;
thread_local int t_originX = 0;
thread_local int t_originY = 0;
thread_local unsigned t_paint = 0;
thread_local CRect t_area(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30);
}  // namespace

bool DrawnText::Cut() const {
  CRect shown;
  if (!shown.IntersectRect(box, area)) return false;
  return shown.left < clip.left || shown.right > clip.right || shown.top < clip.top || shown.bottom > clip.bottom;
}

std::vector<DrawnText> TextProbe::CutTexts() const {
  std::vector<DrawnText> cut;
  for (const DrawnText& t : m_texts) {
    if (!t.Cut()) continue;
    bool whole = false, listed = false;
    // One whole drawing of the same text in the same box, earlier or later, outweighs the cut one.
    for (const DrawnText& u : m_texts) whole = whole || (u.text == t.text && u.box == t.box && !u.Cut());
    for (const DrawnText& u : cut) listed = listed || (u.text == t.text && u.box == t.box);
    if (!whole && !listed) cut.push_back(t);
  }
  return cut;
}

TextProbe::TextProbe() : m_previous(t_probe) { t_probe = this; }

TextProbe::~TextProbe() { t_probe = m_previous; }

void TextProbe::Report(std::string_view text, const CRect& box, const CRect& clip, const void* surface,
                       CSize surfaceSize) {
  if (!t_probe || text.empty()) return;
  constexpr int kOpen = 1 << 28;
  CRect b = box, c = clip;
  // On a surface 100 wide, a clip from 0 to 100 becomes open on both sides, so Cut finds nothing
  // lost there.
  if (c.left <= 0) c.left = -kOpen;
  if (c.top <= 0) c.top = -kOpen;
  if (c.right >= surfaceSize.cx) c.right = kOpen;
  if (c.bottom >= surfaceSize.cy) c.bottom = kOpen;
  b.OffsetRect(t_originX, t_originY);
  c.OffsetRect(t_originX, t_originY);
  t_probe->m_texts.push_back({std::string(text), b, c, t_area, surface, t_paint});
}

void TextProbe::SetOrigin(int x, int y, const CRect& area) {
  t_originX = x;
  t_originY = y;
  t_area = area;
  ++t_paint;
}

}  // namespace platform::gfx
