// parameter_cug_xtra2: a named value of a document object that is not a
// pin, read and written through a pair of member functions of its owner
// (a panel group box's "Title", a sub-panel's settings).
//
// Four forms, one per value kind:
//   float   (owner, name, float setter, float getter)
//   int     (owner, name, int setter, int getter, enum-list text)
//   int     (owner, name, int setter, int getter, enum-list getter)
//   text    (owner, name, text setter, text getter, is-file-name, extension)
// The member functions may belong to the owner's class or to a base of it.
// The enum-list-getter form serves owners whose list of choices changes
// (the sub-panel); it takes any owner class with such a getter, so it does
// not depend on the sub-panel's class.
//
// The value is seen as text: a float through FloatToTrimmedString, an int
// through IntToString; a text set from outside is stored as it is. The
// data type is 0 (list) when the parameter has an enum list (text or
// getter), else 1 (text). It has no normalised form, no patch memory, is
// not automatable and is always editable.
//
// The owner outlives the parameter (owners hold it as a member).
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

#include "project/generic_parameter.h"
#include "platform/classlib/CString.h"

class parameter_cug_xtra2 : public generic_parameter {
public:
  template <class Owner, class C1, class C2>
  parameter_cug_xtra2(Owner* owner, const CString& name, void (C1::*setter)(float), float (C2::*getter)())
      : m_name(name) {
    static_assert(std::is_base_of_v<C1, Owner> && std::is_base_of_v<C2, Owner>);
    m_setFloat = [owner, setter](float v) { (owner->*setter)(v); };
    m_getFloat = [owner, getter]() { return (owner->*getter)(); };
  }

  template <class Owner, class C1, class C2>
  parameter_cug_xtra2(Owner* owner, const CString& name, void (C1::*setter)(int32_t), int32_t (C2::*getter)(),
                      const CString& enumList)
      : m_name(name), m_enumList(enumList) {
    BindInt(owner, setter, getter);
  }

  template <class Owner, class C1, class C2, class C3>
  parameter_cug_xtra2(Owner* owner, const CString& name, void (C1::*setter)(int32_t), int32_t (C2::*getter)(),
                      CString (C3::*enumListGetter)())
      : m_name(name) {
    static_assert(std::is_base_of_v<C3, Owner>);
    BindInt(owner, setter, getter);
    m_getEnumList = [owner, enumListGetter]() { return (owner->*enumListGetter)(); };
  }

  template <class Owner, class C1, class C2>
  parameter_cug_xtra2(Owner* owner, const CString& name, void (C1::*setter)(const CString&), CString (C2::*getter)(),
                      bool isFilename, const CString& fileExtension)
      : m_name(name), m_isFilename(isFilename), m_extension(fileExtension) {
    static_assert(std::is_base_of_v<C1, Owner> && std::is_base_of_v<C2, Owner>);
    m_setText = [owner, setter](const CString& t) { (owner->*setter)(t); };
    m_getText = [owner, getter]() { return (owner->*getter)(); };
  }

  CString GetName() override { return m_name; }
  void SetName(const CString&) override {}
  // A float value's text keeps at most that many significant digits (0:
  // as many as a float holds), so it fits a narrow box whole.
  void SetSignificantDigits(int digits) { m_digits = digits; }
  CString GetValueAsText() override;
  // Stores the value through the setter, then tells the listeners.
  void SetValueFromText(const CString& text) override;
  int32_t GetDataType() override;
  CString GetEnumList() override;
  bool IsFilename() override { return m_isFilename; }
  CString GetFileExtension() override { return m_extension; }
  CString GetUnits() override { return CString(); }
  CString GetDefault() override { return CString(); }
  float GetNormalized() override { return 0.0f; }
  int32_t GetMaxValue() override { return 0; }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }

private:
  template <class Owner, class C1, class C2>
  void BindInt(Owner* owner, void (C1::*setter)(int32_t), int32_t (C2::*getter)()) {
    static_assert(std::is_base_of_v<C1, Owner> && std::is_base_of_v<C2, Owner>);
    m_setInt = [owner, setter](int32_t v) { (owner->*setter)(v); };
    m_getInt = [owner, getter]() { return (owner->*getter)(); };
  }

  CString m_name;
  CString m_enumList;
  int m_digits = 0;
  bool m_isFilename = false;
  CString m_extension;
  std::function<void(float)> m_setFloat;
  std::function<float()> m_getFloat;
  std::function<void(int32_t)> m_setInt;
  std::function<int32_t()> m_getInt;
  std::function<void(const CString&)> m_setText;
  std::function<CString()> m_getText;
  std::function<CString()> m_getEnumList;
};
