// CSwitch: the document class of the switch modules. It is a plain module
// under its own class name, so projects that name it read.
//
// Threads: GUI thread only.
#pragma once

#include "project/CUG.h"

class CSwitch : public CUG {
  DECLARE_SERIAL(CSwitch)

public:
  explicit CSwitch(Module_Info* type = nullptr) : CUG(type) {}
};
