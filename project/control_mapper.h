// Control mappers: the link between a skinned bitmap widget and what it
// controls.
//
// The widget knows only a position between 0 and 1. Its mapper turns that
// position into a parameter value or a command, and turns parameter
// changes back into positions for the widget:
//   control_mapper_bmc_param  a continuous parameter;
//   control_mapper_bmc_enum   a list parameter: continuous (mode 3), a
//                             button that steps to the next (mode 1) or
//                             previous (other modes) entry, or a button
//                             that selects one entry by its text;
//   control_mapper_bmc_menu   the program selector's and step sequencer's
//                             buttons, acting when the button is let go.
//
// A mapper is made by the code that builds the widget and handed to the
// widget, which stores itself in the mapper (SetWidget) and deletes the
// mapper with itself. The widgets live in the panel layer; this layer sees
// them through control_mapper_widget.
//
// A drag: the widget calls SetValue; the parameter changes and notifies its
// watchers (code 31); the mapper's OnValueChanged tells the widget its new
// position (SetFromNormalized), which repaints.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/classlib/CString.h"
#include "project/ParamWatcher.h"

class CDocOb;
class generic_parameter;

// What a mapper needs of its widget.
class control_mapper_widget {
public:
  // Shows the position x (0..1) the mapper computed; repaints.
  virtual void SetFromNormalized(float x) = 0;
  // Pops up the parameter's list of values at the widget (entries "%d:%s",
  // command ids 34927 + value); the chosen command goes to the widget's
  // owner module.
  virtual void ShowListMenu(generic_parameter* parameter) = 0;
  // Pops up a menu of (command id, text) entries at the widget; the chosen
  // command comes back through the widget's mapper (Command).
  virtual void ShowCommandMenu(const std::vector<std::pair<int32_t, CString>>& entries) = 0;

protected:
  ~control_mapper_widget() = default;
};

// What the pattern buttons of a step sequencer act on.
class pattern_button_target {
public:
  virtual void ClearPattern() = 0;
  virtual void ShowPatternCopyDialog() = 0;

protected:
  ~pattern_button_target() = default;
};

class control_mapper {
public:
  control_mapper() = default;
  virtual ~control_mapper() = default;
  control_mapper(const control_mapper&) = delete;
  control_mapper& operator=(const control_mapper&) = delete;
};

class control_mapper_bmc : public control_mapper {
public:
  // The widget moved to position v (0..1).
  virtual void SetValue(float v) = 0;
  // The position the widget should show.
  virtual float GetValue() { return 0.0f; }
  // A menu command (view kind, command id) for the mapper's target.
  virtual void Command(int32_t a, int32_t b) { (void)a, (void)b; }
  virtual CString GetHint() { return CString(); }

  void SetWidget(control_mapper_widget* widget) { m_widget = widget; }
  control_mapper_widget* GetWidget() const { return m_widget; }

protected:
  control_mapper_widget* m_widget = nullptr;
};

class control_mapper_bmc_param : public control_mapper_bmc, public ParamWatcher {
public:
  explicit control_mapper_bmc_param(generic_parameter* parameter) { Watch(parameter); }

  void SetValue(float v) override;
  float GetValue() override;
  CString GetHint() override;
  void OnValueChanged() override;
};

class control_mapper_bmc_enum : public control_mapper_bmc, public ParamWatcher {
public:
  enum : int32_t { kPrevious = -1, kNext = 1, kContinuous = 3 };

  // entryText: the one entry a select button sets (empty: none).
  control_mapper_bmc_enum(generic_parameter* parameter, int32_t mode, const CString& entryText = CString());

  void SetValue(float v) override;
  float GetValue() override;
  CString GetHint() override;
  void OnValueChanged() override;

private:
  // The entry after (mode 1) or before the current value, wrapping; a value
  // not in the list gives the first (next) or last (previous) entry.
  bool StepValue(int32_t current, int32_t& result) const;
  bool SelectsEntry() const { return m_mode != kContinuous && !m_entryText.IsEmpty(); }

  int32_t m_mode;
  CString m_entryText;
};

class control_mapper_bmc_menu : public control_mapper_bmc {
public:
  enum : int32_t {
    kHelp = 0,
    kProgramList = 1,
    kFileMenu = 2,
    kPreviousProgram = 3,
    kNextProgram = 4,
    kClearPattern = 5,
    kCopyPattern = 6,
    kCopyPatches = 7,
  };
  // Command ids.
  enum : int32_t {
    kCmdHelp = 34921,
    kCmdLoadBank = 34909,
    kCmdSaveBank = 34910,
    kCmdLoadInst = 34911,
    kCmdSaveInst = 34912,
    kCmdCopyPatches = 32788,
  };

  control_mapper_bmc_menu(int32_t type, CDocOb* module) : m_module(module), m_type(type) {}

  // Acts only on release (v exactly 0) and with a target module.
  void SetValue(float v) override;
  void Command(int32_t a, int32_t b) override;

  // The widget the file menu pops up at (its commands come back through
  // its mapper); the mapper's own widget when none is set.
  void SetAnchor(control_mapper_widget* anchor) { m_anchor = anchor; }
  void SetSequencer(pattern_button_target* sequencer) { m_sequencer = sequencer; }
  int32_t GetType() const { return m_type; }

private:
  void StepProgram(bool up);

  control_mapper_widget* m_anchor = nullptr;
  CDocOb* m_module;
  pattern_button_target* m_sequencer = nullptr;
  int32_t m_type;
};
