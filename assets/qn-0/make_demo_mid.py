#!/usr/bin/env python3
"""Writes demo.mid, the short song `make demo` renders through qn-0.

A format-0 Standard MIDI File at 120 BPM, 480 ticks per quarter note: eight
bars over a I-vi-IV-V progression, bass and an arpeggiated melody, then a
program change to a flute for the last four bars. qn-0 has one part and four
voices, so at most three notes sound at once.

Run:  python3 assets/qn-0/make_demo_mid.py assets/qn-0/demo.mid
"""
import struct
import sys

PPQ = 480


def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(out))


def smf(events, ppq, tail=None):
    """A format-0 Standard MIDI File of (tick, message bytes) in time order;
    the end-of-track event follows the last one after `tail` ticks (one
    quarter note by default)."""
    track = bytearray()
    last = 0
    for tick, data in events:
        track += vlq(tick - last) + data
        last = tick
    track += vlq(ppq if tail is None else tail) + bytes([0xFF, 0x2F, 0x00])
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq) + b"MTrk" + struct.pack(">I", len(track)) + bytes(track)


def main(path):
    events = []  # (tick, order, bytes)
    events.append((0, 0, bytes([0xFF, 0x51, 0x03]) + (500000).to_bytes(3, "big")))
    events.append((0, 0, bytes([0xFF, 0x58, 0x04, 4, 2, 24, 8])))
    events.append((0, 1, bytes([0xC0, 0])))       # acoustic grand piano
    events.append((0, 1, bytes([0xB0, 7, 110])))  # part volume

    def note(start, length, key, vel):
        events.append((start, 3, bytes([0x90, key, vel])))
        events.append((start + length, 2, bytes([0x80, key, 64])))

    chords = [(48, [60, 64, 67]), (45, [57, 60, 64]), (41, [53, 57, 60]), (43, [55, 59, 62])]
    bar = 4 * PPQ
    for b in range(8):
        root, tones = chords[b % 4]
        t0 = b * bar
        if b == 4:
            events.append((t0, 1, bytes([0xC0, 73])))  # flute for the second half
        note(t0, bar - 40, root, 90)
        pattern = [0, 1, 2, 1, 0, 2, 1, 2]
        for i, k in enumerate(pattern):
            key = tones[k] + 12
            note(t0 + i * (PPQ // 2), PPQ // 2 - 20, key, 70 + (i % 4) * 8)
    end = 8 * bar
    note(end, 2 * PPQ, 48, 90)
    note(end, 2 * PPQ, 72, 80)
    events.sort(key=lambda e: (e[0], e[1]))

    with open(path, "wb") as f:
        f.write(smf([(tick, data) for tick, _, data in events], PPQ))

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "demo.mid")
