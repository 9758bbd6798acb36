#!/usr/bin/env python3
"""Whole-process CPU of qn-0 against FluidSynth on one SoundFont and MIDI file.

Writes a Standard MIDI File of four-note chords (a chord every 0.5 s, held
0.49 s, program 0, velocity 100; 600 s by default), renders it with qn-0
through plughost and with Debian's fluidsynth (a yardstick only), in
interleaved pairs pinned to one core, and prints each run's user + system
time from /usr/bin/time, the ratio per pair and min/median/max, with the
load average before and after.

    bench/synth/plugin/chords_vs_fluidsynth.py BUILD [--pairs N] [--seconds S] [--cpu C]

BUILD is a build folder holding bin/plughost and plugins/qn-0.so (a Release
build: `make bench`). fluidsynth comes from `scripts/setup-deps.sh --bench`.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # leave no cache beside the shared module
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "assets", "qn-0"))
from make_demo_mid import smf  # noqa: E402  (the project's MIDI file writer)

SF2 = "/usr/share/sounds/sf2/TimGM6mb.sf2"
RATE = 44100
CHORDS = [(48, 52, 55, 60), (45, 48, 52, 57), (41, 45, 48, 53), (43, 47, 50, 55)]
# Byte offset and size of the sound file's path in qn-0's 624-byte state.
PATH_OFFSET, PATH_SIZE = 364, 260


def chords_midi(seconds):
    """480 ticks per quarter at 120 bpm: 960 ticks per second."""
    per_second = 960
    period, held = per_second // 2, per_second * 49 // 100
    events = [(0, b"\xFF\x51\x03\x07\xA1\x20"), (0, b"\xC0\x00")]
    for k in range(seconds * 2):
        start = k * period
        notes = CHORDS[k % 4]
        events += [(start, bytes([0x90, n, 100])) for n in notes]
        events += [(start + held, bytes([0x80, n, 0])) for n in notes]
    events.sort(key=lambda e: e[0])  # stable: note-offs precede later note-ons
    return smf(events, 480, tail=per_second)  # one second of tail


def cpu_seconds(cmd, cpu):
    """User + system seconds of one run, pinned to one core."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        subprocess.run(["taskset", "-c", str(cpu), "/usr/bin/time", "-o", t.name, "-f", "%U %S"] + cmd,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        user, system = t.read().split()[-2:]
        return float(user) + float(system)


def loadavg():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build")
    ap.add_argument("--pairs", type=int, default=5)
    ap.add_argument("--seconds", type=int, default=600)
    ap.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    a = ap.parse_args()
    plughost = os.path.join(a.build, "bin", "plughost")
    plugin = os.path.join(a.build, "plugins", "qn-0.so")
    for need in (plughost, plugin, SF2):
        if not os.path.exists(need):
            sys.exit(f"missing {need}")
    fluidsynth = shutil.which("fluidsynth")
    if not fluidsynth:
        sys.exit("fluidsynth not installed (scripts/setup-deps.sh --bench)")

    with tempfile.TemporaryDirectory(prefix="qn0-vs-fluid.") as tmp:
        mid = os.path.join(tmp, "chords.mid")
        with open(mid, "wb") as f:
            f.write(chords_midi(a.seconds))
        # qn-0's default state with the SoundFont's path put in.
        default = os.path.join(tmp, "default.chunk")
        subprocess.run([plughost, "render", plugin, "--out", os.path.join(tmp, "x.wav"), "--seconds", "0",
                        "--chunk-out", default], check=True, stdout=subprocess.DEVNULL)
        chunk = bytearray(open(default, "rb").read())
        if len(chunk) != 624:
            sys.exit(f"unexpected state size {len(chunk)}")
        chunk[PATH_OFFSET:PATH_OFFSET + PATH_SIZE] = SF2.encode().ljust(PATH_SIZE, b"\0")
        state = os.path.join(tmp, "sf2.chunk")
        open(state, "wb").write(bytes(chunk))

        ours = [plughost, "render", plugin, "--midi", mid, "--out", os.path.join(tmp, "qn0.wav"),
                "--chunk-in", state]
        theirs = [fluidsynth, "-ni", "-F", os.path.join(tmp, "fluid.wav"), "-r", str(RATE), SF2, mid]
        print(f"{a.seconds} s of four-note chords, {a.pairs} interleaved pairs on cpu {a.cpu}; load {loadavg()}")
        rows = []
        for i in range(a.pairs):
            q = cpu_seconds(ours, a.cpu)
            fl = cpu_seconds(theirs, a.cpu)
            rows.append((q, fl, q / fl))
            print(f"pair {i + 1}: qn-0 {q:.2f} s  fluidsynth {fl:.2f} s  ratio {q / fl:.3f}")
        for name, k in (("qn-0", 0), ("fluidsynth", 1), ("ratio", 2)):
            v = [r[k] for r in rows]
            print(f"{name:10s} min {min(v):.3f}  median {statistics.median(v):.3f}  max {max(v):.3f}")
        print(f"load after: {loadavg()}")


if __name__ == "__main__":
    main()
