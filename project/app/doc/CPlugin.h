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
// makeModule). CPlugin2 also keeps the module's rectangle on the panel; its
// GUI part is made by the editor side.
//
// Stream (read only):
//   CPlugin:  the CUG part; the module id (text), then the type is bound.
//   CPlugin2: the CPlugin part; the panel rectangle (four int32).
//
// Threads: GUI thread (project loading, features).
#pragma once

#include "project/CUG.h"
#include "project/variable.h"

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
  CString m_moduleId;
  feature_event_cug m_reloadEvent;
};

class CPlugin2 : public CPlugin {
  DECLARE_SERIAL(CPlugin2)

public:
  explicit CPlugin2(Module_Info* type = nullptr) : CPlugin(type) {}

  void Serialize(CArchive& ar) override;

  // The panel view keeps its own rectangle; other views are the base's.
  tw::Rect GetRect(int32_t kind) override;
  void SetRect(int32_t kind, const tw::Rect& r) override;

  int32_t GetGuiFlags() const { return m_guiFlags; }

private:
  tw::Rect m_panelRect;
  int32_t m_guiFlags = 0;
};

namespace tw {
// Registers both classes with the class library and as the document
// classes of add-on module types (registered before or after).
void RegisterAddOnDocumentClasses();
}  // namespace tw
