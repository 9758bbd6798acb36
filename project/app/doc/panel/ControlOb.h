// Control objects: panel-only modules that put one skinned widget on the
// panel and expose the widget's settings ("features") as pins, so that the
// widget can be wired to other modules and set in the properties view.
//
//   "Image"           control_ob_bitmap           an animated skin bitmap
//   "Tinted Image"    control_ob_bitmap_tinted    a tinted skin bitmap (kind 2)
//   "Joystick Image"  control_ob_bitmap_joystick  a two-axis pad (kind 3)
//   "Text Entry2"     control_ob_text             a text label (kind 4)
//   "List Entry2"     control_ob_list             a list entry (kind 5)
//
// A plain control_ob (kind -1) has no widget: it makes no pins and shows an
// empty frame.
//
// Each feature pin (CPlugFeature3) carries the index of the widget feature
// it stands for and a value object of its own: a relay for the features
// the widget produces (the widget's value, a text or list it shows: the
// pin is an output whose relay binds to what it is wired to) and a plain
// holder for the settings the widget reads (image name, colour, style:
// inputs). A new module gets one pin per feature of its widget; a module
// whose widget has gained features since it was saved gets pins for the
// new ones when its pins are refreshed. Pins are never removed or
// renumbered.
//
// On the panel the module's frame holds the widget, whose features are
// attached to the pins' value objects, so the widget follows the pins and
// the pins follow the widget. The widgets live in the panel layer: the
// document's panel services hold their maker (ControlWidgetFactory.h); in
// a document without one a control object makes no pins and shows nothing.
//
// Stream (read only): the control_ob_base part, then records of three int32
// (an id and two values) until an id of -1; the records are not used.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "project/app/doc/panel/ControlGroupOb.h"
#include "project/app/doc/panel/ControlWidgetFactory.h"

class has_features;

class control_ob : public control_ob_base {
  DECLARE_SERIAL(control_ob)

public:
  // What the panel supplies: the widgets and their feature interface.
  using IWidgetFactory = tw::IControlWidgetFactory;

  explicit control_ob(Module_Info* type = nullptr) : control_ob_base(type) {}

  void Serialize(CArchive& ar) override;
  // A new module (not loaded) gets its feature pins.
  void Init(bool loaded) override;
  // Other views: the module frame's title and pin labels first. Every
  // view: the widget.
  void PopulateVisualObject(CVisualOb* ob) override;
  // The widget, bound to the feature pins, as an owned child of ob.
  void AddPanelContents(CVisualOb* ob) override;
  // Pins for the widget's features that have none yet.
  void RefreshFeaturePlugs() override;
  // The feature pin of that index: its name and data type, its value
  // object (as the control of an output, as the value of an input) and the
  // value's enum list or file extension. False when no pin has the index.
  bool GetFeatureInfo(int index, feature_info& info) override;

  // The widget kind; -1: none.
  virtual int32_t GetWidgetType() { return -1; }
  // A new widget (the caller owns it), or null.
  virtual CVisualOb* CreateWidget();

private:
  void AddMissingFeaturePlugs();
};

class control_ob_bitmap : public control_ob {
  DECLARE_SERIAL(control_ob_bitmap)

public:
  explicit control_ob_bitmap(Module_Info* type = nullptr) : control_ob(type) {}
  CVisualOb* CreateWidget() override;
};

class control_ob_bitmap_tinted : public control_ob {
  DECLARE_SERIAL(control_ob_bitmap_tinted)

public:
  explicit control_ob_bitmap_tinted(Module_Info* type = nullptr) : control_ob(type) {}
  int32_t GetWidgetType() override { return 2; }
};

class control_ob_bitmap_joystick : public control_ob {
  DECLARE_SERIAL(control_ob_bitmap_joystick)

public:
  explicit control_ob_bitmap_joystick(Module_Info* type = nullptr) : control_ob(type) {}
  int32_t GetWidgetType() override { return 3; }
};

class control_ob_text : public control_ob {
  DECLARE_SERIAL(control_ob_text)

public:
  explicit control_ob_text(Module_Info* type = nullptr) : control_ob(type) {}
  int32_t GetWidgetType() override { return 4; }
};

class control_ob_list : public control_ob {
  DECLARE_SERIAL(control_ob_list)

public:
  explicit control_ob_list(Module_Info* type = nullptr) : control_ob(type) {}
  int32_t GetWidgetType() override { return 5; }
};

namespace tw {
// Registers the classes and the module types' documents.
void RegisterControlObClasses();
}  // namespace tw
