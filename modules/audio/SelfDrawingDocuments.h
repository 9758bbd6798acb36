// Document classes of the self-drawing audio modules: "Multistage Env"
// (Ctl_Env_Edit), "Soundfont Oscillator" (Cosc_sf), "Soundfont Player"
// (Ctl_SamplePlay2), "WaveShaper" (Ctl_WaveShape) and "WaveShaper2"
// (Ctl_WaveShape2). Their DSP twins find what they need of them (segment
// tables, the SoundFont file and channel records) through the link each
// DSP object reads its document by. GUI thread, except where noted.
#pragma once

#include <atomic>
#include <string>

#include "modules/audio/EnvelopeShape.h"
#include "modules/audio/SoundFontChannels.h"
#include "modules/audio/WaveShapeEditor.h"
#include "project/CUG_ui.h"
#include "project/OwnerDrawnServices.h"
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
  void GetSize(int& w, int& h) override {
    w = 100;
    h = 50;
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

// The "shape" pin's value lives in the module's own text variable (handed
// to the pin however the pin was made, new or read from a project), so the
// formula line and the drag both edit the one text the module follows.
class Ctl_WaveShape : public Ctl_SelfDrawing2 {
  DECLARE_SERIAL(Ctl_WaveShape)

public:
  explicit Ctl_WaveShape(Module_Info* type = nullptr) : Ctl_SelfDrawing2(type) { tw::BindPinMembers(*this); }
  ~Ctl_WaveShape() override { tw::ReleaseBoundPlugs(*this); }
  void BindUiVariable(int32_t pinIndex, void* binder) override;
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  void OnFeatureChanged(generic_feature* value) override;
  CVisualOb* CreateVisualObject(int32_t kind) override;
  virtual CString GetDefaultShape() { return CString(tw::WaveShapePoints::kIdentityText); }

  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnLButtonUp(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnMouseMove(CVisualOb* area, unsigned flags, int x, int y) override;
  void OnPaint(CVisualOb* area, CDC& dc) override;

  CString GetShapeText();
  void SetShapeText(const CString& text);
  void ApplyShape();
  tw::WaveShapePoints& Points() { return m_points; }

private:
  tw::WaveShapePoints m_points;
  ui_var_text m_shape{this};
};

class Ctl_WaveShape2 : public Ctl_WaveShape {
  DECLARE_SERIAL(Ctl_WaveShape2)

public:
  explicit Ctl_WaveShape2(Module_Info* type = nullptr) : Ctl_WaveShape(type) {}
  CString GetDefaultShape() override { return CString("5 * sin(x/PI)"); }
  // The drawing area, then the formula as a text line that edits it.
  void PopulateVisualObject(CVisualOb* frame) override;
  // The formula's curve has no points to drag: a press only selects, so a
  // click never turns the formula into a point text.
  void OnLButtonDown(CVisualOb* area, unsigned flags, int x, int y) override;
};

namespace tw {
// Class records and module-type bindings of the classes above.
void RegisterSelfDrawingAudioDocuments();
}  // namespace tw
