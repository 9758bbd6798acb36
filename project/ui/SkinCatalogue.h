// The skins a container may choose from, as the document side sees them.
//
// The panel layer owns the skin registry (skin folders beside the plug-in)
// and offers it through its services (PanelServices.h); a document without
// a panel has the built-in catalogue holding the single skin "default".
// Containers store the name of their skin and the container's "Skin"
// parameter offers the catalogue as a list. The panel's catalogue also
// reads the skins a project stores (ReadProjectSkins, called by the project
// reader).
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>

#include "platform/classlib/CString.h"

class CArchive;
class CDocOb;

namespace tw {

class ISkinCatalogue {
public:
  virtual ~ISkinCatalogue() = default;
  virtual int Count() = 0;
  // The name of skin i; empty outside 0..Count()-1.
  virtual CString NameAt(int index) = 0;
  // The index of the skin with that name (case ignored); -1 when none has
  // it.
  virtual int IndexOf(const CString& name) = 0;
  // Reads the skins a project stores, given the header's skin count and
  // the stream's file version, and adds them to the catalogue. False: this
  // catalogue cannot read skins (the project cannot be read past them).
  virtual bool ReadProjectSkins(CArchive& ar, int32_t count, int32_t fileVersion) {
    (void)ar, (void)count, (void)fileVersion;
    return false;
  }
};

// The catalogue of the panel showing object's document, or the built-in
// one holding "default".
ISkinCatalogue& SkinCatalogueOf(CDocOb* object);

}  // namespace tw
