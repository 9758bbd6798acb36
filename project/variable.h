// Value holders and the controls that bind to them.
//
// A value holder (variable<T,M>) keeps one typed value and its meta data
// (an enum list, a float range or a file extension) and a list of attached
// controls; a control (control_std<T,M>) is bound to at most one holder and
// is told when its value or its description changes. A relay is both: it
// binds to a target holder and lets further controls bind to itself. Events
// are value-less features that can be fired.
//
// Five value kinds exist: bool and int (no meta data), short with an enum
// list, float with a range, and text with a file extension. Values compare
// by value (text byte-wise, case matters), so setting the stored value
// notifies nobody.
//
// An unbound control is never null: it points at the shared null holder of
// its kind (variable_dummy), whose SetValue does nothing, so writes through
// an unbound control are lost and reads give the kind's zero. Binding goes
// through a run-time type check: a holder of another kind is refused and
// leaves the control on its null holder. A control that is bound again
// first leaves the holder it was bound to.
//
// A holder that goes away tells each attached control (OnFeatureGone), so
// controls never keep a pointer to a holder that is gone; a control that
// goes away leaves its holder.
//
// Nothing is reference-counted: the creator of a holder or control deletes
// it (the text/float converter deletes itself when its last control leaves).
//
// Threads: GUI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <list>

#include "base/Conversion.h"
#include "project/has_features.h"
#include "platform/classlib/CString.h"

class generic_feature {
public:
  generic_feature() = default;
  // Tells every attached control that the holder is gone.
  virtual ~generic_feature();
  generic_feature(const generic_feature&) = delete;
  generic_feature& operator=(const generic_feature&) = delete;

  // Removes every entry of c from the control list.
  virtual void DetachControl(generic_control* c);

  void AppendControl(generic_control* c) { m_controls.push_back(c); }
  int CountControls() const { return static_cast<int>(m_controls.size()); }

protected:
  std::list<generic_control*> m_controls;
};

namespace tw {
// Bounds how deeply value notifications nest. Modules on the GUI thread
// compute inside the notifications of their pins, so a loop of wires whose
// two directions are not exact inverses would recurse until the stack runs
// out; past kMaxDepth nested notifications a change is still stored but no
// longer told to anybody, which ends the walk.
class NotifyDepthScope {
public:
  static constexpr int kMaxDepth = 64;
  NotifyDepthScope() : m_allowed(s_depth < kMaxDepth) { ++s_depth; }
  ~NotifyDepthScope() { --s_depth; }
  NotifyDepthScope(const NotifyDepthScope&) = delete;
  NotifyDepthScope& operator=(const NotifyDepthScope&) = delete;
  bool Allowed() const { return m_allowed; }
  // Notifications cut since start-up (for tests and diagnostics).
  static int CutCount() { return s_cut; }
  static void CountCut() { ++s_cut; }

private:
  static inline thread_local int s_depth = 0;
  static inline thread_local int s_cut = 0;
  bool m_allowed;
};
}  // namespace tw

class generic_variable : public generic_feature {
public:
  // OnValueChanged on every attached control, in attach order (within the
  // nesting bound of tw::NotifyDepthScope).
  virtual void NotifyControls();
  // OnMetaDataChanged then OnValueChanged on every control, in attach order.
  virtual void NotifyMetaDataChanged();

protected:
  // The walk itself, unbounded: callers hold a NotifyDepthScope.
  void NotifyEachControl();
};

// --- meta data -----------------------------------------------------------------

class MetaData_none {
public:
  virtual ~MetaData_none() = default;
  virtual void OnMetaDataChanged() {}
};

class MetaData_enum {
public:
  virtual ~MetaData_enum() = default;
  virtual CString GetEnumList() const { return m_enumList; }
  // Stores a different text and reports the change; the same text does
  // nothing.
  virtual void SetEnumList(const CString& text) {
    if (text == m_enumList) return;
    m_enumList = text;
    OnMetaDataChanged();
  }
  virtual void OnMetaDataChanged() {}
  // The value of the entry at x of the list (0..1), 0 for an empty list.
  int32_t FromNormalized(float x) const { return NormalizedToEnumValue(GetEnumList(), x); }
  // The entry's index over the last index, 0 with fewer than 2 entries.
  float ToNormalized(int32_t v) const { return EnumValueToNormalized(GetEnumList(), v); }

protected:
  CString m_enumList;
};

class MetaData_float {
public:
  virtual ~MetaData_float() = default;
  virtual void OnMetaDataChanged() {}
  void SetRange(float upper, float lower) {
    m_upper = upper;
    m_lower = lower;
    OnMetaDataChanged();
  }
  float GetUpper() const { return m_upper; }
  float GetLower() const { return m_lower; }
  float FromNormalized(float x) const { return m_lower + (m_upper - m_lower) * x; }
  // Clamped to 0..1; an empty range (upper equal to lower) gives 0.
  float ToNormalized(float v) const {
    float span = m_upper - m_lower;
    if (span == 0.0f) return 0.0f;
    return std::clamp((v - m_lower) / span, 0.0f, 1.0f);
  }

protected:
  float m_upper = 10.0f;
  float m_lower = 0.0f;
};

class MetaData_filename {
public:
  virtual ~MetaData_filename() = default;
  virtual void OnMetaDataChanged() {}
  // Stores the text and reports the change, even when it is the same.
  void SetFileExtension(const CString& text) {
    m_extension = text;
    OnMetaDataChanged();
  }
  CString GetFileExtension() const { return m_extension; }

protected:
  CString m_extension;
};

// --- holders -------------------------------------------------------------------

template <class T, class M>
class variable_base : public generic_variable {
public:
  virtual void SetValue(const T& v) = 0;
  virtual void SetValueQuiet(const T& v) = 0;
  virtual T GetValue() = 0;
  virtual M* GetMetaData() = 0;
};

template <class T, class M>
class variable : public variable_base<T, M>, public M {
public:
  void SetValue(const T& v) override {
    if (v == m_value) return;
    m_value = v;
    this->NotifyControls();
  }
  void SetValueQuiet(const T& v) override { m_value = v; }
  T GetValue() override { return m_value; }
  M* GetMetaData() override { return this; }
  void OnMetaDataChanged() override { this->NotifyMetaDataChanged(); }

protected:
  T m_value{};
};

// A holder that belongs to a document object: after its controls it tells
// the owner (has_features::OnFeatureChanged).
template <class T, class M>
class variable_addin : public variable<T, M> {
public:
  explicit variable_addin(has_features* owner = nullptr) : m_owner(owner) {}
  void NotifyControls() override;
  has_features* GetOwner() const { return m_owner; }
  void SetOwner(has_features* owner) { m_owner = owner; }

private:
  has_features* m_owner;
};

// The null holder of a kind: writes through SetValue are lost.
template <class T, class M>
class variable_dummy : public variable<T, M> {
public:
  void SetValue(const T&) override {}
};

// --- controls ------------------------------------------------------------------

class generic_control {
public:
  generic_control() = default;
  virtual ~generic_control() = default;
  generic_control(const generic_control&) = delete;
  generic_control& operator=(const generic_control&) = delete;

  // Appends itself to the feature's control list.
  virtual bool Attach(generic_feature* feature);
  virtual void OnFeatureGone() {}
  virtual void OnValueChanged() {}
  virtual void OnMetaDataChanged() {}
  virtual generic_feature* GetFeature() { return nullptr; }
  virtual bool IsAttached() { return false; }

  // Leaves the bound holder (when there is one) and forgets it
  // (OnFeatureGone), so the control never reaches back into a holder that
  // may be freed before it.
  void Detach();
};

// The shared null holder of a kind, built on first use and kept to exit.
template <class T, class M>
variable_dummy<T, M>* NullHolder() {
  static variable_dummy<T, M>* holder = new variable_dummy<T, M>();  // never deleted: controls may outlive statics
  return holder;
}

template <class T, class M>
class control_std : public generic_control {
public:
  control_std() : m_var(NullHolder<T, M>()) {}
  ~control_std() override { Detach(); }

  // Binds a holder of exactly this kind (run-time check); any other leaves
  // the control on its null holder. A bound control leaves its old holder
  // first, so it is never listed by two holders.
  bool Attach(generic_feature* feature) override {
    if (IsAttached()) Detach();
    auto* v = dynamic_cast<variable_base<T, M>*>(feature);
    if (!v || static_cast<generic_feature*>(v) == static_cast<generic_feature*>(NullHolder<T, M>())) {
      m_var = NullHolder<T, M>();
      return false;
    }
    m_var = v;
    v->AppendControl(this);
    OnMetaDataChanged();
    OnValueChanged();
    return true;
  }
  void OnFeatureGone() override { m_var = NullHolder<T, M>(); }
  generic_feature* GetFeature() override { return m_var; }
  bool IsAttached() override { return m_var != NullHolder<T, M>(); }

  // The bound holder's value (the null holder's while unbound).
  T GetBoundValue() { return m_var->GetValue(); }
  void SetBoundValue(const T& v) { m_var->SetValue(v); }
  variable_base<T, M>* GetVariable() { return m_var; }

protected:
  variable_base<T, M>* m_var;
};

// A holder whose value is its target's.
template <class T, class M>
class control_relay : public variable_base<T, M>, public control_std<T, M> {
public:
  ~control_relay() override { this->Detach(); }
  void SetValue(const T& v) override { this->m_var->SetValue(v); }
  void SetValueQuiet(const T& v) override { this->m_var->SetValueQuiet(v); }
  T GetValue() override { return this->m_var->GetValue(); }
  M* GetMetaData() override { return this->m_var->GetMetaData(); }
  // The target changed: tell the relay's own controls.
  void OnValueChanged() override { this->NotifyControls(); }
  void OnMetaDataChanged() override {}
};

// A control that belongs to a document object and reports to it.
template <class T, class M>
class control_addin : public control_std<T, M> {
public:
  explicit control_addin(has_features* owner = nullptr) : m_owner(owner) {}
  void OnValueChanged() override;
  void OnMetaDataChanged() override;
  has_features* GetOwner() const { return m_owner; }

private:
  has_features* m_owner;
};

// Offers a float holder as text to its own controls. Deletes itself when
// its last control leaves.
class control_converter_text_float : public control_std<float, MetaData_float>,
                                     public variable_base<CString, MetaData_filename> {
public:
  control_converter_text_float() = default;
  CString GetValue() override;
  void SetValue(const CString& text) override;
  void SetValueQuiet(const CString&) override {}
  MetaData_filename* GetMetaData() override { return &m_meta; }
  void DetachControl(generic_control* c) override;
  void OnValueChanged() override { NotifyControls(); }
  // For a converter no control took: leaves its float holder and deletes
  // itself (with a control it stays; the last control to leave deletes it).
  void Retire();

private:
  ~control_converter_text_float() override = default;
  MetaData_filename m_meta;
};

// --- events --------------------------------------------------------------------

class generic_event : public generic_feature {
public:
  virtual void Fire() {}
};

// An event that runs one operation of an object.
class feature_event_cug : public generic_event {
public:
  explicit feature_event_cug(std::function<void()> call) : m_call(std::move(call)) {}
  void Fire() override {
    if (m_call) m_call();
  }

private:
  std::function<void()> m_call;
};

class event_trigger_control : public generic_control {
public:
  ~event_trigger_control() override { Detach(); }
  // Binds only to a generic_event.
  bool AttachEvent(generic_feature* feature);
  bool Attach(generic_feature* feature) override { return AttachEvent(feature); }
  void Trigger() {
    if (m_event) m_event->Fire();
  }
  void OnFeatureGone() override { m_event = nullptr; }
  generic_feature* GetFeature() override { return m_event; }
  bool IsAttached() override { return m_event != nullptr; }

private:
  generic_event* m_event = nullptr;
};

// --- the kinds -----------------------------------------------------------------

using var_bool = variable<bool, MetaData_none>;
using var_enum = variable<short, MetaData_enum>;
using var_int = variable<int32_t, MetaData_none>;
using var_float = variable<float, MetaData_float>;
using var_text = variable<CString, MetaData_filename>;

using vb_bool = variable_base<bool, MetaData_none>;
using vb_enum = variable_base<short, MetaData_enum>;
using vb_int = variable_base<int32_t, MetaData_none>;
using vb_float = variable_base<float, MetaData_float>;
using vb_text = variable_base<CString, MetaData_filename>;

template <class T, class M>
void variable_addin<T, M>::NotifyControls() {
  tw::NotifyDepthScope depth;
  if (!depth.Allowed()) {
    tw::NotifyDepthScope::CountCut();
    return;
  }
  this->NotifyEachControl();
  if (m_owner) m_owner->OnFeatureChanged(this);
}

template <class T, class M>
void control_addin<T, M>::OnValueChanged() {
  if (m_owner) m_owner->OnFeatureValueChanged(this);
}

template <class T, class M>
void control_addin<T, M>::OnMetaDataChanged() {
  if (m_owner) m_owner->OnFeatureMetaDataChanged(this);
}
