// TextProbe: while one is alive, every text a device context draws on this
// thread is recorded with the box it takes and the clip it was drawn in,
// both in the coordinates of the top window (the window system says where
// the context being painted lies in it). Tests use it to see from the
// drawing itself whether a text fits its box and keeps clear of others.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/GdiTypes.h"

namespace platform::gfx {

struct DrawnText {
  std::string text;
  CRect box;   // the text's extent: its width by the font's line height
  CRect clip;  // what the context let through when it was drawn
  // Whether the clip cuts the box (a text drawn past its clip shows cut).
  bool Cut() const;
};

class TextProbe {
public:
  TextProbe();
  ~TextProbe();
  TextProbe(const TextProbe&) = delete;
  TextProbe& operator=(const TextProbe&) = delete;

  const std::vector<DrawnText>& Texts() const { return m_texts; }
  void Clear() { m_texts.clear(); }

  // Called by CDC for each text line it draws (device coordinates).
  static void Report(std::string_view text, const CRect& box, const CRect& clip);
  // Where device pixel (0, 0) of the contexts painting next lies in the top
  // window; set by the window system around each window's paint.
  static void SetOrigin(int x, int y);

private:
  std::vector<DrawnText> m_texts;
  TextProbe* m_previous = nullptr;
};

}  // namespace platform::gfx
