// CPlugin, CPlugin2: the document objects of add-on modules.
//
// A module whose type comes from an add-on library is an ordinary module
// (CUG) that also remembers the add-on's module id, so that it survives a
// library that is missing when the project is read: the module then stands
// on the placeholder type "Plugin" (no DSP work, disabled) after the message
// "Can't load Module. '<id>'". The "Reload DLL" feature reloads the library
// and rebuilds the engine around it.
//
// CPlugin serves modules of SDK 1 libraries, CPlugin2 those of SDK 2
// libraries (the type record chooses by whether the library exports
// makeModule). CPlugin2 also keeps the module's rectangle on the panel and
// hosts the module's GUI part: made at Init, it is told of pin changes,
// DSP messages ("sdk" messages delivered at idle), mouse, paint and window
// events of its drawing area, and it calls back through HostCallback. The
// drawing area exists once the part sets a size; painting hands the part a
// cairo context (the device context's Linux form) whose origin is the
// area's top-left corner, clipped to the area.
//
// Stream (read only):
//   CPlugin:  the CUG part; the module id (text), then the type is bound.
//   CPlugin2: the CPlugin part; the panel rectangle (four int32).
//
// Threads: GUI thread (project loading, features).
#pragma once

#include <string>

#include "project/CUG.h"
#include "project/app/UiMessageReceiver.h"
#include "project/ui/hasOwnerDrawn.h"
#include "project/variable.h"

struct TWGuiWindow;
struct TWPluginGuiStruct;

class CPlugin : public CUG {
  DECLARE_SERIAL(CPlugin)

public:
  // The module id is taken from the type when one is given.
  explicit CPlugin(Module_Info* type = nullptr);
  ~CPlugin() override;

  void Serialize(CArchive& ar) override;

  // Stores the id and takes the registry's type with that id; without one,
  // the placeholder type "Plugin" after the message "Can't load Module.
  // '<id>'".
  void BindModuleType(const CString& id);
  // False while the module stands on the placeholder type.
  bool IsLoaded() const;
  const CString& GetModuleId() const { return m_moduleId; }

  // Stops a running engine, reloads the add-on library (or, on the
  // placeholder, looks for the module's type again), restarts the engine
  // when it ran and tells the parent the pins may have changed.
  virtual void ReloadDll();

  bool IsDisabled() override;
  // Feature 0 is "Reload DLL"; a module of an add-on type has no other.
  bool GetFeatureInfo(int index, feature_info& info) override;

protected:
  // An add-on module's pins are the library's to describe (its pins may
  // repeat in ways the table does not show), and on the placeholder type
  // it keeps the pins it was stored with for the day its library is back.
  bool PinsFollowTypeTable() override { return false; }

  CString m_moduleId;
  feature_event_cug m_reloadEvent;
};

class CPlugin2 : public CPlugin, public hasOwnerDrawn, public tw::IUiMessageReceiver {
  DECLARE_SERIAL(CPlugin2)

public:
  explicit CPlugin2(Module_Info* type = nullptr);
  // Closes the GUI part.
  ~CPlugin2() override;

  void Serialize(CArchive& ar) override;
  // Makes the GUI part and opens it (index 1 when read from a project).
  void Init(bool loaded) override;

  // The panel view keeps its own rectangle; other views are the base's.
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;
  // Flag 32 marks the module's frame as a panel object when the part asks
  // for it (GUI flag bit 0; bit 1 limits that to the panel).
  CVisualOb* CreateVisualObject(int32_t kind) override;
  // Adds the drawing area once the part has set a size (bit 1: on the
  // panel only).
  void PopulateVisualObject(CVisualOb* ob) override;

  // The GUI part forgets its old library part, which is closed first.
  void ReloadDll() override;

  // Pin changes are passed to the part as GUI_PIN_CHANGED with the pin's
  // position.
  void OnFeatureValueChanged(generic_control* control) override;
  void OnFeatureChanged(generic_feature* value) override;
  // "sdk" messages from the DSP part: GUI_DSP_NOTIFY. A byte count above
  // what the message holds is refused.
  void OnUiMessage(int32_t id, my_input_stream& strm) override;

  // The drawing area (hasOwnerDrawn).
  void OnLButtonDown(CVisualOb* host, unsigned flags, int x, int y) override;
  void OnLButtonUp(CVisualOb* host, unsigned flags, int x, int y) override;
  void OnMouseMove(CVisualOb* host, unsigned flags, int x, int y) override;
  void OnPaint(CVisualOb* host, CDC& dc) override;
  void OnWindowOpened(CVisualOb* host) override;
  void OnWindowClosed(CVisualOb* host) override;
  void GetSize(int32_t& width, int32_t& height) override {
    width = m_width;
    height = m_height;
  }

  // The part's requests (GUIHOST_*). GUI thread. GUIHOST_GET_HWND answers
  // the X11 window id of a windowed drawing area (GUIHOST_SET_WINDOWED
  // before the view opens), 0 for a windowless one, without a window
  // system, or for a pointer that is not one of this module's areas.
  intptr_t HostCallback(int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);

  int32_t GetGuiFlags() const { return m_guiFlags; }
  bool HasGuiPart() const { return m_gui != nullptr; }
  bool IsGuiWindowed() const { return m_windowed; }

private:
  intptr_t CallGui(int32_t opcode, intptr_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
  void MakeGuiPart();
  void CloseGuiPart();
  void WindowRecord(CVisualOb* host, TWGuiWindow& w);
  void Mouse(int32_t opcode, CVisualOb* host, unsigned flags, int x, int y);
  // The value holder a pin's value opcodes work on: an output's bound
  // holder, another pin's own; null when none.
  generic_feature* PinHolder(intptr_t pin);
  intptr_t SendDspMessage(intptr_t size, intptr_t id, const void* bytes);
  // GUIHOST_GET_FONT_INFO: the style (name at `style`) of the skin that the
  // drawing area `area` draws with fills the TWFontInfo at `record`.
  // Returns a non-zero identifier of the style (there is no native font
  // object to hand out), or 0 when the area is not one of this module's
  // or has no skin.
  intptr_t FontInfo(intptr_t area, intptr_t style, void* record);

  tw::Rect m_panelRect;
  int32_t m_guiFlags = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  TWPluginGuiStruct* m_gui = nullptr;
  bool m_windowed = false;
  std::string m_pinText;  // GUIHOST_GET_PIN_TEXT's answer, per object
};

namespace tw {
// Registers both classes with the class library and as the document
// classes of add-on module types (registered before or after).
void RegisterAddOnDocumentClasses();
}  // namespace tw
