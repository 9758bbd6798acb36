#!/usr/bin/env python3
"""Prints, for Standard MIDI Files, every note on with the sample at which
it sounds: the floor of its exact time through the file's tempo map, read
with mido (not with the code under test).

    smf_note_times.py RATE FILE.mid...

For each file: a line "file PATH division D tracks N tempos T", then one
line per note on with velocity above 0, "SAMPLE STATUS NOTE VELOCITY", in
the order a player sends them (by tick; at one tick, track by track in file
order).
"""
import bisect
import sys
from fractions import Fraction

import mido


def note_times(path, rate):
    f = mido.MidiFile(path)
    tpb = f.ticks_per_beat
    notes, tempos = [], []
    for ti, track in enumerate(f.tracks):
        tick = 0
        for i, m in enumerate(track):
            tick += m.time
            if m.type == 'set_tempo':
                tempos.append((tick, ti, i, m.tempo))
            elif m.type == 'note_on' and m.velocity > 0:
                notes.append((tick, ti, i, 0x90 | m.channel, m.note, m.velocity))
    tempos.sort()
    notes.sort()
    # Segments of the tempo map: start tick, exact samples at it, tempo.
    starts, at, values = [0], [Fraction(0)], [500000]
    for (tick, _, _, value) in tempos:
        at.append(at[-1] + Fraction((tick - starts[-1]) * values[-1] * rate, 1000000 * tpb))
        starts.append(tick)
        values.append(value)
    print('file %s division %d tracks %d tempos %d' % (path, tpb, len(f.tracks), len(tempos)))
    for (tick, _, _, status, note, vel) in notes:
        # The last segment starting before the tick (a change at the tick
        # itself applies to what follows).
        k = bisect.bisect_left(starts, tick) - 1
        k = max(k, 0)
        exact = at[k] + Fraction((tick - starts[k]) * values[k] * rate, 1000000 * tpb)
        print('%d %d %d %d' % (exact.__floor__(), status, note, vel))


def main():
    rate = int(sys.argv[1])
    for path in sys.argv[2:]:
        note_times(path, rate)


main()
