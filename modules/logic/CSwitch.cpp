/*
 * Implements CSwitch's serialisation as a subclass of CUG, with schema number 1.
 */
#include "modules/logic/CSwitch.h"

#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(CSwitch, CUG, 1)
