/*
 * Turns the features of a panel widget into module pins and later ties a visible widget to those
 * pins. For the pins, a short-lived widget is made, asked for its features and deleted; for
 * display, a second widget is made, bound to the pins' value objects and handed to the view. The
 * feature index kept in each pin is the key that joins the two halves. Widgets are reached through
 * the document's panel services, looked up again for each call, so without services both halves
 * end early and change nothing.
 */
#include "project/app/doc/panel/ControlOb.h"

#include <algorithm>

#include "engine/registry/ModuleRegistry.h"
#include "platform/classlib/CArchive.h"
#include "project/CPlugFeature.h"
#include "project/ui/PanelServices.h"
#include "project/ui/VisualFactory.h"
#include "project/has_features.h"
#include "project/variable.h"

IMPLEMENT_SERIAL(control_ob, control_ob_base, 1)
IMPLEMENT_SERIAL(control_ob_bitmap, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_bitmap_tinted, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_bitmap_joystick, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_text, control_ob, 1)
IMPLEMENT_SERIAL(control_ob_list, control_ob, 1)

namespace {

// The widget maker of the document holding module; null without a panel.
control_ob::IWidgetFactory* WidgetsOf(CDocOb* module) {
  tw::IPanelServices* panel = tw::PanelServicesOf(module);
  return panel ? panel->GetControlWidgetFactory() : nullptr;
}

// A widget feature that the widget produces (its value, the text or list
// entry it shows) carries this flag; its pin is an output with a relay.
constexpr int32_t kProducedFeature = 1;

// A widget made only to be asked for its features, deleted on leaving.
class TemporaryWidget {
public:
  // CreateWidget is virtual, so the widget has the features of the module's actual class. The
  // maker is kept beside it because the destructor needs it for the deletion.
  explicit TemporaryWidget(control_ob& module) : m_widgets(WidgetsOf(&module)), m_widget(module.CreateWidget()) {}
  ~TemporaryWidget() {
    if (m_widget && m_widgets) m_widgets->DeleteWidget(m_widget);
  }
  // A copy would delete the same widget a second time.
  TemporaryWidget(const TemporaryWidget&) = delete;
  TemporaryWidget& operator=(const TemporaryWidget&) = delete;
  has_features* Features() const { return m_widget && m_widgets ? m_widgets->GetWidgetFeatures(m_widget) : nullptr; }

private:
  control_ob::IWidgetFactory* m_widgets;
  CVisualOb* m_widget;
};

}  // namespace

void control_ob::Serialize(CArchive& ar) {
  control_ob_base::Serialize(ar);
  if (!ar.IsLoading()) return;
  // Each record is read whole; a cut stream ends in the archive's error.
  for (;;) {
    // The records are read only to move the archive past them, so that the next reader starts in
    // the right place. The closing -1 stands alone: 7, 1, 2, -1 is one record and the end.
    int32_t id = 0, a = 0, b = 0;
    ar >> id;
    if (id == -1) break;
    ar >> a >> b;
  }
}

void control_ob::Init(bool loaded) {
  control_ob_base::Init(loaded);
  // A loaded module is not completed here; RefreshFeaturePlugs does that with the same helper.
  if (!loaded) AddMissingFeaturePlugs();
}

void control_ob::RefreshFeaturePlugs() {
  control_ob_base::RefreshFeaturePlugs();
  AddMissingFeaturePlugs();
}

CVisualOb* control_ob::CreateWidget() {
  IWidgetFactory* widgets = WidgetsOf(this);
  return widgets ? widgets->CreateControlWidget(GetWidgetType()) : nullptr;
}

// This class leaves GetWidgetType at -1, for which CreateControlWidget gives null, so its widget
// comes from this override alone.
CVisualOb* control_ob_bitmap::CreateWidget() {
  IWidgetFactory* widgets = WidgetsOf(this);
  return widgets ? widgets->CreateBitmapWidget() : nullptr;
}

// Adds pins only above the highest feature index already present, so existing pins keep their
// index and a second call adds nothing. With pins 0 to 2 and a widget of five features, it adds 3
// and 4; with no feature pins, highest stays -1 and all five are added. A gap below the highest
// index is not filled. This relies on widgets appending new features at the end of their list.
void control_ob::AddMissingFeaturePlugs() {
  TemporaryWidget widget(*this);
  has_features* features = widget.Features();
  if (!features) return;
  int highest = -1;
  for (CPlug2* p : GetPlugs())
    if (auto* fp = dynamic_cast<CPlugFeature3*>(p)) highest = std::max(highest, fp->GetFeatureIndex());
  feature_info info;
  // info is reset on each pass so that a field the widget leaves unset does not carry over from
  // the feature before.
  for (int i = 0; features->GetFeatureInfo(i, info); ++i, info = feature_info()) {
    if (i <= highest) continue;
    const bool produced = (info.flags & kProducedFeature) != 0;
    auto* plug = new CPlugFeature3(i, info.datatype == 1 ? CString() : CString("0"), info.name, produced ? 1 : 0,
                                   info.datatype, info.enumList, produced);
    plug->CreateRelay();
    AddPlug(plug);
  }
}

// Answers from the pins and not from a widget, so it also works in a document without panel
// services. When no pin matches, info is left as the caller passed it.
bool control_ob::GetFeatureInfo(int index, feature_info& info) {
  for (CPlug2* p : GetPlugs()) {
    auto* plug = dynamic_cast<CPlugFeature3*>(p);
    if (!plug || plug->GetFeatureIndex() != index) continue;
    info = feature_info();
    info.name = plug->GetName();
    info.datatype = plug->GetDataType();
    // The pin's own value object: asking the pin (GetValueObject) would
    // ask this module again.
    generic_feature* value = plug->GetOwnedValueObject();
    // Just one of control and value is filled; the other keeps its default. For an output whose
    // value object is not a generic_control, the cast leaves control null.
    if (plug->GetDirection() != 0)
      info.control = dynamic_cast<generic_control*>(value);
    else
      info.value = value;
    if (auto* list = dynamic_cast<vb_enum*>(value))
      info.enumList = list->GetMetaData()->GetEnumList();
    else if (auto* text = dynamic_cast<vb_text*>(value))
      info.enumList = text->GetMetaData()->GetFileExtension();
    return true;
  }
  return false;
}

void control_ob::PopulateVisualObject(CVisualOb* ob) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  if (!factory || !ob) return;
  // Naming CUG makes this a direct call to that class's version, not a virtual one. A panel view
  // skips it and gets the widget alone.
  if (factory->GetViewKind(ob) != tw::VK_PANEL) CUG::PopulateVisualObject(ob);
  AddPanelContents(ob);
}

// The tests for factory, view and widget maker come before the widget is created, so no early
// return leaves a widget without an owner. A widget that has no features is still shown, just
// unbound.
void control_ob::AddPanelContents(CVisualOb* ob) {
  tw::IVisualFactory* factory = tw::VisualFactoryOf(this);
  IWidgetFactory* widgets = WidgetsOf(this);
  if (!factory || !ob || !widgets) return;
  CVisualOb* widget = CreateWidget();
  if (!widget) return;
  if (has_features* features = widgets->GetWidgetFeatures(widget)) {
    for (CPlug2* p : GetPlugs()) {
      auto* plug = dynamic_cast<CPlugFeature3*>(p);
      generic_feature* value = plug ? plug->GetOwnedValueObject() : nullptr;
      feature_info info;
      // A pin whose index the widget does not know is passed over, and the other pins are still
      // bound.
      if (!value || !features->GetFeatureInfo(plug->GetFeatureIndex(), info)) continue;
      // A value of another kind than the widget's (a damaged or foreign
      // stream) is refused and leaves the feature unbound.
      if (info.control) info.control->Attach(value);
    }
  }
  // Unlike the widget in AddMissingFeaturePlugs, this one is not deleted here: it passes to ob
  // once its features are bound.
  factory->AddOwnedChild(ob, widget, false);
}

namespace tw {
// control_ob is registered as a class but bound to no module type; the five derived classes get
// both.
void RegisterControlObClasses() {
  for (const CRuntimeClass* cls :
       {RUNTIME_CLASS(control_ob), RUNTIME_CLASS(control_ob_bitmap), RUNTIME_CLASS(control_ob_bitmap_tinted),
        RUNTIME_CLASS(control_ob_bitmap_joystick), RUNTIME_CLASS(control_ob_text), RUNTIME_CLASS(control_ob_list)})
    CRuntimeClass::RegisterClass(cls);
  ModuleRegistry& registry = ModuleRegistry::Instance();
  registry.BindFactories(
      "Image", [](Module_Info* t) -> CDocOb* { return new control_ob_bitmap(t); }, nullptr);
  registry.BindFactories(
      "Tinted Image", [](Module_Info* t) -> CDocOb* { return new control_ob_bitmap_tinted(t); }, nullptr);
  registry.BindFactories(
      "Joystick Image", [](Module_Info* t) -> CDocOb* { return new control_ob_bitmap_joystick(t); }, nullptr);
  registry.BindFactories(
      "Text Entry2", [](Module_Info* t) -> CDocOb* { return new control_ob_text(t); }, nullptr);
  registry.BindFactories(
      "List Entry2", [](Module_Info* t) -> CDocOb* { return new control_ob_list(t); }, nullptr);
}
}  // namespace tw
