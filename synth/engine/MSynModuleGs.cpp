/*
 * Joins a MIDI module and a voice pool into one object. initialize fills the empty slots with
 * parts and drum maps that keep a pointer to this object, then starts both bases. The level and
 * bus setters look a part up through synPartGet and do nothing when it returns null.
 */
#include "synth/engine/MSynModuleGs.h"

#include <new>

#include "synth/engine/MSynMapGs.h"
#include "synth/engine/MSynPartGs.h"

namespace
{
int clampMaps(int maps)
{
    return maps < 1 ? 1 : (maps > 2 ? 2 : maps);
}
} // namespace

MSynModuleGs::MSynModuleGs(int, int, int maps, int voices, int, int, int)
    : MMidModuleGs(1, 1, clampMaps(maps)), MSynVoicesWtbl(voices, 1, 1, 1)
{
}

MSynModuleGs::~MSynModuleGs() = default;

int MSynModuleGs::initialize()
{
    for (int p = 0; p < portCountGet(); ++p)
    {
        for (int k = 0; k < partsPerPortGet(); ++k)
        {
            if (!partGet(p, k))
            {
                MSynPartGs* part = new (std::nothrow) MSynPartGs(p, k, this);
                if (!part)
                    return 18;
                if (!partSlotSet(p, k, part))
                {
                    // A part the slot refuses is still owned here, so it is deleted before 18 is
                    // returned. Parts placed earlier stay in their slots and are skipped by a
                    // later call.
                    delete part;
                    return 18;
                }
            }
        }
        for (int m = 0; m < mapsPerPortGet(); ++m)
        {
            if (!mapGet(p, m))
            {
                MSynMapGs* map = new (std::nothrow) MSynMapGs(p, m, this);
                if (!map)
                    return 18;
                if (!mapSlotSet(p, m, map))
                {
                    delete map;
                    return 18;
                }
            }
        }
    }
    // The pool starts before the MIDI side because the parts call into it from their own
    // initialize and setters.
    if (int r = MSynVoicesWtbl::initialize())
        return r;
    return MMidModuleGs::initialize();
}

MSynPartGs* MSynModuleGs::synPartGet(int port, int part) const
{
    // Null for an empty slot and also for a part that is not a MSynPartGs.
    return dynamic_cast<MSynPartGs*>(partGet(port, part));
}

MSynMapGs* MSynModuleGs::synMapGet(int port, int map) const
{
    return dynamic_cast<MSynMapGs*>(mapGet(port, map));
}

void MSynModuleGs::oscLevelSet(int port, int part, int value)
{
    if (MSynPartGs* p = synPartGet(port, part))
        p->oscLevelSet(value);
}

void MSynModuleGs::ampLevelSet(int port, int part, int value)
{
    if (MSynPartGs* p = synPartGet(port, part))
        p->ampLevelSet(value);
}

void MSynModuleGs::filLevelSet(int port, int part, int value)
{
    if (MSynPartGs* p = synPartGet(port, part))
        p->filLevelSet(value);
}

void MSynModuleGs::busSet(int port, int part, int bus)
{
    if (bus != 0)
        return;
    if (MSynPartGs* p = synPartGet(port, part))
        p->busSet(bus);
}
