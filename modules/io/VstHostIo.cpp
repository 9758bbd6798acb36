/*
 * Reaches the plug-in object by a cross-cast from the master's application object.
 */
#include "modules/io/VstHostIo.h"

#include "engine/master/TwAudioMaster.h"

namespace tw {

IVstHostIo* FindVstHostIo(TwAudioMaster* master) {
  if (!master) return nullptr;
  return dynamic_cast<IVstHostIo*>(master->GetApp());
}

}  // namespace tw
