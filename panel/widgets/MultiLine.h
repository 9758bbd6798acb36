// MultiLine: a windowless polyline; CLineWnd: the polyline that shows one
// wire of the project in the structure view (view kind 256).
//
// The points are in the object's own coordinates; UpdateBounds fits the
// object's rectangle around them (3 pixels of margin left and right, 7
// above and below, so the arrowheads and a thick selected line fit) and
// moves them so the rectangle starts at (0, 0). A click hits the line when
// it lies within (width + 2) / 2 pixels of one of its segments; wires lie
// in layer 0, behind the modules.
//
// A wire's polyline runs from its source (output) pin to its destination
// (input) pin. When the input lies less than 20 pixels right of the output
// (or left of it), the line leaves the output through a 10-pixel stub and
// enters the input through another; an input with several wires always
// gets the entering stub, so the wires meet before the pin. Moving a
// module moves its pins, which tell their wires (code 35); the wire's
// window rebuilds itself.
//
// Drawing: solid lines of the colour, twice as wide when selected; a wire
// takes its source pin's type colour (bright when one of its modules is
// selected), red when marked, 3 wide when selected, and an open arrowhead
// at the input end (at both ends when the source is a GUI pin).
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "panel/widgets/CPaintObject.h"
#include "platform/gfx/GdiTypes.h"

class CLine2;

class MultiLine : public CPaintObject {
public:
  MultiLine();
  ~MultiLine() override;

  void SetFirstPoint(int x, int y);
  void AddPoint(int x, int y);
  // Fits the rectangle around the points (needs at least one point).
  void UpdateBounds();

  void Open() override;
  int GetLayer() override { return 0; }
  bool HitTest(int x, int y) override;
  void PaintSelf(CDC& dc) override;

  void SetColour(COLORREF colour) { m_colour = colour; }
  COLORREF GetColour() const { return m_colour; }
  int GetWidth() const { return m_width; }
  const std::vector<POINT>& GetPoints() const { return m_points; }

protected:
  // Draws the polyline from the last point back to the first.
  void DrawPolyline(CDC& dc, COLORREF colour, int width);

  std::vector<POINT> m_points;
  int32_t m_reserved = 0;
  COLORREF m_colour = RGB(0, 0, 0);
  int32_t m_width = 1;
};

class CLineWnd : public MultiLine {
public:
  explicit CLineWnd(CLine2* wire);
  ~CLineWnd() override;

  // Recomputes the polyline from the pin positions.
  void RebuildPoints();

  void OnNotify(Notifier* source, int32_t code, intptr_t data) override;
  void SnapToGrid(int, int) override {}
  // A wire is selected and gets its menu by a click on it.
  bool IsMouseTarget() override { return true; }
  bool IsSelected() override;
  void Open() override;
  void Close() override;
  void PaintSelf(CDC& dc) override;

  CLine2* GetWire() const { return m_wire; }
  // The colour the wire is drawn in now.
  COLORREF WireColour();

private:
  CLine2* m_wire;
};
