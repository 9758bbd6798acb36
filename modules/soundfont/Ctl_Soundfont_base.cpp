/*
 * Keeps three things in step for a SoundFont module: its text value, the channel records in
 * m_cache and those in the loaded file. A new value enters through OnValueChanged, which loads the
 * file before applying the channel text. Choices from the pop-up menus and the Bank and Patch pins
 * end in OnCommand, which updates the cache first, then pins and value text. With a DSP object
 * present, changes are announced by NotifyDspObjects and fetched through SoundFontLink; without
 * one they are written straight into the file. Replaced files wait in m_retired for OnIdle.
 */
#include "modules/soundfont/Ctl_Soundfont_base.h"

#include <cstdio>

#include "modules/soundfont/SoundFontDocument.h"
#include "modules/soundfont/ug_osc_sf.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/Text.h"
#include "platform/ui/Menu.h"
#include "project/CPlug2.h"

IMPLEMENT_SERIAL(Ctl_Soundfont_base, Ctl_SelfDrawing, 1)
IMPLEMENT_SERIAL(Cosc_sf, Ctl_Soundfont_base, 1)
IMPLEMENT_SERIAL(Ctl_SamplePlay2, Ctl_Soundfont_base, 1)

namespace {

// Gives a DSP object its view of the document. Nothing is stored here but the pointer, so each
// call answers with the document's state at that moment; the document has to be up to date before
// a notification goes out.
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

Ctl_Soundfont_base::Ctl_Soundfont_base(Module_Info* type, bool multiChannel)
    : Ctl_SelfDrawing(type), m_multi(multiChannel) {
  for (auto& c : m_cache) c = SoundFontData::Channel{0, 0, 0};
  if (m_multi) SetSlotCount(1);
  SetValueType(VT_TEXT);
}

// Gives back the reference to the current file only; files still in m_retired are released by that
// list's own destructor.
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
  // An empty file name leaves the loaded file alone; unloading is done in OnCommand.
  if (file.empty()) return;
  LoadSoundFont(file);
  ApplyChannelText(channels);
}

void Ctl_Soundfont_base::LoadSoundFont(const std::string& name) {
  if (name == m_loadedName) return;
  // Forgetting the name first means a failed load is tried again when the same name comes back,
  // while a loaded name returns early above.
  m_loadedName.clear();
  // No real channel text equals "x" (it is empty or starts with a comma), so the ApplyChannelText
  // that follows a load can't be skipped as unchanged.
  m_channelText.assign(1, 'x');
  // The file the twins may still play is freed once they let go of it,
  // on the GUI thread.
  if (m_sf) {
    // The document's reference passes to the list, so no Release belongs here.
    m_retired.Retire(m_sf);
    RequestIdle();
  }
  m_sf = nullptr;
  auto* sf = new SoundFontData;
  // The document's own reference, given back below on failure, otherwise by the destructor or the
  // retire list.
  sf->AddRef();
  if (sf->LoadFile(name) != 0) {
    tw::DocumentServices(this).ShowMessage(GetName() + CString(": Can't load file: ") + CString(name));
    sf->Release();
  } else {
    // A damaged file plays what could be read; one message says what was damaged and what was left out.
    if (!sf->LoadNotes().empty()) {
      std::string notes;
      for (const std::string& note : sf->LoadNotes()) notes += " " + note;
      tw::DocumentServices(this).ShowMessage(GetName() + CString(": ") + CString(name) + CString(":") + CString(notes));
    }
    // Set before the notification, because the twins answer it by asking the link for this
    // pointer.
    m_sf = sf;
    m_loadedName = name;
    NotifyDspObjects(tw::kSoundFontFileLoaded, 0);
  }
  Repaint();
  BankListChanged();
}

void Ctl_Soundfont_base::ApplyChannelText(const std::string& text) {
  // Also ends the loop through the value: StoreChannelText writes the text it has just put in
  // m_channelText, and when that comes back through OnValueChanged it compares equal here.
  if (!m_sf || text == m_channelText) return;
  m_channelText = text;
  // A value with a file name alone has an empty channel text, which fails to parse and so gets the
  // defaults.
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
  // A single-channel module writes only record 0, plus the percussion bank for channel 10 below.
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
  // Remembered before the value is set, so that the resulting change is recognised as the
  // document's own. The file part is taken from the current value, and without one nothing is
  // stored.
  m_channelText = tw::FormatSoundFontChannels(m_cache);
  SetValueFromText(-1, CString(file + m_channelText));
}

void Ctl_Soundfont_base::UpdateBankPlug() {
  const int ch = m_channel.load();
  if (CPlug2* bank = FindPlugByName(CString("Bank"))) {
    bank->SetValueText(CString(std::to_string(m_cache[ch].bank)));
    bank->Query(bank, tw::PQ_TAKE_VALUE);
  }
  // The patch list depends on the bank, so controls on "Patch" must read it again even if the
  // patch number stays the same.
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

CString Ctl_Soundfont_base::ExpandPlugEnumList(CPlug2* plug, const CString& text) {
  const CString name = plug ? plug->GetName() : CString();
  if (name == CString("Bank") || name == CString("Patch")) return CString(PlugList(name == CString("Bank")));
  return Ctl_SelfDrawing::ExpandPlugEnumList(plug, text);
}

void Ctl_Soundfont_base::AddContextMenuItems(platform::ui::Menu* menu, int32_t x, int32_t y) {
  Ctl_SelfDrawing::AddContextMenuItems(menu, x, y);
  if (menu && m_sf) menu->AppendMenu(0, tw::kSoundFontUnload, "Unload Soundfont");
}

// Takes over bank and patch from the file's records, where the DSP side may have changed them. The
// on flag is not copied.
void Ctl_Soundfont_base::SyncFromSoundFont() {
  if (!m_sf) return;
  const int ch = m_channel.load();
  const SoundFontData::Channel now = m_sf->GetChannel(ch);
  // Compared before the loop, which overwrites the cached values; afterwards no difference would
  // be left to see.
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
  if (auto* osc = dynamic_cast<ug_osc_sf*>(GetDspObject())) m_sampleStatus = osc->RomFlag();
  Repaint();
  SyncFromSoundFont();
}

void Ctl_Soundfont_base::SendPlugValueToDsp(CPlug2* plug) {
  CControl::SendPlugValueToDsp(plug);
  if (!plug) return;
  const CString name = plug->GetName();
  const bool bank = name == CString("Bank");
  // Only these two pins act as choices; the others are done once the base class has sent them on.
  if (!bank && name != CString("Patch")) return;
  // Only a bank or patch number may become a command id.
  const int id = tw::SoundFontChoiceCommand(bank, platform::TextToDouble(plug->GetValueText().str()));
  if (!id) return;
  // Bank 5 and patch 5 give the same command id; the kind set here tells OnCommand which one is
  // meant.
  m_menuKind = bank ? 1 : 2;
  OnCommand(id);
}

void Ctl_Soundfont_base::OnCommand(int32_t id) {
  if (id == tw::kSoundFontUnload) {
    // Emptying the value doesn't unload by itself, as OnValueChanged returns on an empty file
    // name; the steps below do it.
    SetValueFromText(-1, CString());
    if (m_sf) {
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
  // Channel, bank and patch share one id range, so n means whatever m_menuKind says: id
  // kSoundFontChoiceFirst + 5 is channel 6, bank 5 or patch 5.
  const int n = id - tw::kSoundFontChoiceFirst;
  const int ch = m_channel.load();
  switch (m_menuKind) {
    case 0:
      if (n < SoundFontData::kChannels) m_channel.store(n);
      Repaint();
      return;
    case 1:
      m_cache[ch].bank = static_cast<uint8_t>(n);
      // Written directly only while no DSP object exists; otherwise the notification at the end
      // makes the twin fetch the cached record.
      if (!GetDspObject() && m_sf) m_sf->SetChannelBank(ch, n);
      UpdateBankPlug();
      break;
    case 2:
      // The id range is shared with banks, so it can carry numbers that are no patch.
      if (n > 127) return;
      m_cache[ch].patch = static_cast<int8_t>(n);
      if (!GetDspObject() && m_sf) m_sf->SetChannelPatch(ch, n);
      UpdatePatchPlug();
      break;
    default: return;
  }
  if (GetDspObject())
    NotifyDspObjects(tw::kSoundFontChannelsChosen, 0);
  else
    Repaint();
}

void Ctl_Soundfont_base::OnLButtonDown(CVisualOb* area, unsigned, int, int) {
  if (tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this)) ui->SetSelected(area);
}

void Ctl_Soundfont_base::OnPaint(CVisualOb* area, CDC& dc) { tw::PaintOwnerDrawn(this, area, dc); }

// Arrow tops are 12 apart: 3, 15 and 27 for kinds 0, 1 and 2, while a single-channel module starts
// at 15 with kind 1. The point (95, 16) misses the first arrow (y 2 to 8) and hits the second (14
// to 20), giving kind 1 and y0 15. After -1, y0 is no arrow's top.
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
  // Bank and patch menus come from the file and are empty without one; the channel menu above
  // doesn't need it.
  if (!m_sf) return items;
  if (kind == 1) {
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
    // Shown counting from 1, while the id carries the number from 0: patch 0 appears as "  1 - "
    // and its name.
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
    // Flips the flag the file holds now, not the cached one, since SyncFromSoundFont leaves cached
    // flags alone.
    m_cache[ch].flag = m_sf->GetChannel(ch).flag ? 0 : 1;
    if (GetDspObject())
      NotifyDspObjects(tw::kSoundFontChannelsChosen, 0);
    else
      m_sf->SetChannelFlag(ch, m_cache[ch].flag != 0);
    StoreChannelText();
    Repaint();
    return;
  }
  int y0 = 0;
  const int kind = MenuAt(x, y, y0);
  tw::IOwnerDrawnServices* ui = tw::OwnerDrawnServicesOf(this);
  if (kind < 0 || !ui) return;
  // The document outlives the editor's windows; the answer comes only while
  // the area's window is there.
  ui->OpenMenu(area, MenuItems(kind), 96, y0, [this, kind](int id) {
    // Set when the answer comes, not when the menu opens, because a Bank or Patch pin may have
    // changed the kind in between.
    m_menuKind = kind;
    OnCommand(id);
  });
}

// True while a retired file is still held elsewhere, so that collecting can go on.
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
