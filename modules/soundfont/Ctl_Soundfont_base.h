// Ctl_Soundfont_base, Cosc_sf, Ctl_SamplePlay2: the documents of
// "Soundfont Oscillator" and "Soundfont Player", which load a SoundFont
// file and choose bank and patch per channel in their own area. Their DSP
// twins find the file and the channel records through the link each DSP
// object reads its document by. GUI thread, except where noted.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "modules/soundfont/SoundFontChannels.h"
#include "project/ui/OwnerDrawnServices.h"
#include "project/app/doc/Ctl_SelfDrawing.h"

class Ctl_Soundfont_base : public Ctl_SelfDrawing {
  DECLARE_SERIAL(Ctl_Soundfont_base)

public:
  explicit Ctl_Soundfont_base(Module_Info* type = nullptr, bool multiChannel = false);
  ~Ctl_Soundfont_base() override;

  virtual bool HasChannelChoice() { return false; }
  virtual void SyncFromSoundFont();

  void Init(bool loaded) override;
  void OnValueChanged(bool toHost) override;
  void SendPlugValueToDsp(CPlug2* plug) override;
  // "Bank" lists the loaded file's banks, "Patch" the presets of the
  // current channel's bank ("<none>" without a file).
  CString ExpandPlugEnumList(CPlug2* plug, const CString& text) override;
  // "Unload Soundfont" while a file is loaded.
  void AddContextMenuItems(platform::ui::Menu* menu, int32_t x, int32_t y) override;
  void OnCommand(int32_t id) override;
  bool OnIdle() override;
  void Refresh() override;
  std::unique_ptr<CugDspDocument> MakeDspLink(TwAudioMaster* master) override;
  void GetSize(int& w, int& h) override {
    w = 100;
    h = 56;
  }
  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnPaint(CVisualOb* area, CDC& dc) override;
  // The pop-up menu under a point of the area: 0 channel, 1 bank, 2 patch,
  // -1 none; y0 is the top of its arrow.
  int MenuAt(int x, int y, int& y0) const;
  // The items of a pop-up menu kind.
  std::vector<tw::OwnerDrawnMenuItem> MenuItems(int kind) const;
  int SampleStatus() const { return m_sampleStatus; }
  bool IsMultiChannel() const { return m_multi; }

  // The plug lists of "Bank" (bank true) and "Patch".
  std::string PlugList(bool bank) const;
  SoundFontData* GetSoundFont() const { return m_sf; }
  const std::string& LoadedFileName() const { return m_loadedName; }
  // Any thread (the DSP twins read them when told).
  int SelectedChannel() const { return m_channel.load(); }
  SoundFontData::Channel CachedChannel(int channel) const { return m_cache[channel & 15]; }
  void SetMenuKind(int kind) { m_menuKind = kind; }
  size_t RetiredFiles() const { return m_retired.Size(); }

protected:
  void LoadSoundFont(const std::string& name);
  void ApplyChannelText(const std::string& text);
  void StoreChannelText();
  // The current channel's bank or patch becomes the pin's value and
  // reaches the list controls wired to it; a new bank also makes the
  // controls on "Patch" read its list again.
  void UpdateBankPlug();
  void UpdatePatchPlug();
  // The file changed: controls wired to "Bank" read the bank list again.
  void BankListChanged();
  // Writes the cached records of the channels this module plays into the
  // shared file: directly while no DSP twin plays it, else through the
  // twin, which copies them on the audio thread.
  void PublishChannels();

  SoundFontData* m_sf = nullptr;
  int m_sampleStatus = 0;
  int m_menuKind = 0;
  std::string m_loadedName;
  std::string m_channelText;
  tw::SoundFontChannels m_cache;
  bool m_multi = false;
  std::atomic<int> m_channel{0};
  tw::SoundFontRetireList m_retired;
};

class Cosc_sf : public Ctl_Soundfont_base {
  DECLARE_SERIAL(Cosc_sf)

public:
  explicit Cosc_sf(Module_Info* type = nullptr) : Ctl_Soundfont_base(type, false) {}
};

class Ctl_SamplePlay2 : public Ctl_Soundfont_base {
  DECLARE_SERIAL(Ctl_SamplePlay2)

public:
  explicit Ctl_SamplePlay2(Module_Info* type = nullptr) : Ctl_Soundfont_base(type, true) {}
  bool HasChannelChoice() override { return true; }
};
