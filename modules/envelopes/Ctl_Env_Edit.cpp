/*
 * Lets the user edit an envelope by mouse, keyboard, menu or edit boxes, and passes the result on
 * to the DSP side. The patch text is the stored form: ParseText() turns it into m_shape, edits
 * change m_shape, and StoreShapeText() prints it back. SendValueToDsp() builds a table from
 * m_shape, posts it in m_shapes and notifies the DSP objects, which reach the newest table through
 * EnvelopeLink. During a drag the table is sent at each mouse move, but the text is rewritten only
 * at the release. OnIdle() continues zooming and edge scrolling while the mouse rests.
 */
#include "modules/envelopes/Ctl_Env_Edit.h"

#include "platform/classlib/CArchive.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "project/ui/OwnerDrawnServices.h"
#include "project/parameter_cug_xtra2.h"

IMPLEMENT_SERIAL(Ctl_Env_Edit, Ctl_SelfDrawing, 1)

namespace {

// Asks the document for its newest table at each call instead of keeping one, so a reader sees a
// new posting without the link being rebuilt. It holds a plain pointer, so the document must
// outlive it.
class EnvelopeLink : public CugDspDocument, public tw::IEnvelopeSegmentSource {
public:
  EnvelopeLink(Ctl_Env_Edit* doc, TwAudioMaster* master) : CugDspDocument(doc, master), m_doc(doc) {}
  tw::EnvelopeSegmentBlock* CurrentSegmentBlock() override { return m_doc->NewestBlock(); }

private:
  Ctl_Env_Edit* m_doc;
};

}  // namespace

Ctl_Env_Edit::Ctl_Env_Edit(Module_Info* type) : Ctl_SelfDrawing(type) {
  // The three names are also the keys by which the row of edit boxes finds its parameters, so a
  // renamed parameter needs the same change there.
  m_segmentParameters[0] = new parameter_cug_xtra2(this, CString("Cur Segment"), &Ctl_Env_Edit::SetCurSegment,
                                                   &Ctl_Env_Edit::GetCurSegment, CString());
  m_segmentParameters[1] = new parameter_cug_xtra2(this, CString("Segment Rate"), &Ctl_Env_Edit::SetSegmentRate,
                                                   &Ctl_Env_Edit::GetSegmentRate);
  m_segmentParameters[2] = new parameter_cug_xtra2(this, CString("Segment Level"), &Ctl_Env_Edit::SetSegmentLevel,
                                                   &Ctl_Env_Edit::GetSegmentLevel);
  // The segment boxes are a few characters wide: four significant digits
  // show a time or level whole ("1.647", "-8.125").
  for (int i : {1, 2}) static_cast<parameter_cug_xtra2*>(m_segmentParameters[i])->SetSignificantDigits(4);
  for (generic_parameter* p : m_segmentParameters) AddOwnedParameter(p);
  SetValueType(VT_TEXT);
  SetAllPatchesFromText(CString());
  Ctl_Env_Edit::OnValueChanged(false);
}

void Ctl_Env_Edit::Serialize(CArchive& ar) {
  CControl::Serialize(ar);
  // The shape is not archived here; it is rebuilt from the patch text that the base class has just
  // loaded.
  if (ar.IsLoading()) ParseText();
}

void Ctl_Env_Edit::ParseText() { m_shape.Parse(GetValueText(-1).str()); }

void Ctl_Env_Edit::OnValueChanged(bool toHost) {
  const CString text = GetValueText(-1);
  // An empty text stands for a new envelope: the default is stored in the current slot and this
  // call ends without parsing. With no valid slot it changes nothing.
  if (text.IsEmpty()) {
    const int32_t slot = GetCurrentPatch();
    if (slot >= 0) StoreValueText(slot, CString(tw::EnvelopeShape::kDefaultText));
    return;
  }
  // Parsed before the base class handles the change, so that anything it sets off works from the
  // new shape.
  ParseText();
  CControl::OnValueChanged(toHost);
  Repaint();
}

void Ctl_Env_Edit::SendValueToDsp() {
  if (!GetDspObject()) return;
  // Posted before the notification, so that a DSP object reacting to it finds the new table as the
  // newest block.
  m_shapes.Post(m_shape.BuildRecords());
  NotifyDspObjects(kSegmentsChanged, 0);
}

std::unique_ptr<CugDspDocument> Ctl_Env_Edit::MakeDspLink(TwAudioMaster* master) {
  return std::make_unique<EnvelopeLink>(this, master);
}

ug_base* Ctl_Env_Edit::CreateDspObject() {
  // A module created and not yet parsed plays the stored text.
  if (m_shape.Count() == 0) ParseText();
  // Without a DSP object nobody is left to take the earlier postings. Dropping their references
  // lets Post() discard those tables instead of keeping them.
  if (GetDspObject() == nullptr) m_shapes.ForgetDsp();
  // The first table is in place before the DSP object opens and reads it.
  m_shapes.Post(m_shape.BuildRecords());
  ug_base* dsp = CUG::CreateDspObject();
  if (dsp) SendValueToDsp();
  return dsp;
}

void Ctl_Env_Edit::ReleaseDspObject() {
  // The base class lets go of the DSP object first; only then are the posting references given
  // back.
  CUG::ReleaseDspObject();
  m_shapes.ForgetDsp();
}

void Ctl_Env_Edit::OnCommand(int32_t id) {
  switch (id) {
    case kDeleteSegment:
      if (m_shape.DeleteCurrent()) SendValueToDsp();
      Repaint();
      break;
    case kInsertSegment:
      if (m_shape.InsertBeforeCurrent()) SendValueToDsp();
      Repaint();
      break;
    case kSustainSegment:
      m_shape.ToggleSustain();
      Repaint();
      SendValueToDsp();
      break;
    default: CUG::OnCommand(id);
  }
}

CVisualOb* Ctl_Env_Edit::CreateVisualObject(int32_t kind) {
  return tw::CompactFrame(this, CUG::CreateVisualObject(kind));
}

void Ctl_Env_Edit::PopulateVisualObject(CVisualOb* frame) {
  Ctl_SelfDrawing::PopulateVisualObject(frame);
  tw::AddFrameWidgets(this, frame);
}

// The segment parameters.

int32_t Ctl_Env_Edit::GetCurSegment() { return m_shape.Current() < 0 ? 0 : m_shape.Current(); }

void Ctl_Env_Edit::SetCurSegment(int32_t position) {
  // An index outside the shape is refused, and the watchers are then not disturbed. After a real
  // selection they must be told, because rate and level now describe another segment.
  if (!m_shape.SetCurrent(position)) return;
  NotifySegmentParameters();
  Repaint();
}

float Ctl_Env_Edit::GetSegmentRate() { return m_shape.CurrentRate(); }

// A rate or level typed into the segment boxes is kept in the patch and
// heard at once, as at the end of a drag: the patch text is rewritten (the
// host sees the change) and the shape goes to the DSP side.
void Ctl_Env_Edit::SetSegmentRate(float rate) {
  if (m_shape.Current() < 0) return;
  m_shape.SetCurrentRate(rate);
  StoreShapeText();
}

float Ctl_Env_Edit::GetSegmentLevel() {
  // The shape keeps levels from -1 to 1 for -10 to 10 V, so 0.5 reads as 5 V; SetSegmentLevel()
  // applies the inverse factor.
  return m_shape.Current() < 0 ? 0.0f : m_shape.At(m_shape.Current()).level * 10.0f;
}

void Ctl_Env_Edit::SetSegmentLevel(float volts) {
  if (m_shape.Current() < 0) return;
  m_shape.SetCurrentLevel(volts * 0.1f);
  StoreShapeText();
  Repaint();
}

void Ctl_Env_Edit::StoreShapeText() { SetValueFromText(-1, CString(m_shape.Print())); }

void Ctl_Env_Edit::NotifySegmentParameters() {
  for (generic_parameter* p : m_segmentParameters) p->NotifyValueChanged();
}

void Ctl_Env_Edit::MoveSegment(float dt, float dl) {
  m_shape.MoveCurrent(dt, dl);
  NotifySegmentParameters();
}

void Ctl_Env_Edit::StartIdle(int mode) {
  m_idleMode = mode;
  RequestIdle();
}

// The mouse: a press on a segment's box starts a drag; a press on the zoom
// glyphs in the top right corner zooms until the release; a press elsewhere
// pans the view while the mouse moves.

void Ctl_Env_Edit::OnLButtonDown(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this);
  m_idleMode = 0;
  m_lastX = x;
  m_lastY = y;
  m_drag = false;
  if (ui) ui->SetCapture(area);
  const int hit = m_shape.HitTest(x, y, w, h, m_view.Span(), m_view.Offset());
  // Segments are tested before the zoom glyphs, so a segment box lying under a glyph can still be
  // dragged.
  if (hit >= 0) {
    m_drag = true;
    if (hit != m_shape.Current()) {
      m_shape.SetCurrent(hit);
      NotifySegmentParameters();
      if (ui) ui->Invalidate(area);
    }
    // Fixed at the press, so that edge scrolling keeps one speed for the whole drag.
    m_step = m_view.Step(w);
    return;
  }
  // In an area 150 pixels wide, x from 127 to 138 narrows the span and x from 139 widens it. The
  // first step happens at once, and OnIdle() repeats it. m_drag stays false, so the release does
  // not rewrite the patch text.
  if (y < 12 && x > w - 24) {
    if (x > w - 12) {
      m_view.ZoomOut();
      StartIdle(1);
    } else {
      m_view.ZoomIn();
      StartIdle(2);
    }
    if (ui) ui->Invalidate(area);
  }
}

void Ctl_Env_Edit::OnMouseMove(CVisualOb* area, unsigned, int x, int y) {
  tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this);
  if (!ui || !ui->HasCapture(area)) return;
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  if (!m_drag) {
    m_view.Pan(x - m_lastX, w);
    ui->Invalidate(area);
    m_lastX = x;
    m_lastY = y;
    return;
  }
  // Scrolling starts when the pointer crosses into a margin of about ten pixels, not at each move
  // inside it, and ends once it is back in the middle. At a width of 150 the right margin begins
  // at x = 141.
  if (x < 10 && m_lastX > 9)
    StartIdle(3);
  else if (x > w - 10 && m_lastX < w - 9)
    StartIdle(4);
  else if (x > 10 && x < w - 9)
    m_idleMode = 0;
  const int cur = m_shape.Current();
  if (cur >= 0) {
    const float time = m_shape.At(cur).time;
    // Time is absolute and level relative: dt is the time under the pointer minus the segment's
    // own, while dl is the distance moved since the last event. In an area 90 pixels high, 9
    // pixels down make 0.2, which lowers the level by 2 V.
    MoveSegment(float(x) * m_view.Span() / float(w) - m_view.Offset() - time, float(y - m_lastY) / (float(h) / 2.0f));
  }
  ui->Invalidate(area);
  m_lastX = x;
  m_lastY = y;
  SendValueToDsp();
  NotifySegmentParameters();
}

void Ctl_Env_Edit::OnLButtonUp(CVisualOb*, unsigned, int, int) {
  CancelIdle();
  m_idleMode = 0;
  // A pan or zoom leaves the shape alone, so the patch is rewritten only after a drag.
  if (!m_drag) return;
  m_drag = false;
  Repaint();
  StoreShapeText();
}

void Ctl_Env_Edit::OnKeyDown(CVisualOb* area, unsigned key, unsigned, unsigned flags) {
  if (flags & 0x4000) return;  // auto-repeat
  tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this);
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  // One key press moves the segment by one pixel at the current zoom. At a height of 90 that is
  // 1/45 of full level, about 0.22 V.
  const float pixelTime = m_view.Span() / float(w);
  const float pixelLevel = 1.0f / (float(h) / 2.0f);
  switch (key) {
    case platform::ui::VK_TAB: {
      const bool back =
          ui && (ui->IsKeyDown(area, platform::ui::VK_SHIFT) || ui->IsKeyDown(area, platform::ui::VK_CONTROL));
      m_shape.StepCurrent(back);
      NotifySegmentParameters();
      break;
    }
    case platform::ui::VK_LEFT: MoveSegment(-pixelTime, 0.0f); break;
    case platform::ui::VK_RIGHT: MoveSegment(pixelTime, 0.0f); break;
    case platform::ui::VK_UP: MoveSegment(0.0f, -pixelLevel); break;
    case platform::ui::VK_DOWN: MoveSegment(0.0f, pixelLevel); break;
    default: return;
  }
  if (ui) ui->Invalidate(area);
}

void Ctl_Env_Edit::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

void Ctl_Env_Edit::OnContextMenu(CVisualOb* area, platform::ui::Menu& menu, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(this, area, w, h);
  const int hit = m_shape.HitTest(x, y, w, h, m_view.Span(), m_view.Offset());
  if (hit < 0) return;
  // The menu commands act on the current segment, so the one under the pointer is selected before
  // the menu is filled. The last segment gets no delete entry because DeleteCurrent() refuses it.
  m_shape.SetCurrent(hit);
  if (hit != m_shape.Count() - 1) menu.AppendMenu(platform::ui::MF_STRING, kDeleteSegment, "Del Segment");
  menu.AppendMenu(platform::ui::MF_STRING, kInsertSegment, "Ins Segment");
  menu.AppendMenu(platform::ui::MF_STRING | (hit == m_shape.Sustain() ? platform::ui::MF_CHECKED : 0u), kSustainSegment,
                  "Sustain Seg");
}

// Returns true while a mode is set, including when an edge scroll has nothing left to move, so
// that idle calls go on until the mode is cleared.
bool Ctl_Env_Edit::OnIdle() {
  const int cur = m_shape.Current();
  switch (m_idleMode) {
    case 1: m_view.ZoomOut(); break;
    case 2: m_view.ZoomIn(); break;
    case 3:
    case 4: {
      if (cur < 0) break;
      const float time = m_shape.At(cur).time;
      float a = 0.0f;
      if (m_idleMode == 3) {
        const float prev = cur > 0 ? m_shape.At(cur - 1).time : 0.0f;
        // Limited to the neighbour's time before use, because the view scrolls by the same amount
        // as the segment moves. With a time of 2.0, a step of 0.25 and a previous time of 1.9,
        // both move by -0.1, and the view does not run on without the segment.
        a = std::max(time - m_step, prev) - time;
        if (!(a < 0.0f)) return true;
      } else {
        const float next = cur + 1 < m_shape.Count() ? m_shape.At(cur + 1).time : tw::EnvelopeShape::kLastTime;
        a = std::min(time + m_step, next) - time;
        if (!(a > 0.0f)) return true;
      }
      m_view.Scroll(a);
      m_shape.MoveCurrent(a, 0.0f);
      break;
    }
    default: return false;
  }
  Repaint();
  return true;
}
