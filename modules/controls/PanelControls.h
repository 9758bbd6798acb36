// The document classes of the basic panel controls (all CControl but the
// patch selector); each fills its panel frame with its widgets
// (ControlObjects.h):
//
//   Ctl_Slider      "Slider": volts per patch. The "Appearance" plug picks
//                   the widget; the button appearances (4, 5, 6, 8, 9) read
//                   the stored value snapped to Lo or Hi (a tie goes to Hi).
//                   The normalised position maps 0..1 onto "Lo Value".."Hi
//                   Value" (either way round); with Lo equal to Hi it is 0.
//                   Wiring the output adopts the pin's range (third number
//                   as Hi, fourth as Lo, "%.3f").
//   Ctl_Combo       "List Entry": a choice per patch out of the enum list of
//                   its "Choice" plug ("<none>" without one). The host may
//                   set it but is not offered it for automation, so a choice
//                   made on the panel is not reported as an automation event.
//                   When the list behind "Choice" changes (query 27), a
//                   presentation with a widget per entry or a stepper is
//                   rebuilt and a drop-down list reloads its entries; query
//                   47 takes the sending pin's value as the choice.
//   Ctl_Text        "Text Entry": a text per patch.
//   Ctl_PushButton  "Button": the retired button; values only.
//   Ctl_PatchSel    "Patch Select" (a CUG): hands the container's program to
//                   its DSP module (program field, notification 5) and
//                   selects the program the DSP module received.
//
// The slider's "Appearance", "Lo Value" and "Hi Value" are cached in atomics
// whenever those plugs change, so the DSP twin's reads of the snapped value
// (audio thread) never touch the plug texts.
//
// Threads: GUI thread, except the IControlValues reads (audio thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "project/app/doc/CControl.h"

class Ctl_Slider : public CControl {
  DECLARE_SERIAL(Ctl_Slider)

public:
  explicit Ctl_Slider(Module_Info* type = nullptr);

  double GetDoubleValue(int32_t slot) override;
  double ReadDoubleValue(int slot, uint64_t* ticket = nullptr) override;
  bool KeepsHostPositions() override { return GetDataType() == VT_DOUBLE; }
  float PositionOfBits(uint64_t bits) override;
  bool BitsForPosition(float x, uint64_t& bits) override;
  void AdoptPinRange(tw::PinRange range) override;
  void SendPlugValueToDsp(CPlug2* plug) override;
  void Init(bool loaded) override;
  bool WantsHiddenMidi() override { return true; }
  bool IsAutomatable() override { return true; }
  void PopulateVisualObject(CVisualOb* frame) override;
  float GetNormalized() override;
  void SetNormalized(float x) override;
  CString NormalizedToText(float x) override;

  // The widget the appearance makes (-1: none); 0 without the plug.
  int32_t GetAppearance() const { return m_appearance.load(); }
  float GetLo() const { return m_lo.load(); }
  float GetHi() const { return m_hi.load(); }
  static bool IsButtonAppearance(int32_t a) { return a == 4 || a == 5 || a == 6 || a == 8 || a == 9; }
  // v snapped to lo or hi for a button appearance, else v.
  static double Snap(double v, int32_t appearance, float lo, float hi);

private:
  void CacheRange();
  std::atomic<int32_t> m_appearance{1};
  std::atomic<float> m_lo{0.0f};
  std::atomic<float> m_hi{10.0f};
};

class Ctl_Combo : public CControl {
  DECLARE_SERIAL(Ctl_Combo)

public:
  explicit Ctl_Combo(Module_Info* type = nullptr);
  CString GetEnumList() override;
  bool KeepsHostPositions() override { return true; }
  ug_base* CreateDspObject() override;
  int32_t RoutePlugQuery(CPlug2* plug, CPlug2* sender, int32_t code) override;
  bool WantsHiddenMidi() override { return true; }
  void PopulateVisualObject(CVisualOb* frame) override;
};

class Ctl_Text : public CControl {
  DECLARE_SERIAL(Ctl_Text)

public:
  explicit Ctl_Text(Module_Info* type = nullptr);
  void AdoptFileExtension(const CString& extension) override;
  CString GetEnumList() override;
  int32_t GetMaxValue() override;
  CString GetFileExtension() override;
  bool IsFilename() override;
  void PopulateVisualObject(CVisualOb* frame) override;

private:
  CString m_extension{"xxx"};
};

class Ctl_PushButton : public CControl {
  DECLARE_SERIAL(Ctl_PushButton)

public:
  explicit Ctl_PushButton(Module_Info* type = nullptr);
  void PopulateVisualObject(CVisualOb* frame) override;
};

class Ctl_PatchSel : public CUG {
  DECLARE_SERIAL(Ctl_PatchSel)

public:
  explicit Ctl_PatchSel(Module_Info* type = nullptr) : CUG(type) {}
  ~Ctl_PatchSel() override;
  void Serialize(CArchive& ar) override;
  ug_base* CreateDspObject() override;
  void SelectProgram(int32_t program) override;
  void Refresh() override;
  tw::TimedCell* GetProgramCell() override;
  CControl* GetLegacyControl() const { return m_legacy; }

private:
  CControl* m_legacy = nullptr;
};
