// Ctl_Env_Edit: the document of "Multistage Env", an envelope drawn and
// edited as segments in its own area. Its DSP twins play the segment
// tables it publishes, found through the link each DSP object reads its
// document by. GUI thread, except where noted.
#pragma once

#include "modules/envelopes/EnvelopeShape.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

class Ctl_Env_Edit : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_Env_Edit)

public:
  enum : int32_t { kDeleteSegment = 34985, kInsertSegment = 34986, kSustainSegment = 34987 };
  static constexpr int kSegmentsChanged = 7;

  explicit Ctl_Env_Edit(Module_Info* type = nullptr);
  void Serialize(CArchive& ar) override;
  void OnCommand(int32_t id) override;
  ug_base* CreateDspObject() override;
  void ReleaseDspObject() override;
  void OnValueChanged(bool toHost) override;
  void SendValueToDsp() override;
  std::unique_ptr<CugDspDocument> MakeDspLink(TwAudioMaster* master) override;
  // The size a new module's drawing takes: room for the curve between
  // the title and the row of segment boxes, and for that row.
  void GetSize(int& w, int& h) override {
    w = 150;
    h = 90;
  }
  bool OnIdle() override;
  // The frame keeps its stored size; the drawing area fills it.
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // The drawing area, then a row of edit boxes for the three segment
  // parameters.
  void PopulateVisualObject(CVisualOb* frame) override;

  // The editor in its drawing area (sizes come from the area).
  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnMouseMove(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnKeyDown(CVisualOb* area, unsigned key, unsigned repeat, unsigned flags) override;
  void OnPaint(CVisualOb* area, CDC& dc) override;
  void OnContextMenu(CVisualOb* area, platform::ui::Menu& menu, int x, int y) override;

  // The three segment parameters ("Cur Segment", "Segment Rate",
  // "Segment Level"). A rate or level written to them is stored in the
  // patch text and sent to the DSP side.
  int32_t GetCurSegment();
  void SetCurSegment(int32_t position);
  float GetSegmentRate();
  void SetSegmentRate(float rate);
  float GetSegmentLevel();
  void SetSegmentLevel(float volts);
  void NotifySegmentParameters();

  // Idle modes: 0 none, 1 widening, 2 narrowing, 3 scrolling to earlier
  // times, 4 to later times.
  int IdleMode() const { return m_idleMode; }
  bool Dragging() const { return m_drag; }

  void ParseText();
  tw::EnvelopeShape& Shape() { return m_shape; }
  tw::EnvelopeView& View() { return m_view; }
  const tw::EnvelopeShapeList& Shapes() const { return m_shapes; }
  // Any thread: the table the DSP modules play.
  tw::EnvelopeSegmentBlock* NewestBlock() const { return m_shapes.Newest(); }

private:
  // Moves the current segment (see EnvelopeShape::MoveCurrent) and tells
  // the parameters' watchers.
  void MoveSegment(float dt, float dl);
  // Writes the shape into the current patch slot: parsed again, reported
  // to the host and sent to the DSP side when it changed.
  void StoreShapeText();
  void StartIdle(int mode);

  tw::EnvelopeShape m_shape;
  tw::EnvelopeView m_view;
  tw::EnvelopeShapeList m_shapes;
  generic_parameter* m_segmentParameters[3] = {};
  bool m_drag = false;
  int m_idleMode = 0;
  int m_lastX = 0, m_lastY = 0;
  float m_step = 0.0f;  // the time five pixels stand for, fixed at the press
};
