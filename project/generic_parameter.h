// generic_parameter: anything with a user-visible value (module pins, panel
// controls, patch parameters), seen through one interface by the editor's
// property and automation views, the host-parameter layer and the patch
// search.
//
// The value lives in the implementing class; the base reaches it through
// the virtual operations, mostly as text, and maps it to a normalised 0..1
// position and to display texts by data type:
//   0 enum-list choice: positions follow the entries of the enum list
//     (SetNormalized picks entry floor((count - 0.00001) * x), while
//     NormalizedToText names entry min(trunc(count * x), count - 1));
//   3 double: volts, 10 V = 1.0;
//   4 bool: "1" is on; above 0.5 sets it.
// Other types have no normalised form.
//
// Every parameter is a Notifier: NC_VALUE_CHANGED (data 0: the host may be
// told; 1: not), NC_LIST_CHANGED and NC_ENABLED_CHANGED. Its destructor
// sends NC_DESTROYED once.
//
// gp_array holds n candidate values of one parameter for the patch search.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Notifier.h"
#include "engine/graph/ValueNews.h"
#include "engine/graph/WriteTimeline.h"
#include "platform/classlib/CString.h"

class gp_array;

class generic_parameter : public Notifier {
public:
  generic_parameter() = default;
  ~generic_parameter() override;

  virtual bool IsAutomatable() { return false; }
  virtual bool IsExcludedFromAutomation() { return false; }
  virtual int32_t GetMidiControllerId() { return -1; }
  virtual int32_t GetMidiNrpn() { return -1; }
  virtual void SetMidiControllerId(int32_t) {}
  virtual void SetMidiNrpn(int32_t) {}
  virtual float GetNormalized();
  // The slot where the engine puts the values it takes itself (MIDI), for
  // the host to read before the document tells of them; null when the
  // engine gives this parameter none.
  virtual const tw::ValueNews* GetValueNews() { return nullptr; }
  // --- the write timeline (tw::TimedCell), for parameters that keep it ---
  // The position 0..1 the host reads now, as the newest write left it (a
  // host value waiting in pending counted when it is newer); false for a
  // parameter that keeps no timeline. Any thread, no lock.
  virtual bool PositionNow(const tw::PendingHostWrite* pending, float& position) {
    (void)pending, (void)position;
    return false;
  }
  // The value slot a host value set now lands in. Any thread.
  virtual int32_t SlotNow() { return 0; }
  // Writes a host value set off the GUI thread into its slot, unless a
  // newer write is there; tells the listeners and the DSP twin when it
  // changed what is in use. GUI thread or the document lock.
  virtual void TakeHostWrite(const tw::PendingHostWrite::Value& w) { SetNormalized(w.position); }
  // The host sets position x: as SetNormalized, with x kept as what the
  // host reads back where the parameter keeps a timeline.
  virtual void SetFromHost(float x) { SetNormalized(x); }
  virtual void SetNormalized(float x);
  virtual CString GetUnits() = 0;
  virtual void Randomize(gp_array& array);
  virtual gp_array* CreateGpArray(int32_t n);
  virtual bool HasPatchMemory() = 0;
  virtual bool IsRenamable() = 0;
  virtual bool IsEditable() = 0;
  virtual CString GetValueAsText() = 0;
  // The text a tooltip shows for the parameter; none by default.
  virtual CString GetHelpText() { return CString(); }
  virtual CString NormalizedToText(float x);
  virtual CString GetDisplayText();
  virtual void SetValueFromText(const CString& text) = 0;
  virtual CString GetName() = 0;
  virtual void SetName(const CString& name) = 0;
  virtual int32_t GetDataType() = 0;
  virtual CString GetEnumList() = 0;
  virtual int32_t GetMinValue();
  virtual int32_t GetMaxValue();
  virtual CString GetDefault() = 0;
  virtual CString GetFileExtension() = 0;
  virtual bool IsFilename() = 0;
  virtual int32_t GetParameterId() { return 0; }
  // The message handle under which the running engine's DSP object takes
  // this parameter's host values set off the GUI thread
  // (TwAudioMaster::ApplyHostValue); 0 when none does.
  virtual int32_t GetAutomationHandle() { return 0; }

  void NotifyValueChanged() { Notify(NC_VALUE_CHANGED, 0); }
  void NotifyValueChangedQuiet() { Notify(NC_VALUE_CHANGED, 1); }
  void NotifyListChanged() { Notify(NC_LIST_CHANGED, 0); }
  void NotifyEnabledChanged() { Notify(NC_ENABLED_CHANGED, 0); }
};

class gp_array {
public:
  gp_array(generic_parameter* owner, int32_t n, int32_t datatype);
  virtual ~gp_array();
  gp_array(const gp_array&) = delete;
  gp_array& operator=(const gp_array&) = delete;

  void Randomize() { m_owner->Randomize(*this); }
  // Stores value[index] of a type-3 array (other types and indexes outside
  // the array are ignored).
  void SetDouble(int32_t index, double v);
  void Breed(int32_t index, int32_t a, int32_t b);
  void Apply(int32_t index);

  int32_t GetCount() const { return m_count; }
  int32_t GetDataType() const { return m_datatype; }
  bool HasStorage() const { return m_values != nullptr; }
  double GetDouble(int32_t index) const;
  int16_t GetShort(int32_t index) const;
  void SetShort(int32_t index, int16_t v);

private:
  bool InRange(int32_t i) const { return i >= 0 && i < m_count; }

  int32_t m_count;
  int32_t m_datatype;
  void* m_values = nullptr;
  generic_parameter* m_owner;
};
