#include "platform/gfx/TextProbe.h"

namespace platform::gfx {

namespace {
thread_local TextProbe* t_probe = nullptr;
thread_local int t_originX = 0;
thread_local int t_originY = 0;
}  // namespace

bool DrawnText::Cut() const {
  return box.left < clip.left || box.right > clip.right || box.top < clip.top || box.bottom > clip.bottom;
}

TextProbe::TextProbe() : m_previous(t_probe) { t_probe = this; }

TextProbe::~TextProbe() { t_probe = m_previous; }

void TextProbe::Report(std::string_view text, const CRect& box, const CRect& clip) {
  if (!t_probe || text.empty()) return;
  CRect b = box, c = clip;
  b.OffsetRect(t_originX, t_originY);
  c.OffsetRect(t_originX, t_originY);
  t_probe->m_texts.push_back({std::string(text), b, c});
}

void TextProbe::SetOrigin(int x, int y) {
  t_originX = x;
  t_originY = y;
}

}  // namespace platform::gfx
