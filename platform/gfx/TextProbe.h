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
  CRect clip;  // what the context let through when it was drawn (a side
               // at the surface's edge lies far out)
  CRect area;  // the part of the window being painted then
  // The surface drawn on and the window paint it belonged to: texts of
  // one surface in one paint share coordinates (a control that paints
  // through a buffer of its own draws in the buffer's).
  const void* surface = nullptr;
  unsigned paint = 0;
  // Whether the clip cuts the box within the painted area (a text drawn
  // past its own clip shows cut; a repaint of part of a window cuts
  // nothing that stays on screen).
  bool Cut() const;
};

class TextProbe {
public:
  TextProbe();
  ~TextProbe();
  TextProbe(const TextProbe&) = delete;
  TextProbe& operator=(const TextProbe&) = delete;

  const std::vector<DrawnText>& Texts() const { return m_texts; }
  // The texts shown cut: drawn past their clip at a place where no other
  // drawing of the same text showed them whole (a repaint of part of an
  // object cuts nothing that is already on screen).
  std::vector<DrawnText> CutTexts() const;
  void Clear() { m_texts.clear(); }

  // Called by CDC for each text line it draws (device coordinates).
  // A clip edge at the edge of the surface cuts nothing: what lies beyond
  // it is painted through another piece of the surface (a tile).
  static void Report(std::string_view text, const CRect& box, const CRect& clip, const void* surface,
                     CSize surfaceSize);
  // Where device pixel (0, 0) of the contexts painting next lies in the top
  // window, and the area being painted (top-window coordinates); set by
  // the window system around each window's paint.
  static void SetOrigin(int x, int y, const CRect& area);

private:
  std::vector<DrawnText> m_texts;
  TextProbe* m_previous = nullptr;
};

}  // namespace platform::gfx
