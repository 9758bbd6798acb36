// A generic_parameter holding a text value, for watcher and adapter tests.
#pragma once

#include <string>

#include "project/generic_parameter.h"

namespace tw::test {

// Keeps a name and a text value in memory and answers the other questions with fixed replies. Text
// set through SetValueFromText is stored as given, without parsing or range checks, and then
// announced through the base class.
class TextParameter : public generic_parameter {
public:
  explicit TextParameter(std::string name, std::string value = "") : name_(std::move(name)), value_(std::move(value)) {}
  CString GetUnits() override { return CString("Hz"); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueAsText() override { return CString(value_); }
  void SetValueFromText(const CString& text) override {
    value_ = text.str();
    // Comes after the store, so a listener that reads the value back during the notification gets
    // the new text; setting an equal text notifies as well.
    NotifyValueChanged();
  }
  CString GetName() override { return CString(name_); }
  void SetName(const CString& name) override { name_ = name.str(); }
  int32_t GetDataType() override { return 1; }
  CString GetEnumList() override { return CString(""); }
  CString GetDefault() override { return CString(""); }
  CString GetFileExtension() override { return CString(""); }
  bool IsFilename() override { return false; }

private:
  std::string name_;
  std::string value_;
};

}  // namespace tw::test
