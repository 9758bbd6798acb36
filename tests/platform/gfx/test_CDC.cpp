// Device context geometry: the pixel rules GDI-era drawing code relies on
// (last pixel of lines, exclusive right and bottom edges, clipping,
// viewport origin), text metrics of the metric-compatible Arial, and blits.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/gfx/CDC.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A white bitmap with a device context drawing into it. The bitmap is declared first, so it is
// destroyed last and outlives the context that has it selected. White drawing is invisible to
// Painted, so tests draw in other colours.
struct Canvas {
  CBitmap bitmap;
  CDC dc;
  Canvas(int w = 20, int h = 20) {
    bitmap.Create(w, h);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, RGB(255, 255, 255));
  }
  // Rows are StridePixels apart, which need not equal the width. The mask drops the top byte,
  // which is not part of the colour.
  COLORREF At(int x, int y) { return PixelToColorref(bitmap.GetBits()[y * bitmap.StridePixels() + x] & 0xFFFFFFu); }
  // Every pixel that is not white.
  Pixels Painted() {
    Pixels p;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
      for (int x = 0; x < bitmap.GetWidth(); ++x)
        if (At(x, y) != RGB(255, 255, 255)) p.insert({x, y});
    return p;
  }
  Pixels PaintedIn(COLORREF c) {
    Pixels p;
    for (int y = 0; y < bitmap.GetHeight(); ++y)
      for (int x = 0; x < bitmap.GetWidth(); ++x)
        if (At(x, y) == c) p.insert({x, y});
    return p;
  }
};

// Span(2, 6, 5, 5) is five pixels in row 5. Unlike the rectangles under test, both ends count.
Pixels Span(int x0, int x1, int y0, int y1) {  // inclusive ranges
  Pixels p;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) p.insert({x, y});
  return p;
}

// Takes a by value, so the caller's set stays as it was. Subtracting the inner block from the
// outer one gives a frame.
Pixels Minus(Pixels a, const Pixels& b) {
  for (const auto& q : b) a.erase(q);
  return a;
}

}  // namespace

TEST(CDC, LinesLeaveOutTheirLastPixel) {
  // In the sloped cases ties go to the larger coordinate. The shallow line has y = x / 4, so x = 2
  // gives 0.5 and lands on row 1. The steep one has x = 2.5 at y = 6 and lands on column 3. In a
  // chain the pixel left out by one segment is the first of the next, so only the very last point
  // stays unpainted, and in the closed square that point is the already painted start.
  struct Case {
    const char* what;
    std::vector<POINT> points;
    Pixels expected;
  } cases[] = {
      {"horizontal", {{2, 5}, {7, 5}}, Span(2, 6, 5, 5)},
      {"right to left", {{7, 5}, {2, 5}}, Span(3, 7, 5, 5)},
      {"vertical", {{5, 2}, {5, 6}}, Span(5, 5, 2, 5)},
      {"diagonal", {{1, 1}, {5, 5}}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"shallow", {{0, 0}, {8, 2}}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}, {7, 2}}},
      {"steep upwards", {{3, 8}, {1, 0}}, {{3, 8}, {3, 7}, {3, 6}, {2, 5}, {2, 4}, {2, 3}, {2, 2}, {1, 1}}},
      {"a point", {{3, 3}, {3, 3}}, {}},
      {"closed square", {{2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}}, Minus(Span(2, 6, 2, 6), Span(3, 5, 3, 5))},
      {"open corner", {{2, 2}, {6, 2}, {6, 6}}, {{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {6, 3}, {6, 4}, {6, 5}}},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    canvas.dc.SelectObject(&pen);
    canvas.dc.Polyline(c.points.data(), static_cast<int>(c.points.size()));
    // Compared before the LineTo below, which draws on the same canvas.
    EXPECT_EQ(canvas.Painted(), c.expected) << c.what;
    // LineTo keeps the end as the current position.
    canvas.dc.MoveTo(c.points.front().x, c.points.front().y);
    canvas.dc.LineTo(c.points.back().x, c.points.back().y);
    EXPECT_EQ(canvas.dc.GetCurrentPosition(), CPoint(c.points.back().x, c.points.back().y));
  }
}

TEST(CDC, RectanglesExcludeTheirRightAndBottomEdges) {
  const COLORREF black = RGB(0, 0, 0), grey = RGB(128, 128, 128);
  struct Case {
    const char* what;
    int op;  // 0 Rectangle, 1 Rectangle with the null pen, 2 FillRect, 3 FrameRect, 4 Ellipse
    Pixels black;
    Pixels grey;
  } cases[] = {
      {"outline and fill", 0, Minus(Span(2, 5, 2, 4), Span(3, 4, 3, 3)), Span(3, 4, 3, 3)},
      {"null pen: one pixel less", 1, {}, Span(2, 4, 2, 3)},
      {"FillRect", 2, {}, Span(2, 5, 2, 4)},
      {"FrameRect", 3, {}, Minus(Span(2, 5, 2, 4), Span(3, 4, 3, 3))},
  };
  for (const Case& c : cases) {
    Canvas canvas;
    // The null pen is given black as well, so an outline drawn by mistake would show up in the
    // black set.
    CPen pen(c.op == 1 ? PS_NULL : PS_SOLID, 1, black);
    CBrush brush(grey);
    canvas.dc.SelectObject(&pen);
    canvas.dc.SelectObject(&brush);
    // Columns 2 to 5 and rows 2 to 4 are inside, as 6 and 5 are excluded. With the null pen the
    // fill gives up one more column and row and covers columns 2 to 4 and rows 2 to 3.
    const CRect r(2, 2, 6, 5);
    switch (c.op) {
      case 0:
      case 1: canvas.dc.Rectangle(r); break;
      case 2: canvas.dc.FillRect(r, &brush); break;
      case 3: canvas.dc.FrameRect(r, &brush); break;
    }
    // Checking the two colours separately tells an outline from a fill of the same shape.
    EXPECT_EQ(canvas.PaintedIn(black), c.black) << c.what;
    EXPECT_EQ(canvas.PaintedIn(grey), c.grey) << c.what;
  }
}

TEST(CDC, FocusRectangleIsDottedAndTakesItselfAway) {
  Canvas canvas;
  const CRect r(2, 2, 8, 6);
  canvas.dc.DrawFocusRect(r);
  Pixels expected;
  // The frame covers columns 2 to 7 and rows 2 to 5, and of it only pixels with an even x + y are
  // set: (2, 2) is painted, (3, 2) is not.
  for (const auto& q : Minus(Span(2, 7, 2, 5), Span(3, 6, 3, 4)))
    if ((q.first + q.second) % 2 == 0) expected.insert(q);
  EXPECT_EQ(canvas.Painted(), expected);
  // A second call with the same rectangle must bring back the old pixels, so callers erase the
  // focus mark by drawing it again.
  canvas.dc.DrawFocusRect(r);
  EXPECT_TRUE(canvas.Painted().empty());
}

TEST(CDC, EllipseAndPolygonStayInsideTheirBounds) {
  Canvas canvas;
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CBrush brush(RGB(128, 128, 128));
  canvas.dc.SelectObject(&pen);
  canvas.dc.SelectObject(&brush);
  // The bounds exclude column 12 and row 8, leaving ten columns and six rows. Both counts are
  // even, so there is no single middle pixel, and the checks for the four sides accept either of
  // the two central ones.
  canvas.dc.Ellipse(2, 2, 12, 8);
  const Pixels e = canvas.Painted();
  for (const auto& [x, y] : e) {
    EXPECT_GE(x, 2);
    EXPECT_LE(x, 11);
    EXPECT_GE(y, 2);
    EXPECT_LE(y, 7);
  }
  // It reaches all four sides and is filled inside.
  EXPECT_TRUE(e.count({2, 4}) || e.count({2, 5}));
  EXPECT_TRUE(e.count({11, 4}) || e.count({11, 5}));
  EXPECT_TRUE(e.count({6, 2}) || e.count({7, 2}));
  EXPECT_TRUE(e.count({6, 7}) || e.count({7, 7}));
  EXPECT_EQ(canvas.At(6, 5), RGB(128, 128, 128));
  EXPECT_FALSE(e.count({2, 2}));  // corners stay outside

  Canvas poly;
  // Without a pen only the fill is drawn, so the edge checks see the polygon's own area and no
  // outline.
  CPen none(PS_NULL, 1, 0);
  poly.dc.SelectObject(&none);
  poly.dc.SelectObject(&brush);
  const POINT triangle[] = {{2, 2}, {12, 2}, {2, 12}};
  // Three points are enough: the last is joined to the first.
  poly.dc.Polygon(triangle, 3);
  EXPECT_EQ(poly.At(2, 2), RGB(128, 128, 128));
  EXPECT_EQ(poly.At(11, 2), RGB(128, 128, 128));
  EXPECT_EQ(poly.At(12, 2), RGB(255, 255, 255));  // the right edge is outside
  EXPECT_EQ(poly.At(2, 12), RGB(255, 255, 255));  // and so is the bottom
  // The hypotenuse is the line x + y = 14, and 8 + 8 is 16.
  EXPECT_EQ(poly.At(8, 8), RGB(255, 255, 255));   // beyond the hypotenuse
}

TEST(CDC, ViewportOriginAndClipping) {
  Canvas canvas;
  CDC& dc = canvas.dc;
  // Device position is logical position plus 10, so the 20 x 20 surface spans -10 to 10 in logical
  // coordinates. Clip boxes are reported in logical coordinates too.
  dc.SetViewportOrg(10, 10);
  EXPECT_EQ(dc.GetClipBox(), CRect(-10, -10, 10, 10));
  dc.IntersectClipRect(0, 0, 5, 5);
  EXPECT_EQ(dc.GetClipBox(), CRect(0, 0, 5, 5));
  // Larger than the clip on every side. Only logical 0 to 4 survives, which is device 10 to 14.
  dc.FillSolidRect(-5, -5, 20, 20, RGB(0, 0, 0));
  EXPECT_EQ(canvas.Painted(), Span(10, 14, 10, 14));
  // Column 5 is the excluded right edge of the clip, so the write is refused.
  EXPECT_EQ(dc.SetPixel(5, 0, RGB(1, 2, 3)), CDC::CLR_INVALID);
  EXPECT_EQ(dc.GetPixel(4, 4), RGB(0, 0, 0));
  // Reading obeys the clip as well: logical (-1, 0) is device (9, 10), on the surface but outside
  // the clip.
  EXPECT_EQ(dc.GetPixel(-1, 0), CDC::CLR_INVALID);

  const int saved = dc.SaveDC();
  // A new rectangle can only shrink the clip, so the edge at 100 changes nothing and the right
  // side stays at 5.
  dc.IntersectClipRect(2, 2, 100, 100);
  EXPECT_EQ(dc.GetClipBox(), CRect(2, 2, 5, 5));
  // No overlap with the current clip leaves it empty, and RestoreDC then brings back the one saved
  // before both calls.
  dc.IntersectClipRect(50, 50, 60, 60);
  EXPECT_TRUE(dc.GetClipBox().IsRectEmpty());
  EXPECT_TRUE(dc.RestoreDC(saved));
  EXPECT_EQ(dc.GetClipBox(), CRect(0, 0, 5, 5));

  // Null removes the clip but not the viewport origin, so the box is the whole surface in shifted
  // coordinates.
  dc.SelectClipRgn(nullptr);
  EXPECT_EQ(dc.GetClipBox(), CRect(-10, -10, 10, 10));
  dc.SetPixel(-10, -10, RGB(9, 8, 7));  // device (0, 0), a direct write
  EXPECT_EQ(canvas.At(0, 0), RGB(9, 8, 7));
  // A COLORREF keeps red in its low byte, so RGB(9, 8, 7) is 0x070809, while the surface keeps red
  // in the high one. The two layouts must not be mixed without a conversion.
  EXPECT_EQ(dc.GetBits()[0] & 0xFFFFFFu, 0x090807u);  // stored as 0x00RRGGBB

  // Lines are clipped too: a line across the whole surface inside a clip.
  Canvas lines;
  lines.dc.IntersectClipRect(5, 0, 8, 20);
  CPen pen(PS_SOLID, 1, 0);
  lines.dc.SelectObject(&pen);
  lines.dc.MoveTo(-100, 3);
  lines.dc.LineTo(100, 3);
  EXPECT_EQ(lines.Painted(), Span(5, 7, 3, 3));
  // Lines far longer than the surface cost only what they cross of it.
  lines.dc.MoveTo(-2000000000, 10);
  // Both ends fit in 32 bits, but their distance of 4,000,000,000 does not, so length arithmetic
  // needs a wider type.
  lines.dc.LineTo(2000000000, 10);
  lines.dc.MoveTo(6, -2000000000);
  lines.dc.LineTo(6, 2000000000);
  // The canvas is not cleared between lines, so the expected set adds up the row at 3, the row at
  // 10 and the column at 6.
  Pixels crossed = Span(5, 7, 3, 3);
  for (const auto& q : Span(5, 7, 10, 10)) crossed.insert(q);
  for (const auto& q : Span(6, 6, 0, 19)) crossed.insert(q);
  EXPECT_EQ(lines.Painted(), crossed);
}

namespace {

// Asks the font resolver itself which family stands in for Arial. The text tests skip on any other
// answer, since their expected sizes hold only for this family.
bool HaveLiberationSans() {
  std::string family;
  return platform::ResolveFontFamily("Arial", FW_NORMAL, false, family) && family == "Liberation Sans";
}

// The ink's bounding box of everything not white; empty when none.
CRect InkBox(Canvas& c) {
  CRect box;
  bool any = false;
  for (const auto& [x, y] : c.Painted()) {
    // The first pixel sets the box outright, so the result does not depend on how a union treats
    // an empty rectangle. Right and bottom are exclusive: a lone pixel at (4, 7) gives (4, 7, 5,
    // 8).
    if (!any) box = CRect(x, y, x + 1, y + 1);
    box.UnionRect(box, CRect(x, y, x + 1, y + 1));
    any = true;
  }
  return box;
}

}  // namespace

TEST(CDC, ArialIsMetricCompatibleLiberationSans) {
  if (!HaveLiberationSans()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  EXPECT_TRUE(platform::IsFontFamilyAvailable("Arial"));
  // The real name is found too, whatever its letter case.
  EXPECT_TRUE(platform::IsFontFamilyAvailable("liberation sans"));
  EXPECT_FALSE(platform::IsFontFamilyAvailable("No Such Family Anywhere"));
  CFont font;
  LOGFONT lf;
  lf.lfHeight = -1000;  // an em of 1000 pixels: advances read as AFM widths
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  EXPECT_EQ(font.Face()->resolvedFamily, "Liberation Sans");
  // No bitmap is selected: measuring text must work without a surface.
  CDC dc;
  dc.SelectObject(&font);
  // Arial's (and Helvetica's) advance widths per 1000 em units.
  struct Case {
    const char* text;
    int width;
  } cases[] = {
      {"Hello", 722 + 556 + 222 + 222 + 556},
      {"W r d", 944 + 278 + 333 + 278 + 556},
      {"", 0},
  };
  // "Hello" adds up to 2278 at an em of 1000 pixels. Two pixels of tolerance allow for rounding.
  for (const Case& c : cases) EXPECT_NEAR(dc.GetTextExtent(c.text).cx, c.width, 2) << c.text;
  TEXTMETRIC tm;
  ASSERT_TRUE(dc.GetTextMetrics(&tm));
  EXPECT_NEAR(tm.tmAscent, 905, 2);   // 1854 / 2048 em
  EXPECT_NEAR(tm.tmDescent, 212, 2);  // 434 / 2048 em
  EXPECT_EQ(dc.GetTextExtent("Hello").cy, tm.tmHeight);
  // Texts are Windows-1252: 0xE9 is e acute (556 units, as "e"), 0x80 the
  // euro sign.
  EXPECT_NEAR(dc.GetTextExtent("caf\xE9").cx, dc.GetTextExtent("cafe").cx, 2);
  EXPECT_GT(dc.GetTextExtent("\x80").cx, 400);

  // A positive height is the cell height.
  CFont cell;
  // 1117 is the ascent of 905 plus the descent of 212, so this cell height means an em of 1000
  // again and the text must be as wide as before.
  lf.lfHeight = 1117;
  ASSERT_TRUE(cell.CreateFontIndirect(&lf));
  dc.SelectObject(&cell);
  EXPECT_NEAR(dc.GetTextExtent("Hello").cx, 2278, 3);

  // A font deleted while selected keeps drawing safely.
  {
    CFont temporary;
    lf.lfHeight = -12;
    ASSERT_TRUE(temporary.CreateFontIndirect(&lf));
    dc.SelectObject(&temporary);
  }
  // With a 12 pixel em the text is about 2.278 x 12 = 27 pixels wide. The font object is gone by
  // now, so the context must hold on to what it needs.
  EXPECT_GT(dc.GetTextExtent("Hello").cx, 20);
}

TEST(CDC, TextLandsWhereItsAlignmentSays) {
  if (!HaveLiberationSans()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  CFont font;
  font.CreateFont(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  struct Case {
    unsigned align;
    int x, y;
  } cases[] = {
      {TA_LEFT | TA_TOP, 10, 10},
      {TA_RIGHT | TA_BASELINE, 150, 40},
      {TA_CENTER | TA_BOTTOM, 80, 45},
  };
  for (const Case& c : cases) {
    Canvas canvas(160, 50);
    canvas.dc.SelectObject(&font);
    // Keeps the background out of the picture, so the box found later is that of the glyphs alone.
    canvas.dc.SetBkMode(TRANSPARENT);
    canvas.dc.SetTextColor(RGB(0, 0, 0));
    canvas.dc.SetTextAlign(c.align);
    const CSize extent = canvas.dc.GetTextExtent("Hello");
    TEXTMETRIC tm;
    canvas.dc.GetTextMetrics(&tm);
    canvas.dc.TextOut(c.x, c.y, "Hello");
    // Moves the reference point to the top left corner of the text box, so one set of checks
    // serves all alignments.
    int left = c.x, top = c.y;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8).
    // The larger value must be compared whole and first, or centred text would be taken for
    // right-aligned.
    if ((c.align & TA_CENTER) == TA_CENTER)
      left -= extent.cx / 2;
    else if (c.align & TA_RIGHT)
      left -= extent.cx;
    if ((c.align & TA_BASELINE) == TA_BASELINE)
      top -= tm.tmAscent;
    else if (c.align & TA_BOTTOM)
      top -= tm.tmHeight;
    const CRect ink = InkBox(canvas);
    ASSERT_FALSE(ink.IsRectEmpty()) << c.align;
    EXPECT_GE(ink.left, left) << c.align;
    EXPECT_LE(ink.left, left + 3) << c.align;  // "H" starts at its side bearing
    EXPECT_LE(ink.right, left + extent.cx) << c.align;
    EXPECT_GE(ink.right, left + extent.cx - 4) << c.align;
    EXPECT_GE(ink.top, top) << c.align;
    EXPECT_LE(ink.bottom, top + tm.tmAscent + 1) << c.align;  // no descenders in "Hello"
  }
  // OPAQUE fills exactly the text box with the background colour.
  Canvas canvas(100, 40);
  canvas.dc.SelectObject(&font);
  canvas.dc.SetBkMode(OPAQUE);
  canvas.dc.SetBkColor(RGB(255, 0, 0));
  canvas.dc.TextOut(5, 5, "Hi");
  const CSize extent = canvas.dc.GetTextExtent("Hi");
  // The red background is not white, so the ink box is the full text box here.
  EXPECT_EQ(InkBox(canvas), CRect(5, 5, 5 + extent.cx, 5 + extent.cy));
  EXPECT_EQ(canvas.At(5, 5), RGB(255, 0, 0));
}

TEST(CDC, DrawTextAlignsAndMeasures) {
  if (!HaveLiberationSans()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  CFont font;
  font.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  CDC dc;
  dc.SelectObject(&font);
  const int line = dc.GetTextExtent("x").cy;
  // For measuring, only the width of 60 is given. DrawText fills in the bottom edge and returns
  // the same height.
  CRect r(0, 0, 60, 0);
  const int height = dc.DrawText("one two three four five", &r, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(height, r.Height());
  EXPECT_GT(r.Height(), line);  // wrapped onto more than one line
  EXPECT_LE(r.Width(), 60);
  CRect single(0, 0, 0, 0);
  dc.DrawText("&Save", &single, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(single.Width(), dc.GetTextExtent("Save").cx);  // the prefix is not drawn
  EXPECT_EQ(single.Height(), line);
}

TEST(CDC, BlitsClipToBothSurfaces) {
  Canvas src(4, 4);
  src.dc.FillSolidRect(0, 0, 2, 4, RGB(255, 0, 255));  // left half magenta (the key)
  src.dc.FillSolidRect(2, 0, 2, 4, RGB(0, 0, 255));
  struct Case {
    const char* what;
    // The source is four pixels wide, magenta in columns 0 and 1 and blue in 2 and 3. Drawn at 10,
    // blue lands in columns 12 and 13, which is all that TransparentBlt may change.
    int op;  // 0 BitBlt, 1 TransparentBlt, 2 AlphaBlend at 128, 3 MaskBlt
    Pixels changed;
  } cases[] = {
      {"BitBlt past the source's edge", 0, Span(10, 13, 10, 13)},
      {"TransparentBlt keeps the key colour out", 1, Span(12, 13, 10, 13)},
      {"AlphaBlend", 2, Span(10, 13, 10, 13)},
      {"MaskBlt", 3, Span(10, 10, 10, 13)},
  };
  CBitmap mask;
  mask.Create(4, 4);
  CDC maskDc(mask);
  // Only column 0 of the mask is white, so MaskBlt copies just that column.
  maskDc.FillSolidRect(0, 0, 1, 4, RGB(255, 255, 255));
  for (const Case& c : cases) {
    Canvas dst;
    BLENDFUNCTION blend;
    blend.SourceConstantAlpha = 128;
    switch (c.op) {
      // Asks for 8 x 8 pixels from a 4 x 4 source. Only the part that exists is copied, and the
      // rest of the target stays white.
      case 0: dst.dc.BitBlt(10, 10, 8, 8, &src.dc, 0, 0, SRCCOPY); break;
      case 1: dst.dc.TransparentBlt(10, 10, 4, 4, &src.dc, 0, 0, 4, 4, RGB(255, 0, 255)); break;
      case 2: dst.dc.AlphaBlend(10, 10, 4, 4, &src.dc, 0, 0, 4, 4, blend); break;
      case 3: dst.dc.MaskBlt(10, 10, 4, 4, &src.dc, 0, 0, mask, 0, 0); break;
    }
    EXPECT_EQ(dst.Painted(), c.changed) << c.what;
    if (c.op == 2) {
      // Blue over white at 128 of 255: red and green fall to 255 - 128 = 127, and blue is 255 on
      // both sides.
      EXPECT_EQ(dst.At(12, 10), RGB(127, 127, 255)) << c.what;
    }
    if (c.op == 3) {
      EXPECT_EQ(dst.At(10, 10), RGB(255, 0, 255)) << c.what;
    }
  }
  // Raster operations.
  Canvas dst;
  // These steps build on each other. White AND magenta is magenta, and XOR with the same magenta
  // then gives black. WHITENESS turns that black white again and needs no source, so a null one
  // must be accepted.
  dst.dc.BitBlt(0, 0, 4, 4, &src.dc, 0, 0, SRCAND);
  EXPECT_EQ(dst.At(0, 0), RGB(255, 0, 255));
  dst.dc.BitBlt(0, 0, 4, 4, &src.dc, 0, 0, SRCINVERT);
  EXPECT_EQ(dst.At(0, 0), RGB(0, 0, 0));
  dst.dc.BitBlt(0, 0, 2, 2, static_cast<const CDC*>(nullptr), 0, 0, WHITENESS);
  EXPECT_EQ(dst.At(1, 1), RGB(255, 255, 255));

  // Scrolling within one surface: source and destination overlap.
  Canvas strip(8, 1);
  for (int x = 0; x < 8; ++x) strip.dc.SetPixel(x, 0, RGB(x * 10, 0, 0));
  // Each pixel moves one to the right. A plain left-to-right copy would read pixels it had just
  // overwritten and spread pixel 0 over the whole row. The distinct red values reveal that.
  strip.dc.BitBlt(1, 0, 7, 1, &strip.dc, 0, 0, SRCCOPY);
  for (int x = 1; x < 8; ++x) EXPECT_EQ(strip.At(x, 0), RGB((x - 1) * 10, 0, 0)) << x;
  EXPECT_EQ(strip.At(0, 0), RGB(0, 0, 0));
}
