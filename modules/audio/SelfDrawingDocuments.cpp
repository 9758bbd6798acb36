/*
 * Keeps the envelope, SoundFont and wave-shape documents in step with their text values, their
 * on-screen editors and the DSP objects that play them. A changed text is parsed into a working
 * model (segments, channel records or points), and a finished mouse drag writes the model back as
 * text. Envelope tables and SoundFont choices are not pushed to the DSP side: the document updates
 * its own state, sends a notification, and the DSP object fetches what it needs through a link
 * object. State must therefore be in place before the notification goes out. SoundFont files are
 * reference counted and retired instead of freed at once.
 */
#include "modules/audio/SelfDrawingDocuments.h"

#include <cstdio>

#include "engine/registry/ModuleRegistry.h"
#include "modules/audio/SoundFontDocument.h"
#include "modules/audio/ug_osc_sf.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menu.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"
#include "project/OwnerDrawnServices.h"
#include "project/parameter_cug_xtra2.h"

IMPLEMENT_SERIAL(Ctl_Env_Edit, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_Soundfont_base, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Cosc_sf, Ctl_Soundfont_base, 1)
IMPLEMENT_SERIAL(Ctl_SamplePlay2, Ctl_Soundfont_base, 1)
IMPLEMENT_SERIAL(Ctl_WaveShape, Ctl_SelfDrawing2, 1)
IMPLEMENT_SERIAL(Ctl_WaveShape2, Ctl_WaveShape, 1)

namespace {

// Gives a DSP object its view of the envelope document. It holds a plain pointer and owns nothing,
// so the document has to outlive the link.
class EnvelopeLink : public CugDspDocument, public tw::IEnvelopeSegmentSource {
public:
  EnvelopeLink(Ctl_Env_Edit* doc, TwAudioMaster* master) : CugDspDocument(doc, master), m_doc(doc) {}
  tw::EnvelopeSegmentBlock* CurrentSegmentBlock() override { return m_doc->NewestBlock(); }

private:
  Ctl_Env_Edit* m_doc;
};

// Channel records come from the document's cache, not from the file, so a twin told of a new
// choice can read it before the shared file has been changed. CachedChannel masks the index with
// 15, so 16 would read channel 0.
class SoundFontLink : public CugDspDocument, public tw::ISoundFontDocument {
public:
  SoundFontLink(Ctl_Soundfont_base* doc, TwAudioMaster* master) : CugDspDocument(doc, master), m_doc(doc) {}
  SoundFontData* GetSoundFontData() override { return m_doc->GetSoundFont(); }
  int GetSelectedChannel() const override { return m_doc->SelectedChannel(); }
  SoundFontData::Channel GetChannelRecord(int channel) const override { return m_doc->CachedChannel(channel); }

private:
  Ctl_Soundfont_base* m_doc;
};

}  // namespace

// --- envelope editor ---------------------------------------------------------------------------

Ctl_Env_Edit::Ctl_Env_Edit(Module_Info* type) : Ctl_SelfDrawing(type) {
  m_segmentParameters[0] = new parameter_cug_xtra2(this, CString("Cur Segment"), &Ctl_Env_Edit::SetCurSegment,
                                                   &Ctl_Env_Edit::GetCurSegment, CString());
  m_segmentParameters[1] =
      new parameter_cug_xtra2(this, CString("Segment Rate"), &Ctl_Env_Edit::SetSegmentRate, &Ctl_Env_Edit::GetSegmentRate);
  m_segmentParameters[2] = new parameter_cug_xtra2(this, CString("Segment Level"), &Ctl_Env_Edit::SetSegmentLevel,
                                                   &Ctl_Env_Edit::GetSegmentLevel);
  // The segment boxes are a few characters wide: four significant digits
  // show a time or level whole ("1.647", "-8.125").
  for (int i : {1, 2}) static_cast<parameter_cug_xtra2*>(m_segmentParameters[i])->SetSignificantDigits(4);
  // The array keeps plain pointers for NotifySegmentParameters; this class deletes none of them
  // itself.
  for (generic_parameter* p : m_segmentParameters) AddOwnedParameter(p);
  SetValueType(VT_TEXT);
  SetAllPatchesFromText(CString());
  // The text was just set empty, so this call takes the branch that stores the default envelope.
  // The qualified name spells out that a constructor runs this class's version, not an override
  // further down.
  Ctl_Env_Edit::OnValueChanged(false);
}

void Ctl_Env_Edit::Serialize(CArchive& ar) {
  // The text is the stored form of the envelope, so saving needs nothing beyond the base class;
  // after loading, the segments are rebuilt from it.
  CControl::Serialize(ar);
  if (ar.IsLoading()) ParseText();
}

void Ctl_Env_Edit::ParseText() { m_shape.Parse(GetValueText(-1).str()); }

void Ctl_Env_Edit::OnValueChanged(bool toHost) {
  const CString text = GetValueText(-1);
  // An empty text is replaced, not parsed. The early return keeps the old shape for this call and
  // tells neither the host nor the drawing area; with no current patch (slot below 0) nothing is
  // stored either.
  if (text.IsEmpty()) {
    const int32_t slot = GetCurrentPatch();
    if (slot >= 0) StoreValueText(slot, CString(tw::EnvelopeShape::kDefaultText));
    return;
  }
  // Parsed before the base class runs, because SendValueToDsp builds its table from m_shape and
  // would otherwise send the previous envelope.
  ParseText();
  CControl::OnValueChanged(toHost);
  Repaint();
}

void Ctl_Env_Edit::SendValueToDsp() {
  // Without a DSP object there is nobody to tell, and CreateDspObject posts a fresh table anyway.
  // The post comes before the notification so that a twin reacting to it finds the new table.
  if (!GetDspObject()) return;
  m_shapes.Post(m_shape.BuildRecords());
  NotifyDspObjects(kSegmentsChanged, 0);
}

std::unique_ptr<CugDspDocument> Ctl_Env_Edit::MakeDspLink(TwAudioMaster* master) {
  return std::make_unique<EnvelopeLink>(this, master);
}

ug_base* Ctl_Env_Edit::CreateDspObject() {
  // A module created and not yet parsed plays the stored text.
  if (m_shape.Count() == 0) ParseText();
  if (GetDspObject() == nullptr) m_shapes.ForgetDsp();
  // The first table is in place before the DSP object opens and reads it.
  m_shapes.Post(m_shape.BuildRecords());
  ug_base* dsp = CUG::CreateDspObject();
  // The table goes out a second time, now with a notification, which can reach the twin only once
  // it exists.
  if (dsp) SendValueToDsp();
  return dsp;
}

void Ctl_Env_Edit::ReleaseDspObject() {
  // The DSP object goes first, since it may read the posted tables until it is released; only then
  // does the list drop its record of it.
  CUG::ReleaseDspObject();
  m_shapes.ForgetDsp();
}

// The segment commands act on the current segment, which OnContextMenu sets to the one under the
// pointer before the menu is shown. Deleting and inserting reach the DSP side only if the shape
// reports a change.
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
    default:
      CUG::OnCommand(id);
  }
}

CVisualOb* Ctl_Env_Edit::CreateVisualObject(int32_t kind) { return tw::CompactFrame(CUG::CreateVisualObject(kind)); }

void Ctl_Env_Edit::PopulateVisualObject(CVisualOb* frame) {
  Ctl_SelfDrawing::PopulateVisualObject(frame);
  tw::AddFrameWidgets(this, frame);
}

// The segment parameters.

int32_t Ctl_Env_Edit::GetCurSegment() { return m_shape.Current() < 0 ? 0 : m_shape.Current(); }

void Ctl_Env_Edit::SetCurSegment(int32_t position) {
  if (!m_shape.SetCurrent(position)) return;
  // The rate and level boxes show the current segment, so choosing another one changes what all
  // three parameters read.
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
  // Levels are held at a tenth of the displayed figure: 0.5 shows as 5, and typing -8.125 stores
  // -0.8125 through the factor 0.1 in SetSegmentLevel.
  return m_shape.Current() < 0 ? 0.0f : m_shape.At(m_shape.Current()).level * 10.0f;
}

void Ctl_Env_Edit::SetSegmentLevel(float volts) {
  if (m_shape.Current() < 0) return;
  m_shape.SetCurrentLevel(volts * 0.1f);
  StoreShapeText();
  Repaint();
}

// The printed text comes back through OnValueChanged and is parsed again, so after an edit the
// shape holds what the text can express.
void Ctl_Env_Edit::StoreShapeText() { SetValueFromText(-1, CString(m_shape.Print())); }

void Ctl_Env_Edit::NotifySegmentParameters() {
  for (generic_parameter* p : m_segmentParameters) p->NotifyValueChanged();
}

// dl counts downwards like the pixel rows: the up key passes a negative value and the down key a
// positive one.
void Ctl_Env_Edit::MoveSegment(float dt, float dl) {
  m_shape.MoveCurrent(dt, dl);
  NotifySegmentParameters();
}

// The mode stays in force over repeated OnIdle calls until something sets it back to 0, such as
// the mouse release.
void Ctl_Env_Edit::StartIdle(int mode) {
  m_idleMode = mode;
  RequestIdle();
}

// The mouse: a press on a segment's box starts a drag; a press on the zoom
// glyphs in the top right corner zooms until the release; a press elsewhere
// pans the view while the mouse moves.

void Ctl_Env_Edit::OnLButtonDown(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(area, w, h);
  tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices();
  m_idleMode = 0;
  m_lastX = x;
  m_lastY = y;
  m_drag = false;
  if (ui) ui->SetCapture(area);
  // The segment boxes are tested before the zoom glyphs, so a box lying in the top right corner is
  // dragged and does not zoom.
  const int hit = m_shape.HitTest(x, y, w, h, m_view.Span(), m_view.Offset());
  if (hit >= 0) {
    m_drag = true;
    if (hit != m_shape.Current()) {
      m_shape.SetCurrent(hit);
      NotifySegmentParameters();
      if (ui) ui->Invalidate(area);
    }
    m_step = m_view.Step(w);
    return;
  }
  // In an area 100 wide, x from 77 to 88 zooms in and x from 89 zooms out, within the top 12 rows.
  // The first step is taken here; OnIdle repeats it while the button stays down.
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
  tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices();
  // Movement counts only while this area holds the mouse, which it takes at the press.
  if (!ui || !ui->HasCapture(area)) return;
  // Starting at 1 keeps the divisions by w and h below defined even if AreaSize leaves them as
  // they are.
  int w = 1, h = 1;
  tw::AreaSize(area, w, h);
  if (!m_drag) {
    m_view.Pan(x - m_lastX, w);
    ui->Invalidate(area);
    m_lastX = x;
    m_lastY = y;
    return;
  }
  // Scrolling starts when the pointer crosses into a margin, not on each move inside it. With w =
  // 100, going from x = 12 to 8 starts mode 3 and from 88 to 93 starts mode 4; any x from 11 to 90
  // stops it, and x = 10 leaves the mode alone.
  if (x < 10 && m_lastX > 9) StartIdle(3);
  else if (x > w - 10 && m_lastX < w - 9) StartIdle(4);
  else if (x > 10 && x < w - 9) m_idleMode = 0;
  const int cur = m_shape.Current();
  if (cur >= 0) {
    // Time follows the pointer's absolute position, level its movement since the last event. With
    // a span of 2, w = 100 and offset 0, x = 50 means time 1.0, so a segment at 0.8 moves by 0.2;
    // with h = 50, five pixels down give 5 / 25 = 0.2.
    const float time = m_shape.At(cur).time;
    MoveSegment(float(x) * m_view.Span() / float(w) - m_view.Offset() - time, float(y - m_lastY) / (float(h) / 2.0f));
  }
  ui->Invalidate(area);
  m_lastX = x;
  m_lastY = y;
  // The drag is heard as it happens, while the patch text is left alone until OnLButtonUp, so the
  // host sees one change per drag and not one per pixel.
  SendValueToDsp();
  NotifySegmentParameters();
}

void Ctl_Env_Edit::OnLButtonUp(CVisualOb*, unsigned, int, int) {
  CancelIdle();
  m_idleMode = 0;
  // A press that panned or zoomed changed only the view, which is not part of the patch text, so
  // nothing is stored.
  if (!m_drag) return;
  m_drag = false;
  Repaint();
  StoreShapeText();
}

void Ctl_Env_Edit::OnKeyDown(CVisualOb* area, unsigned key, unsigned, unsigned flags) {
  if (flags & 0x4000) return;  // auto-repeat
  tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices();
  int w = 1, h = 1;
  tw::AreaSize(area, w, h);
  // One key press moves the segment by one pixel: with a span of 2 and w = 200 that is 0.01 in
  // time, and with h = 50 it is 0.04 in level.
  const float pixelTime = m_view.Span() / float(w);
  const float pixelLevel = 1.0f / (float(h) / 2.0f);
  switch (key) {
    case platform::ui::VK_TAB: {
      const bool back = ui && (ui->IsKeyDown(area, platform::ui::VK_SHIFT) || ui->IsKeyDown(area, platform::ui::VK_CONTROL));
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
  tw::AreaSize(area, w, h);
  const int hit = m_shape.HitTest(x, y, w, h, m_view.Span(), m_view.Offset());
  if (hit < 0) return;
  // The menu commands carry no segment number, so the segment under the pointer has to become the
  // current one first.
  m_shape.SetCurrent(hit);
  // The last segment gets no delete entry.
  if (hit != m_shape.Count() - 1) menu.AppendMenu(platform::ui::MF_STRING, kDeleteSegment, "Del Segment");
  menu.AppendMenu(platform::ui::MF_STRING, kInsertSegment, "Ins Segment");
  menu.AppendMenu(platform::ui::MF_STRING | (hit == m_shape.Sustain() ? platform::ui::MF_CHECKED : 0u),
                  kSustainSegment, "Sustain Seg");
}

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
        // The step is cut short at the neighbouring segment: from time 3.0 with a step of 0.5 and
        // the previous segment at 2.8, a becomes -0.2.
        a = std::max(time - m_step, prev) - time;
        // The segment already touches its neighbour, so nothing moves or needs painting, but true
        // keeps the idle calls coming while the button is held.
        if (!(a < 0.0f)) return true;
      } else {
        const float next = cur + 1 < m_shape.Count() ? m_shape.At(cur + 1).time : tw::EnvelopeShape::kLastTime;
        a = std::min(time + m_step, next) - time;
        if (!(a > 0.0f)) return true;
      }
      // View and segment take the same time step, so they move in pace while the pointer rests in
      // the margin.
      m_view.Scroll(a);
      m_shape.MoveCurrent(a, 0.0f);
      break;
    }
    default: return false;
  }
  Repaint();
  return true;
}

// --- SoundFont selectors -----------------------------------------------------------------------

Ctl_Soundfont_base::Ctl_Soundfont_base(Module_Info* type, bool multiChannel)
    : Ctl_SelfDrawing(type), m_multi(multiChannel) {
  // Every channel starts switched off; real records arrive with ApplyChannelText once a file is
  // loaded.
  for (auto& c : m_cache) c = SoundFontData::Channel{0, 0, 0};
  if (m_multi) SetSlotCount(1);
  SetValueType(VT_TEXT);
}

Ctl_Soundfont_base::~Ctl_Soundfont_base() {
  // Gives back the reference LoadSoundFont took for the document.
  if (m_sf) m_sf->Release();
}

void Ctl_Soundfont_base::Init(bool loaded) {
  Ctl_SelfDrawing::Init(loaded);
  // A project brings back the text only, so the file it names is opened here, after the base class
  // is set up and without reporting a change to the host.
  if (loaded) OnValueChanged(false);
}

void Ctl_Soundfont_base::OnValueChanged(bool toHost) {
  CControl::OnValueChanged(toHost);
  std::string file, channels;
  // The value is the file name followed by the channel settings. An empty name returns without
  // touching the loaded file; unloading is done by the kSoundFontUnload command.
  tw::SplitSoundFontValue(GetValueText(-1).str(), file, channels);
  if (file.empty()) return;
  LoadSoundFont(file);
  ApplyChannelText(channels);
}

void Ctl_Soundfont_base::LoadSoundFont(const std::string& name) {
  // Each stored channel choice rewrites the value and so comes back here with the same file name;
  // this check keeps that from loading the file again.
  if (name == m_loadedName) return;
  // Cleared before the attempt, so that a file which failed to load can be tried again under the
  // same name.
  m_loadedName.clear();
  // A marker that differs even from an empty channel text. Without it, a new file given by name
  // alone could look unchanged to ApplyChannelText and never get its default channels.
  m_channelText.assign(1, 'x');
  // The file the twins may still play is freed once they let go of it,
  // on the GUI thread.
  if (m_sf) {
    m_retired.Retire(m_sf);
    RequestIdle();
  }
  m_sf = nullptr;
  auto* sf = new SoundFontData;
  // This is the document's own reference: kept in m_sf on success, dropped by the Release below
  // when loading fails.
  sf->AddRef();
  if (sf->LoadFile(name) != 0) {
    tw::DocumentServices(this).ShowMessage(GetName() + CString(": Can't load file: ") + CString(name));
    sf->Release();
  } else {
    // Set before the notification, because the twins fetch the file through GetSoundFont when
    // told.
    m_sf = sf;
    m_loadedName = name;
    NotifyDspObjects(tw::kSoundFontFileLoaded, 0);
  }
  Repaint();
  BankListChanged();
}

void Ctl_Soundfont_base::ApplyChannelText(const std::string& text) {
  if (!m_sf || text == m_channelText) return;
  m_channelText = text;
  if (!tw::ParseSoundFontChannels(text, m_cache)) {
    // A fresh file: every channel bank 0, patch 0, on; channel 10 plays
    // the percussion bank.
    for (auto& c : m_cache) c = SoundFontData::Channel{0, 0, 1};
    m_cache[9].bank = 128;
  }
  PublishChannels();
  UpdateBankPlug();
  UpdatePatchPlug();
}

void Ctl_Soundfont_base::PublishChannels() {
  if (!m_sf) return;
  if (GetDspObject()) {
    NotifyDspObjects(tw::kSoundFontChannelsChosen, 0);
    return;
  }
  const int n = m_multi ? SoundFontData::kChannels : 1;
  for (int ch = 0; ch < n; ++ch) {
    m_sf->SetChannelBank(ch, m_cache[ch].bank);
    m_sf->SetChannelPatch(ch, m_cache[ch].patch);
    m_sf->SetChannelFlag(ch, m_cache[ch].flag != 0);
  }
  // The loop above wrote only the first record for a single-channel module, so the percussion
  // channel's bank is set here on its own.
  if (!m_multi) m_sf->SetChannelBank(9, 128);
}

void Ctl_Soundfont_base::StoreChannelText() {
  std::string file, channels;
  tw::SplitSoundFontValue(GetValueText(-1).str(), file, channels);
  // After an unload the value is empty, and this return keeps channel settings from being written
  // back without a file name.
  if (file.empty()) return;
  // Remembered before the value is written: the OnValueChanged that follows then finds the same
  // text, and ApplyChannelText returns instead of updating the pins and storing again without end.
  m_channelText = tw::FormatSoundFontChannels(m_cache);
  SetValueFromText(-1, CString(file + m_channelText));
}

void Ctl_Soundfont_base::UpdateBankPlug() {
  const int ch = m_channel.load();
  if (CPlug2* bank = FindPlugByName(CString("Bank"))) {
    bank->SetValueText(CString(std::to_string(m_cache[ch].bank)));
    bank->Query(bank, tw::PQ_TAKE_VALUE);
  }
  if (CPlug2* patch = FindPlugByName(CString("Patch"))) patch->Query(patch, tw::PQ_AUTO_LIST);
  StoreChannelText();
}

void Ctl_Soundfont_base::UpdatePatchPlug() {
  const int ch = m_channel.load();
  if (CPlug2* patch = FindPlugByName(CString("Patch"))) {
    patch->SetValueText(CString(std::to_string(m_cache[ch].patch)));
    patch->Query(patch, tw::PQ_TAKE_VALUE);
  }
  StoreChannelText();
}

void Ctl_Soundfont_base::BankListChanged() {
  if (CPlug2* bank = FindPlugByName(CString("Bank"))) bank->Query(bank, tw::PQ_AUTO_LIST);
}

// For these two pins the text passed in is ignored and the list is made from the file loaded at
// that moment.
CString Ctl_Soundfont_base::ExpandPlugEnumList(CPlug2* plug, const CString& text) {
  const CString name = plug ? plug->GetName() : CString();
  if (name == CString("Bank") || name == CString("Patch")) return CString(PlugList(name == CString("Bank")));
  return Ctl_SelfDrawing::ExpandPlugEnumList(plug, text);
}

void Ctl_Soundfont_base::AddContextMenuItems(platform::ui::Menu* menu, int32_t x, int32_t y) {
  Ctl_SelfDrawing::AddContextMenuItems(menu, x, y);
  if (menu && m_sf) menu->AppendMenu(0, tw::kSoundFontUnload, "Unload Soundfont");
}

// Takes over bank and patch numbers that changed in the shared file while it was playing. The
// on/off flag is not copied, and only the current channel's changes reach the pins.
void Ctl_Soundfont_base::SyncFromSoundFont() {
  if (!m_sf) return;
  const int ch = m_channel.load();
  const SoundFontData::Channel now = m_sf->GetChannel(ch);
  // Compared before the loop overwrites the cache; afterwards both sides would be equal and no pin
  // would be updated.
  const bool bankChanged = now.bank != m_cache[ch].bank;
  const bool patchChanged = now.patch != m_cache[ch].patch;
  for (int i = 0; i < SoundFontData::kChannels; ++i) {
    const SoundFontData::Channel c = m_sf->GetChannel(i);
    m_cache[i].bank = c.bank;
    m_cache[i].patch = c.patch;
  }
  if (bankChanged) UpdateBankPlug();
  if (patchChanged) UpdatePatchPlug();
}

void Ctl_Soundfont_base::Refresh() {
  if (!GetDspObject()) return;
  // Another kind of DSP object leaves the status at its last value.
  if (auto* osc = dynamic_cast<ug_osc_sf*>(GetDspObject())) m_sampleStatus = osc->RomFlag();
  Repaint();
  SyncFromSoundFont();
}

void Ctl_Soundfont_base::SendPlugValueToDsp(CPlug2* plug) {
  CControl::SendPlugValueToDsp(plug);
  if (!plug) return;
  const CString name = plug->GetName();
  const bool bank = name == CString("Bank");
  if (!bank && name != CString("Patch")) return;
  // Only a bank or patch number may become a command id.
  const int id = tw::SoundFontChoiceCommand(bank, platform::TextToDouble(plug->GetValueText().str()));
  if (!id) return;
  // A number arriving at a pin is handled like a menu choice, so the menu kind must say whether
  // the id means a bank or a patch.
  m_menuKind = bank ? 1 : 2;
  OnCommand(id);
}

void Ctl_Soundfont_base::OnCommand(int32_t id) {
  if (id == tw::kSoundFontUnload) {
    SetValueFromText(-1, CString());
    if (m_sf) {
      // Handed to the retire list, not released, since a twin may still be playing the file;
      // OnIdle finishes the job.
      m_retired.Retire(m_sf);
      RequestIdle();
    }
    m_sf = nullptr;
    m_loadedName.clear();
    // The DSP twins let go of the file too (they take the document's, now
    // none), so the module falls silent.
    NotifyDspObjects(tw::kSoundFontFileLoaded, 0);
    Repaint();
    BankListChanged();
    UpdateBankPlug();
    UpdatePatchPlug();
    return;
  }
  if (id < tw::kSoundFontChoiceFirst || id >= tw::kSoundFontChoiceFirst + tw::kSoundFontChoiceCount) {
    CUG::OnCommand(id);
    return;
  }
  // The channel, bank and patch menus share one range of ids, so n has a meaning only together
  // with m_menuKind, which callers set first. The id first + 5 is channel index 5, bank 5 or patch
  // 5.
  const int n = id - tw::kSoundFontChoiceFirst;
  const int ch = m_channel.load();
  switch (m_menuKind) {
    case 0:
      if (n < SoundFontData::kChannels) m_channel.store(n);
      Repaint();
      return;
    case 1:
      m_cache[ch].bank = static_cast<uint8_t>(n);
      // With a twin present the file is left alone here; the notification at the end makes the
      // twin take the cached record.
      if (!GetDspObject() && m_sf) m_sf->SetChannelBank(ch, n);
      UpdateBankPlug();
      break;
    case 2:
      // Patches end at 127, which is also the most an int8_t holds; banks go up to 128 and are
      // kept in a uint8_t.
      if (n > 127) return;
      m_cache[ch].patch = static_cast<int8_t>(n);
      if (!GetDspObject() && m_sf) m_sf->SetChannelPatch(ch, n);
      UpdatePatchPlug();
      break;
    default:
      return;
  }
  if (GetDspObject()) NotifyDspObjects(tw::kSoundFontChannelsChosen, 0);
  else Repaint();
}

void Ctl_Soundfont_base::OnLButtonDown(CVisualOb* area, unsigned, int, int) {
  if (tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices()) ui->SetSelected(area);
}

void Ctl_Soundfont_base::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

// The arrows sit 12 rows apart: y0 = 3, 15 and 27 for kinds 0, 1 and 2, and a single-channel
// module starts at 15 with kind 1. A press at x = 95, y = 28 lies between 26 and 32 and gives kind
// 2. When nothing is hit, y0 has run on to 39 and means nothing.
int Ctl_Soundfont_base::MenuAt(int x, int y, int& y0) const {
  int kind = m_multi ? 0 : 1;
  for (y0 = m_multi ? 3 : 15; y0 < 30; y0 += 12, ++kind)
    if (x >= 91 && x < 101 && y >= y0 - 1 && y < y0 + 6) return kind;
  return -1;
}

std::vector<tw::OwnerDrawnMenuItem> Ctl_Soundfont_base::MenuItems(int kind) const {
  std::vector<tw::OwnerDrawnMenuItem> items;
  char text[96];
  if (kind == 0) {
    for (int ch = 0; ch < SoundFontData::kChannels; ++ch) {
      std::snprintf(text, sizeof(text), "Chan %2d", ch + 1);
      items.push_back({tw::kSoundFontChoiceFirst + ch, text});
    }
    return items;
  }
  if (!m_sf) return items;
  if (kind == 1) {
    // The upper limit is included because bank 128 holds the percussion presets.
    for (int b = 0; b <= 128; ++b) {
      if (m_sf->IsBankEmpty(b)) continue;
      std::snprintf(text, sizeof(text), "Bank %3d", b);
      items.push_back({tw::kSoundFontChoiceFirst + b, text});
    }
    return items;
  }
  const int bank = m_sf->GetChannel(m_channel.load()).bank;
  for (int p = 0; p < 128; ++p) {
    if (m_sf->GetPresetState(bank, p) != 0) continue;
    // Patches are shown counting from 1 but their ids count from 0, so patch 0 reads "  1" in the
    // menu while the "Patch" pin holds 0.
    std::snprintf(text, sizeof(text), "%3d - %s", p + 1, m_sf->GetPresetName(bank, p).c_str());
    items.push_back({tw::kSoundFontChoiceFirst + p, text});
  }
  return items;
}

void Ctl_Soundfont_base::OnLButtonUp(CVisualOb* area, unsigned, int x, int y) {
  // [LOAD]: the chosen file alone becomes the value, which loads it with
  // every channel's default settings.
  if (x >= 0 && x < 33 && y >= 44 && y < 55) {
    std::string file, channels;
    tw::SplitSoundFontValue(GetValueText(-1).str(), file, channels);
    CString name(file);
    if (tw::DocumentServices(this).BrowseForFile(true, CString("sf2"), name)) SetValueFromText(-1, name);
    return;
  }
  if (!m_sf) return;
  const int ch = m_channel.load();
  if (m_multi && x >= 40 && x < 62 && y >= 0 && y < 12) {
    // The new state is the opposite of the one in the file, not of the cached one, so the toggle
    // follows what is in effect now.
    m_cache[ch].flag = m_sf->GetChannel(ch).flag ? 0 : 1;
    if (GetDspObject()) NotifyDspObjects(tw::kSoundFontChannelsChosen, 0);
    else m_sf->SetChannelFlag(ch, m_cache[ch].flag != 0);
    StoreChannelText();
    Repaint();
    return;
  }
  int y0 = 0;
  const int kind = MenuAt(x, y, y0);
  tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices();
  if (kind < 0 || !ui) return;
  const int id = ui->TrackMenu(area, MenuItems(kind), 96, y0);
  // An id of 0 means that nothing was chosen.
  if (id == 0) return;
  m_menuKind = kind;
  OnCommand(id);
}

bool Ctl_Soundfont_base::OnIdle() {
  m_retired.Collect();
  // Asks for more idle calls as long as a retired file is still waiting to be let go.
  return m_retired.Size() > 0;
}

std::string Ctl_Soundfont_base::PlugList(bool bank) const {
  if (!m_sf) return "<none>";
  return bank ? tw::SoundFontBankList(m_sf) : tw::SoundFontPatchList(m_sf, m_cache[m_channel.load()].bank);
}

std::unique_ptr<CugDspDocument> Ctl_Soundfont_base::MakeDspLink(TwAudioMaster* master) {
  return std::make_unique<SoundFontLink>(this, master);
}

// --- wave-shape editors ------------------------------------------------------------------------

void Ctl_WaveShape::Serialize(CArchive& ar) {
  // Older projects are read with the plain CUG layout, skipping the step of Ctl_SelfDrawing2;
  // saving uses the current layout whatever version was loaded.
  if (ar.IsLoading() && GetArchiveVersion() < 95271) {
    CUG::Serialize(ar);
    return;
  }
  Ctl_SelfDrawing2::Serialize(ar);
}

void Ctl_WaveShape::Init(bool loaded) {
  Ctl_SelfDrawing2::Init(loaded);
  ApplyShape();
}

void Ctl_WaveShape::BindUiVariable(int32_t pinIndex, void* binder) {
  const Module_Info* type = GetModuleType();
  const InterfaceObject* pin = type ? type->GetPlug(pinIndex) : nullptr;
  // Only the pin named "shape" gets the module's text variable; a missing type or any other pin is
  // passed over.
  if (pin && pin->name == "shape") tw::BindPinMember(binder, &m_shape);
}

CString Ctl_WaveShape::GetShapeText() {
  CPlug2* p = FindPlugByName(CString("shape"));
  return p ? p->GetValueText() : CString();
}

void Ctl_WaveShape::SetShapeText(const CString& text) {
  if (CPlug2* p = FindPlugByName(CString("shape"))) p->SetValueFromText(text);
}

void Ctl_WaveShape::ApplyShape() {
  const CString text = GetShapeText();
  if (text.IsEmpty()) {
    // An empty shape is filled with the class's default, which Ctl_WaveShape2 overrides with a
    // formula. Reading it back shows whether the pin exists, since SetShapeText does nothing
    // without one.
    SetShapeText(GetDefaultShape());
    if (GetShapeText().IsEmpty()) return;  // no "shape" plug
    m_points.Apply(GetShapeText().str());
    Repaint();
    return;
  }
  m_points.Apply(text.str());
  Repaint();
}

void Ctl_WaveShape::OnLButtonDown(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(area, w, h);
  tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices();
  // The mouse is captured only when the press caught something to drag, but the area is selected
  // either way.
  if (m_points.Press(w, h, x, y) && ui) ui->SetCapture(area);
  if (ui) ui->SetSelected(area);
}

void Ctl_WaveShape::OnMouseMove(CVisualOb* area, unsigned, int x, int y) {
  int w = 1, h = 1;
  tw::AreaSize(area, w, h);
  std::string text;
  // The dragged points are written to the pin as text, the same text the formula line edits, so
  // both ways of editing end in one value.
  if (m_points.Move(w, h, x, y, text)) SetShapeText(CString(text));
}

void Ctl_WaveShape::OnLButtonUp(CVisualOb*, unsigned, int, int) {
  if (m_points.Release()) Repaint();
}

void Ctl_WaveShape::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

CVisualOb* Ctl_WaveShape::CreateVisualObject(int32_t kind) { return tw::CompactFrame(CUG::CreateVisualObject(kind)); }

void Ctl_WaveShape2::PopulateVisualObject(CVisualOb* frame) {
  Ctl_SelfDrawing2::PopulateVisualObject(frame);
  tw::AddFrameWidgets(this, frame);
}

void Ctl_WaveShape2::OnLButtonDown(CVisualOb* area, unsigned, int, int) {
  if (tw::IOwnerDrawnServices* ui = tw::GetOwnerDrawnServices()) ui->SetSelected(area);
}

void Ctl_WaveShape::OnFeatureChanged(generic_feature* value) {
  CPlug2* p = FindPlugByName(CString("shape"));
  // The pin may hold its value in either of two objects, so both are compared; changes to any
  // other variable go on to the base class.
  if (p && value && (value == p->GetValueObject() || value == p->GetOwnedValueObject())) {
    // A text set on the variable itself (the formula line edits it) becomes
    // the plug's text: stored with the project and heard by the DSP side.
    const CString held = p->GetValueAsText();
    // Written only when it differs, so a change that came from the pin itself is not set on it a
    // second time.
    if (held != p->GetStoredValueText()) p->SetValueText(held);
    ApplyShape();
    return;
  }
  CUG::OnFeatureChanged(value);
}

namespace tw {
void RegisterSelfDrawingAudioDocuments() {
  // The shared base classes are registered first, followed here by the classes derived from them.
  RegisterSelfDrawingClasses();
  for (const CRuntimeClass* cls : {RUNTIME_CLASS(Ctl_Env_Edit), RUNTIME_CLASS(Ctl_Soundfont_base),
                                   RUNTIME_CLASS(Cosc_sf), RUNTIME_CLASS(Ctl_SamplePlay2),
                                   RUNTIME_CLASS(Ctl_WaveShape), RUNTIME_CLASS(Ctl_WaveShape2)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  // Only the document factory is given, the DSP one being null. Ctl_Soundfont_base has a class
  // record but no module name, as it serves only as the base of the two SoundFont modules.
  registry.BindFactories("Multistage Env", &MakeDocument<Ctl_Env_Edit>, nullptr);
  registry.BindFactories("Soundfont Oscillator", &MakeDocument<Cosc_sf>, nullptr);
  registry.BindFactories("Soundfont Player", &MakeDocument<Ctl_SamplePlay2>, nullptr);
  registry.BindFactories("WaveShaper", &MakeDocument<Ctl_WaveShape>, nullptr);
  registry.BindFactories("WaveShaper2", &MakeDocument<Ctl_WaveShape2>, nullptr);
}
}  // namespace tw
