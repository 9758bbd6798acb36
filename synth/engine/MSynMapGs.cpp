/*
 * Turns a drum part's note events into voice pool calls. Each note copies the part's record into
 * info_, overwrites the note fields and hands info_ to voices_, so the part must fill its own
 * record before it calls noteOnSet.
 */
#include "synth/engine/MSynMapGs.h"

#include "synth/engine/MSynModuleGs.h"
#include "synth/engine/MSynPartGs.h"

MSynMapGs::MSynMapGs(int port, int map, MSynModuleGs* module) : MMidMapGs(port, map, module), voices_(module)
{
}

MSynMapGs::~MSynMapGs() = default;

int MSynMapGs::initialize()
{
    m_program = 0;
    m_bankSelM = 0;
    m_bankSelL = 0;
    return 0;
}

int MSynMapGs::noteOnSet(MMidEvent* e, MSynPartGs* part)
{
    if (!e || !e->data || e->length < 2 || !part)
        return 0;
    const uint8_t key = e->data[0] & 0x7F;
    if ((e->data[1] & 0x7F) == 0)
        return 0;
    info_.copy(part->info);
    info_.note = key;
    info_.noteOverlap = 0;
    voices_->assign(&info_);
    return 0;
}

int MSynMapGs::noteOffSet(MMidEvent* e, MSynPartGs* part)
{
    if (!e || !e->data || e->length < 2 || !part)
        return 0;
    const uint8_t key = e->data[0] & 0x7F;
    info_.copy(part->info);
    info_.note = key;
    // The part does not refresh its own count on a drum note off, so it is read here.
    info_.noteCount = part->heldNoteCount(key);
    if (part->controlChangeGet(64) >= 64)
        voices_->holdOn(&info_);
    else
        voices_->release(&info_, 255, 0);
    return 0;
}
