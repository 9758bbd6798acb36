// Small generic_parameters for watcher, adapter, mapper and widget tests.
#pragma once

#include <algorithm>
#include <string>

#include "project/generic_parameter.h"

namespace tw::test {

// Keeps parameter state in plain members so that code reading, writing or renaming a
// generic_parameter can run without a real module behind it. Text written to the text and list
// kinds replaces the stored string unchecked, while the position kind changes only through
// SetNormalized. Every value change is stored before NotifyValueChanged is called, so a listener
// that reads back from the notification finds the new value.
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
    NotifyValueChanged();
  }
  CString GetName() override { return CString(name_); }
  // Stores the name silently and without asking IsRenamable; the derived class below adds the
  // notification.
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

// A text parameter whose name may be changed (or not) and whose name
// changes are announced with code 30, as renamable parameters do.
class NamedParameter : public TextParameter {
public:
  // The starting text 4.5 differs from the default 1.0, so a reset to the default can be told from
  // an untouched value.
  NamedParameter(std::string name, bool renamable) : TextParameter(std::move(name), "4.5"), renamable_(renamable) {}
  bool IsRenamable() override { return renamable_; }
  void SetName(const CString& name) override {
    TextParameter::SetName(name);
    // Sent after the base has stored the name, so a listener handling it already reads the new
    // one.
    Notify(30, 0);
  }
  CString GetDefault() override { return CString("1.0"); }

private:
  bool renamable_;
};

// A list parameter (data type 0) over an enum list; its value is the
// entry's value as text.
class ListParameter : public generic_parameter {
public:
  ListParameter(std::string name, std::string list, std::string value)
      : name_(std::move(name)), list_(std::move(list)), value_(std::move(value)) {}
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  CString GetValueAsText() override { return CString(value_); }
  void SetValueFromText(const CString& text) override {
    value_ = text.str();
    // Counts every write, even one that repeats the current text, so a redundant write shows up.
    ++writes;
    NotifyValueChanged();
  }
  CString GetName() override { return CString(name_); }
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return 0; }
  CString GetEnumList() override { return CString(list_); }
  CString GetDefault() override { return CString("0"); }
  CString GetFileExtension() override { return CString(""); }
  bool IsFilename() override { return false; }
  CString GetHelpText() override { return CString("help " + name_); }
  int writes = 0;

private:
  std::string name_, list_, value_;
};

// A continuous parameter holding its normalised position (0..1).
class PositionParameter : public generic_parameter {
public:
  explicit PositionParameter(float x = 0.0f) : x_(x) {}
  CString GetUnits() override { return CString(); }
  bool HasPatchMemory() override { return false; }
  bool IsRenamable() override { return false; }
  bool IsEditable() override { return true; }
  // std::to_string prints six decimals, so 0.5 reads as "0.500000".
  CString GetValueAsText() override { return CString(std::to_string(x_)); }
  // Text is ignored and nothing is announced; the position moves only through SetNormalized.
  void SetValueFromText(const CString&) override {}
  float GetNormalized() override { return x_; }
  void SetNormalized(float x) override {
    // Out-of-range input lands on the nearer end: 1.5 becomes 1 and -0.2 becomes 0. The
    // notification follows even when the position ends up unchanged.
    x_ = std::clamp(x, 0.0f, 1.0f);
    NotifyValueChanged();
  }
  CString GetName() override { return CString("Position"); }
  void SetName(const CString&) override {}
  int32_t GetDataType() override { return 6; }
  CString GetEnumList() override { return CString(""); }
  CString GetDefault() override { return CString("0"); }
  CString GetFileExtension() override { return CString(""); }
  bool IsFilename() override { return false; }
  CString GetHelpText() override { return CString("position"); }

private:
  float x_;
};

}  // namespace tw::test
