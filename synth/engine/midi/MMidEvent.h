// One MIDI message as the synth engine receives it.
//
// For channel messages `status` holds the status byte (its low nibble is the
// channel) and `data` the one or two data bytes; for system exclusive
// `status` is 0xF0 and `data` holds the bytes after it, up to and including
// the closing 0xF7. The record never owns its bytes and lives only for the
// call that receives it: receivers read what they need and keep nothing.
// Receivers check `length` before every byte they read and mask data bytes
// to 7 bits before using them as table indexes.
#pragma once

#include <cstdint>

struct MMidEvent
{
    uint8_t port = 0;
    uint8_t status = 0;
    uint32_t length = 0;
    const uint8_t* data = nullptr;
};
