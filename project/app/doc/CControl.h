// CControl: the document side of a panel control (slider, list, button,
// text, LED, meter...). It is a module (CUG) and a parameter whose value is
// kept once per patch (program) in a store of one value type:
//   0 int32 (list choices, integers), 1 text, 3 double.
// It owns the control's panel rectangle and hint text, reads its values
// from the project stream, turns a value change into listener
// notifications (the host parameter layer reports those to the host) and
// into a notification to its DSP twin (a ug_control), and takes back values
// the DSP side changed (MIDI controller automation).
//
// Slots: the store has GetSlotCount slots (128 unless a derived control sets
// another count before SetValueType). Only slot 0 is in use when the module
// has no "Ignore Program Change" plug or that plug reads "1". A negative
// slot means the current slot (the enclosing container's program when more
// than one slot is in use, else 0). Reads of a slot outside the store read
// slot 0.
//
// Stream (read only; v = file version): the CUG part; v > 18: (v > 83:
// int32 parameter id), int32 count n, then n int32 (type 0), a string array
// (type 1) or n doubles (type 3); only the first slot-count values are kept;
// the panel rectangle (four int32); v > 60: the hint text. A project that
// stored one value for a control with more slots shows it in every slot.
//
// DSP side: the twin reads the store on the audio thread through
// tw::IControlValues, and writes into it the values it takes itself (MIDI
// controllers, host values it applied), exactly and in the slot of the
// program it played, the moment it takes them; a refresh then only tells
// the listeners. A numeric slot is the newest write to it (tw::TimedCell:
// the document's half and the engine's, each with its ticket and its
// position 0..1 for the host), so a later write wins whichever thread
// applies it first; each text slot holds an immutable string that the GUI
// thread swaps in atomically and frees itself once no audio-thread read is
// under way. The current slot is the program in force in the timeline
// (the patch memory's program cell), read on any thread.
//
// Visual objects: a control class that shows widgets in its panel frame
// adds them in its own PopulateVisualObject (the panel-control family
// does); a plain control shows only its module frame.
//
// Threads: GUI thread, except the IControlValues reads (audio thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/graph/DocumentLink.h"
#include "engine/graph/WriteTimeline.h"
#include "project/CUG.h"
#include "project/generic_parameter.h"

class CVisualOb;

namespace tw {
// The four numbers of a pin's range text ("100, 0, 10, 0" by default).
struct PinRange {
  double a = 100.0, b = 0.0, c = 10.0, d = 0.0;
};
}  // namespace tw

class CControl : public CUG, public generic_parameter, public tw::IControlValues {
  DECLARE_SERIAL(CControl)

public:
  enum : int32_t { VT_INT = 0, VT_TEXT = 1, VT_DOUBLE = 3 };
  static constexpr int32_t kDefaultSlots = 128;
  // The current slot as some older callers write it.
  static constexpr int32_t kLegacyCurrentSlot = -999;

  explicit CControl(Module_Info* type = nullptr);
  ~CControl() override;

  // --- slots CControl adds ------------------------------------------------
  virtual void RefreshStepDisplay() {}
  virtual void OnValueChanged(bool toHost);
  virtual void SetIntValue(int32_t slot, int32_t v);
  // The host sets position x (0..1) of the current slot: the value it
  // maps to, with x kept as the position the host reads back.
  void SetFromHost(float x) override;
  virtual void SetValueFromText(int32_t slot, const CString& text);
  virtual double GetDoubleValue(int32_t slot);
  virtual CString GetValueText(int32_t slot);
  virtual void AdoptPinRange(tw::PinRange range) { (void)range; }
  virtual void AdoptFileExtension(const CString& extension) { (void)extension; }
  virtual void RefreshDisplay() { OnValueChanged(false); }
  virtual void SendValueToDsp();

  // --- value store ---------------------------------------------------------
  void SetValueType(int32_t type);
  int32_t GetValueType() const { return m_valueType; }
  int32_t GetSlotCount() const { return m_slotCount; }
  // Derived constructors (and readers of old streams) set it before
  // SetValueType.
  void SetSlotCount(int32_t n) { m_slotCount = n; }
  int32_t GetIntValue(int32_t slot);
  void SetDoubleValue(int32_t slot, double v);
  // Parses text into one slot without notification or modified mark.
  void StoreValueText(int32_t slot, const CString& text);
  void CopyPatchValue(int32_t from, int32_t first, int32_t last);
  void SetAllPatchesFromText(const CString& text);
  int32_t GetPatchCount();
  int32_t GetCurrentPatch();
  bool GetSingleValueFlag() const { return m_singleValue; }

  CString GetHint() { return m_hint; }
  void SetHint(const CString& hint) { m_hint = hint; }
  void SetParameterId(int32_t id) { m_parameterId = id; }
  // Tells the container's views to rebuild this control's panel object,
  // then refreshes the display.
  void RebuildPanelObject();

  // --- CUG / CDocOb ----------------------------------------------------------
  void Serialize(CArchive& ar) override;
  void Init(bool loaded) override;
  bool IsPanelControl() override { return true; }
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  void SetTitle(const CString& title) override;
  ug_base* CreateDspObject() override;
  void SendPlugValueToDsp(CPlug2* plug) override;
  void OnLineAdded(CPlug2* plug) override;
  void OnLineRemoved(CPlug2* plug) override;
  void SelectProgram(int32_t program) override;
  void Refresh() override { RefreshFromDsp(); }
  // The panel's control frame; while the panel has none, the module frame
  // (its title above the control's widgets).
  CVisualOb* CreateVisualObject(int32_t kind) override;
  void RefreshFromDsp();

  // --- generic_parameter -------------------------------------------------------
  int32_t GetMidiControllerId() override;
  int32_t GetMidiNrpn() override;
  void SetMidiControllerId(int32_t n) override;
  void SetMidiNrpn(int32_t n) override;
  bool HasPatchMemory() override { return GetPatchCount() > 1; }
  bool IsRenamable() override { return true; }
  bool IsEditable() override { return true; }
  CString GetValueAsText() override { return GetValueText(-1); }
  void SetValueFromText(const CString& text) override { SetValueFromText(-1, text); }
  CString GetName() override { return CUG::GetTitle(); }
  void SetName(const CString& name) override { SetTitle(name); }
  int32_t GetDataType() override { return m_valueType; }
  CString GetUnits() override { return CString(); }
  CString GetEnumList() override { return CString(); }
  CString GetDefault() override { return CString(); }
  CString GetFileExtension() override { return CString(); }
  bool IsFilename() override { return false; }
  int32_t GetParameterId() override { return m_parameterId; }
  // Host values go to this control's DSP module (ug_control).
  int32_t GetAutomationHandle() override { return GetMessageHandle(); }
  CString GetHelpText() override { return m_hint; }

  // --- tw::IControlValues (audio thread) ----------------------------------------
  double ReadDoubleValue(int slot, uint64_t* ticket = nullptr) override;
  int32_t ReadIntValue(int slot, uint64_t* ticket = nullptr) override;
  size_t ReadTextValue(int slot, char* out, size_t capacity) override;
  int ResolveSlot(int slot) override;
  bool TakeDoubleFromDsp(int slot, uint64_t ticket, double value, float position) override;
  bool TakeIntFromDsp(int slot, uint64_t ticket, int32_t value, float position) override;
  const tw::ValueNews* GetValueNews() override { return &m_news; }
  // The current slot's position as the host reads it, with a host value
  // set off the GUI thread counted when it is newer. Any thread.
  bool PositionNow(const tw::PendingHostWrite* pending, float& position) override;
  // The slot the current program selects now. Any thread.
  int32_t SlotNow() override { return ResolveSlot(-1); }
  // True for controls whose stored values map to host positions as
  // PositionOfBits says (a slider, a list): the host reads those from the
  // store. Others (readings) report what they show.
  virtual bool KeepsHostPositions() { return false; }
  // The document writes a host value set off the GUI thread into its slot,
  // unless a newer write is there (under the document lock).
  void TakeHostWrite(const tw::PendingHostWrite::Value& w) override;

  // Listeners of the module (rectangle, rebuild) as opposed to those of
  // the parameter.
  void NotifyModule(int32_t code, intptr_t data) { CUG::Notify(code, data); }

  // The text of a double value as controls show it: "%.3f" below 1 (every
  // negative value), "%.2f" below 100, else "%.1f", from single precision.
  static CString DoubleValueText(double v);

protected:
  // The slot a caller's slot resolves to for reads: negative is the
  // current slot; outside the store is slot 0.
  int32_t ReadSlot(int32_t slot);
  // The text of a plug found by name, or empty when the module has none.
  CString PlugText(const char* name);
  bool HasPlug(const char* name);
  void SetPlugText(const char* name, const CString& text);
  // Recomputes the cached current slot (GUI thread).
  void UpdateCurrentSlot();
  // The position 0..1 the host reads for a value of the store. GUI
  // thread.
  virtual float PositionOfBits(uint64_t bits);
  // The bits a host position x gives (false: the store has no mapping for
  // positions). GUI thread.
  virtual bool BitsForPosition(float x, uint64_t& bits);
  // Every stored value's position is computed again (the range is known,
  // or changed). GUI thread.
  void RefreshPositions();

private:
  // One text per slot, read on the audio thread while the GUI thread
  // replaces it.
  class TextSlots {
  public:
    ~TextSlots();
    void Resize(int32_t n);
    int32_t Size() const { return m_size; }
    // GUI thread.
    const std::string& Get(int32_t i) const;
    void Set(int32_t i, const std::string& text);
    // Audio thread.
    size_t Read(int32_t i, char* out, size_t capacity);

  private:
    void FreeRetired();
    std::unique_ptr<std::atomic<const std::string*>[]> m_slots;
    int32_t m_size = 0;
    std::vector<const std::string*> m_retired;
    std::atomic<int> m_readers{0};
  };

  // The document's write of bits into slot with ticket (0: a stored value)
  // and position; tells nobody.
  void WriteSlot(int32_t slot, uint64_t bits, uint64_t ticket, float position);
  void WriteSlot(int32_t slot, uint64_t bits, uint64_t ticket) { WriteSlot(slot, bits, ticket, PositionOfBits(bits)); }
  // Stores a new value of slot (a new ticket) and tells the listeners and
  // the DSP twin when the value of the current slot changed.
  void SetSlotBits(int32_t slot, uint64_t bits, float position);
  // The newest bits of a slot of a store of `type` (0 and ticket 0 for a
  // store of another type). Any thread.
  uint64_t ReadSlotBits(int slot, int32_t type, uint64_t* ticket);
  // Takes what the engine wrote into slot when no newer write is there.
  bool TakeEngineWrite(int slot, uint64_t ticket, uint64_t bits, float position);
  bool IsNumeric() const { return (m_valueType == VT_INT || m_valueType == VT_DOUBLE) && m_cells; }
  uint64_t BitsOf(double v) const {
    return m_valueType == VT_INT ? tw::IntBits(static_cast<int32_t>(v)) : tw::DoubleBits(v);
  }
  double NumberOf(uint64_t bits) const {
    return m_valueType == VT_INT ? static_cast<double>(tw::BitsInt(bits)) : tw::BitsDouble(bits);
  }

  int32_t m_slotCount = kDefaultSlots;
  CString m_hint;
  int32_t m_valueType = VT_DOUBLE;
  std::unique_ptr<tw::TimedCell[]> m_cells;  // int and double stores
  TextSlots m_texts;
  tw::Rect m_panelRect{0, 0, 10, 10};
  int32_t m_parameterId = 0;
  bool m_singleValue = false;
  std::atomic<int32_t> m_currentSlot{0};
  // The program cell of the patch memory that selects this control's slot
  // (null: the cached current slot), and whether the store has more than
  // one slot in use. Written on the GUI thread.
  std::atomic<const tw::TimedCell*> m_programCell{nullptr};
  std::atomic<bool> m_perPatch{false};
  tw::ValueNews m_news;  // counts the values the engine took (audio thread writes)
};
