#include "modules/audio/SelfDrawingDocuments.h"

#include <cstdio>

#include "engine/registry/ModuleRegistry.h"
#include "modules/audio/SoundFontDocument.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "project/CPlug2.h"
#include "project/FileVersion.h"

IMPLEMENT_SERIAL(Ctl_Env_Edit, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Ctl_Soundfont_base, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Cosc_sf, Ctl_Soundfont_base, 1)
IMPLEMENT_SERIAL(Ctl_SamplePlay2, Ctl_Soundfont_base, 1)
IMPLEMENT_SERIAL(Ctl_WaveShape, Ctl_SelfDrawing2, 1)
IMPLEMENT_SERIAL(Ctl_WaveShape2, Ctl_WaveShape, 1)

namespace {

class EnvelopeLink : public CugDspDocument, public tw::IEnvelopeSegmentSource {
public:
  EnvelopeLink(Ctl_Env_Edit* doc, TwAudioMaster* master) : CugDspDocument(doc, master), m_doc(doc) {}
  tw::EnvelopeSegmentBlock* CurrentSegmentBlock() override { return m_doc->NewestBlock(); }

private:
  Ctl_Env_Edit* m_doc;
};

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
  SetValueType(VT_TEXT);
  SetAllPatchesFromText(CString());
  Ctl_Env_Edit::OnValueChanged(false);
}

void Ctl_Env_Edit::Serialize(CArchive& ar) {
  CControl::Serialize(ar);
  if (ar.IsLoading()) ParseText();
}

void Ctl_Env_Edit::ParseText() { m_shape.Parse(GetValueText(-1).str()); }

void Ctl_Env_Edit::OnValueChanged(bool toHost) {
  const CString text = GetValueText(-1);
  if (text.IsEmpty()) {
    const int32_t slot = GetCurrentPatch();
    if (slot >= 0) StoreValueText(slot, CString(tw::EnvelopeShape::kDefaultText));
    return;
  }
  ParseText();
  CControl::OnValueChanged(toHost);
  Repaint();
}

void Ctl_Env_Edit::SendValueToDsp() {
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
  if (dsp) SendValueToDsp();
  return dsp;
}

void Ctl_Env_Edit::ReleaseDspObject() {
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
    default:
      CUG::OnCommand(id);
  }
}

// --- SoundFont selectors -----------------------------------------------------------------------

Ctl_Soundfont_base::Ctl_Soundfont_base(Module_Info* type, bool multiChannel)
    : Ctl_SelfDrawing(type), m_multi(multiChannel) {
  for (auto& c : m_cache) c = SoundFontData::Channel{0, 0, 0};
  if (m_multi) SetSlotCount(1);
  SetValueType(VT_TEXT);
}

Ctl_Soundfont_base::~Ctl_Soundfont_base() {
  if (m_sf) m_sf->Release();
}

void Ctl_Soundfont_base::Init(bool loaded) {
  Ctl_SelfDrawing::Init(loaded);
  if (loaded) OnValueChanged(false);
}

void Ctl_Soundfont_base::OnValueChanged(bool toHost) {
  CControl::OnValueChanged(toHost);
  std::string file, channels;
  tw::SplitSoundFontValue(GetValueText(-1).str(), file, channels);
  if (file.empty()) return;
  LoadSoundFont(file);
  ApplyChannelText(channels);
}

void Ctl_Soundfont_base::LoadSoundFont(const std::string& name) {
  if (name == m_loadedName) return;
  m_loadedName.clear();
  m_channelText.assign(1, 'x');
  // The file the twins may still play is freed once they let go of it,
  // on the GUI thread.
  if (m_sf) {
    m_retired.Retire(m_sf);
    RequestIdle();
  }
  m_sf = nullptr;
  auto* sf = new SoundFontData;
  sf->AddRef();
  if (sf->LoadFile(name) != 0) {
    tw::DocumentServices(this).ShowMessage(GetName() + CString(": Can't load file: ") + CString(name));
    sf->Release();
  } else {
    m_sf = sf;
    m_loadedName = name;
    NotifyDspObjects(tw::kSoundFontFileLoaded, 0);
  }
  Repaint();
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
  if (!m_multi) m_sf->SetChannelBank(9, 128);
}

void Ctl_Soundfont_base::StoreChannelText() {
  std::string file, channels;
  tw::SplitSoundFontValue(GetValueText(-1).str(), file, channels);
  if (file.empty()) return;
  m_channelText = tw::FormatSoundFontChannels(m_cache);
  SetValueFromText(-1, CString(file + m_channelText));
}

void Ctl_Soundfont_base::UpdateBankPlug() {
  const int ch = m_channel.load();
  if (HasPlug("Bank")) SetPlugText("Bank", CString(std::to_string(m_cache[ch].bank)));
  StoreChannelText();
}

void Ctl_Soundfont_base::UpdatePatchPlug() {
  const int ch = m_channel.load();
  if (HasPlug("Patch")) SetPlugText("Patch", CString(std::to_string(m_cache[ch].patch)));
  StoreChannelText();
}

void Ctl_Soundfont_base::SyncFromSoundFont() {
  if (!m_sf) return;
  const int ch = m_channel.load();
  const SoundFontData::Channel now = m_sf->GetChannel(ch);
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
  m_menuKind = bank ? 1 : 2;
  OnCommand(id);
}

void Ctl_Soundfont_base::OnCommand(int32_t id) {
  if (id == tw::kSoundFontUnload) {
    SetValueFromText(-1, CString());
    if (m_sf) {
      m_retired.Retire(m_sf);
      RequestIdle();
    }
    m_sf = nullptr;
    m_loadedName.clear();
    Repaint();
    UpdateBankPlug();
    UpdatePatchPlug();
    return;
  }
  if (id < tw::kSoundFontChoiceFirst || id >= tw::kSoundFontChoiceFirst + tw::kSoundFontChoiceCount) {
    CUG::OnCommand(id);
    return;
  }
  const int n = id - tw::kSoundFontChoiceFirst;
  const int ch = m_channel.load();
  switch (m_menuKind) {
    case 0:
      if (n < SoundFontData::kChannels) m_channel.store(n);
      Repaint();
      return;
    case 1:
      m_cache[ch].bank = static_cast<uint8_t>(n);
      if (!GetDspObject() && m_sf) m_sf->SetChannelBank(ch, n);
      UpdateBankPlug();
      break;
    case 2:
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

bool Ctl_Soundfont_base::OnIdle() {
  m_retired.Collect();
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
    SetShapeText(GetDefaultShape());
    if (GetShapeText().IsEmpty()) return;  // no "shape" plug
    m_points.Apply(GetShapeText().str());
    Repaint();
    return;
  }
  m_points.Apply(text.str());
  Repaint();
}

void Ctl_WaveShape::OnFeatureChanged(generic_feature* value) {
  CPlug2* p = FindPlugByName(CString("shape"));
  if (p && value && (value == p->GetValueObject() || value == p->GetOwnedValueObject())) {
    ApplyShape();
    return;
  }
  CUG::OnFeatureChanged(value);
}

namespace tw {
void RegisterSelfDrawingAudioDocuments() {
  RegisterSelfDrawingClasses();
  for (const CRuntimeClass* cls : {RUNTIME_CLASS(Ctl_Env_Edit), RUNTIME_CLASS(Ctl_Soundfont_base),
                                   RUNTIME_CLASS(Cosc_sf), RUNTIME_CLASS(Ctl_SamplePlay2),
                                   RUNTIME_CLASS(Ctl_WaveShape), RUNTIME_CLASS(Ctl_WaveShape2)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories("Multistage Env", &MakeDocument<Ctl_Env_Edit>, nullptr);
  registry.BindFactories("Soundfont Oscillator", &MakeDocument<Cosc_sf>, nullptr);
  registry.BindFactories("Soundfont Player", &MakeDocument<Ctl_SamplePlay2>, nullptr);
  registry.BindFactories("WaveShaper", &MakeDocument<Ctl_WaveShape>, nullptr);
  registry.BindFactories("WaveShaper2", &MakeDocument<Ctl_WaveShape2>, nullptr);
}
}  // namespace tw
