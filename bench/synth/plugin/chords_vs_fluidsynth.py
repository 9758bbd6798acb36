#!/usr/bin/env python3
"""Whole-process CPU of qn-0 against FluidSynth, doing the same work.

Writes a Standard MIDI File of four-note chords (a chord every 0.5 s, held
0.49 s, program 0, velocity 100; 600 s by default) and a file of the same
length with no notes, renders both with qn-0 through plughost and with
Debian's fluidsynth (a yardstick only), in interleaved rounds pinned to one
core, and prints each run's user + system time from /usr/bin/time.

Both sides are set up to do the same work: qn-0's four voices against
FluidSynth held to four voices, no reverb and no chorus (qn-0 has neither,
FluidSynth's are switched off), linear interpolation, the same rate, block
size and output sample format. What cannot be made equal (FluidSynth mixes
two channels in double precision, qn-0 one in float; qn-0 renders a 10-ms
fade of each voice it steals, FluidSynth cuts it) is printed beside the
figures. The silent render shows each side's fixed cost (start-up, loading
the SoundFont, mixing and writing silence); "notes" is the chord render less
that cost.

    bench/synth/plugin/chords_vs_fluidsynth.py BUILD [--pairs N] [--seconds S] [--cpu C]

BUILD is a build folder holding bin/plughost and plugins/qn-0.so (a Release
build: `make bench`). fluidsynth comes from `scripts/setup-deps.sh --bench`.
"""
import argparse
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # leave no cache beside the shared module
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "assets", "qn-0"))
from make_demo_mid import smf  # noqa: E402  (the project's MIDI file writer)

SF2 = "/usr/share/sounds/sf2/TimGM6mb.sf2"
RATE = 44100
BLOCK = 512
CHORDS = [(48, 52, 55, 60), (45, 48, 52, 57), (41, 45, 48, 53), (43, 47, 50, 55)]
TICKS_PER_SECOND = 960  # 480 ticks per quarter at 120 bpm
TEMPO = (0, b"\xFF\x51\x03\x07\xA1\x20")
PROGRAM_0 = (0, b"\xC0\x00")

# qn-0's voice pool has four voices and no setting changes that; its engine
# has no reverb and no chorus. Its state holds 91 float32 parameter values
# first; parameter 88 is "mono" (0 plays the four voices polyphonically).
QN0_VOICES = 4
QN0_STATE_SIZE = 624
QN0_MONO = 88


def chords_midi(seconds):
    period, held = TICKS_PER_SECOND // 2, TICKS_PER_SECOND * 49 // 100
    events = [TEMPO, PROGRAM_0]
    for k in range(seconds * 2):
        start = k * period
        notes = CHORDS[k % 4]
        events += [(start, bytes([0x90, n, 100])) for n in notes]
        events += [(start + held, bytes([0x80, n, 0])) for n in notes]
    events.sort(key=lambda e: e[0])  # stable: note-offs precede later note-ons
    return smf(events, 480, tail=TICKS_PER_SECOND)  # one second of tail


def silent_midi(seconds):
    """No notes; ends on the same tick as chords_midi(seconds)."""
    last_off = (seconds * 2 - 1) * (TICKS_PER_SECOND // 2) + TICKS_PER_SECOND * 49 // 100
    return smf([TEMPO, PROGRAM_0], 480, tail=last_off + TICKS_PER_SECOND)


def qn0_state(plughost, plugin, path):
    """qn-0's state that plays the SoundFont with every voice, checked."""
    subprocess.run([plughost, "qn0-state", plugin, "--sound-file", SF2, "--out", path, "--param", f"{QN0_MONO}=0"],
                   check=True, stdout=subprocess.DEVNULL)
    chunk = open(path, "rb").read()
    if len(chunk) != QN0_STATE_SIZE:
        sys.exit(f"qn-0's state is {len(chunk)} bytes, not {QN0_STATE_SIZE}: this script needs updating")
    mono = struct.unpack_from("<f", chunk, QN0_MONO * 4)[0]
    if mono != 0.0:
        sys.exit(f"qn-0's state says mono = {mono}; the comparison needs its four voices")


def fluidsynth_build(fluidsynth):
    """(version, sample type) as the program reports them."""
    out = subprocess.run([fluidsynth, "--version"], capture_output=True, text=True).stdout
    version = re.search(r"executable version (\S+)", out)
    sample = re.search(r"Sample type=(\w+)", out)
    return (version.group(1) if version else "?", sample.group(1) if sample else "unknown")


def wave_seconds(path):
    """Length of a WAVE file's audio, from its fmt and data chunks."""
    with open(path, "rb") as f:
        head = f.read(12)
        if head[:4] != b"RIFF" or head[8:12] != b"WAVE":
            sys.exit(f"{path}: not a WAVE file")
        frame_bytes = rate = None
        while True:
            ch = f.read(8)
            if len(ch) < 8:
                sys.exit(f"{path}: no data chunk")
            cid, size = ch[:4], struct.unpack("<I", ch[4:])[0]
            if cid == b"fmt ":
                fmt = f.read(size)
                rate, frame_bytes = struct.unpack_from("<I", fmt, 4)[0], struct.unpack_from("<H", fmt, 12)[0]
                size = 0
            elif cid == b"data" and rate and frame_bytes:
                return size / frame_bytes / rate
            f.seek(size + (size & 1), os.SEEK_CUR)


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
    if a.pairs < 1 or a.seconds < 1:
        sys.exit("--pairs and --seconds must be 1 or more")
    plughost = os.path.join(a.build, "bin", "plughost")
    plugin = os.path.join(a.build, "plugins", "qn-0.so")
    for need in (plughost, plugin, SF2, "/usr/bin/time"):
        if not os.path.exists(need):
            sys.exit(f"missing {need}")
    fluidsynth = shutil.which("fluidsynth")
    if not fluidsynth:
        sys.exit("fluidsynth not installed (scripts/setup-deps.sh --bench)")
    fl_version, fl_sample = fluidsynth_build(fluidsynth)

    with tempfile.TemporaryDirectory(prefix="qn0-vs-fluid.") as tmp:
        mids = {}
        for name, data in (("chords", chords_midi(a.seconds)), ("silence", silent_midi(a.seconds))):
            mids[name] = os.path.join(tmp, name + ".mid")
            with open(mids[name], "wb") as f:
                f.write(data)
        state = os.path.join(tmp, "qn0.state")
        qn0_state(plughost, plugin, state)
        # FluidSynth sets its interpolation by shell command only; -f runs the
        # file before the first note.
        commands = os.path.join(tmp, "fluidsynth.cmd")
        with open(commands, "w") as f:
            f.write("interp 1\n")
        qn_wav, fl_wav = os.path.join(tmp, "qn0.wav"), os.path.join(tmp, "fluid.wav")

        def ours(mid):
            return [plughost, "render", plugin, "--midi", mid, "--out", qn_wav, "--chunk-in", state,
                    "--rate", str(RATE), "--block", str(BLOCK)]

        def theirs(mid):
            return [fluidsynth, "-ni", "-q", "-R", "0", "-C", "0", "-o", f"synth.polyphony={QN0_VOICES}",
                    "-o", "synth.cpu-cores=1", "-f", commands, "-r", str(RATE), "-z", str(BLOCK),
                    "-O", "float", "-T", "wav", "-F", fl_wav, SF2, mid]

        rows = [
            ("", "qn-0", f"FluidSynth {fl_version}"),
            ("the same on both sides", "", ""),
            ("  voices", f"{QN0_VOICES} (its fixed pool)", f"{QN0_VOICES} (-o synth.polyphony={QN0_VOICES})"),
            ("  reverb, chorus", "none (it has neither)", "off (-R 0 -C 0)"),
            ("  interpolation", "linear", "linear (interp 1)"),
            ("  rate, block", f"{RATE} Hz, {BLOCK} frames", f"{RATE} Hz, {BLOCK} frames (-r {RATE} -z {BLOCK})"),
            ("  threads", "1", "1 (-o synth.cpu-cores=1)"),
            ("  file written", "32-bit float WAVE", "32-bit float WAVE (-O float -T wav)"),
            ("what differs", "", ""),
            ("  channels mixed", "1 (qn-0 is mono)", "2 (FluidSynth always mixes stereo)"),
            ("  sample type", "float", fl_sample),
            ("  stolen voices", "a 10-ms fade rendered", "cut at once"),
        ]
        print(f"{a.seconds} s of four-note chords and {a.seconds} s of silence, {os.path.basename(SF2)} "
              f"program 0; {a.pairs} interleaved rounds on cpu {a.cpu}; load {loadavg()}")
        for r in rows:
            print(f"{r[0]:24s}{r[1]:24s}{r[2]}".rstrip())

        runs = []  # (qn-0 chords, qn-0 silence, fluidsynth chords, fluidsynth silence)
        for i in range(a.pairs):
            q = cpu_seconds(ours(mids["chords"]), a.cpu)
            fl = cpu_seconds(theirs(mids["chords"]), a.cpu)
            if i == 0:
                print(f"rendered: qn-0 {wave_seconds(qn_wav):.2f} s, FluidSynth {wave_seconds(fl_wav):.2f} s of audio")
            q0 = cpu_seconds(ours(mids["silence"]), a.cpu)
            fl0 = cpu_seconds(theirs(mids["silence"]), a.cpu)
            runs.append((q, q0, fl, fl0))
            ratio = f"  ratio {q / fl:.3f}" if q > 0 and fl > 0 else ""
            print(f"round {i + 1}: qn-0 {q:.2f} s (silence {q0:.2f})  fluidsynth {fl:.2f} s (silence {fl0:.2f}){ratio}")

        def spread(values):
            if values is None:
                return "-"
            return f"min {min(values):.3f}  median {statistics.median(values):.3f}  max {max(values):.3f}"

        def ratios(ours_, theirs_):
            """None when a time is not above 0 (a render too short to time)."""
            return [o / t for o, t in zip(ours_, theirs_)] if min(ours_ + theirs_) > 0 else None

        print("CPU seconds (user + system)   whole run                             notes (run less silence)")
        for name, whole, notes in (
                ("qn-0", [r[0] for r in runs], [r[0] - r[1] for r in runs]),
                ("fluidsynth", [r[2] for r in runs], [r[2] - r[3] for r in runs]),
                ("ratio qn-0/fluidsynth", ratios([r[0] for r in runs], [r[2] for r in runs]),
                 ratios([r[0] - r[1] for r in runs], [r[2] - r[3] for r in runs]))):
            print(f"{name:30s}{spread(whole):38s}{spread(notes)}")
        print(f"ratios: {QN0_VOICES} voices, no reverb or chorus, linear interpolation on both sides;\n"
              f"        still FluidSynth mixes 2 channels in {fl_sample} and cuts stolen voices, "
              f"qn-0 mixes 1 in float and fades them")
        print(f"load after: {loadavg()}")


if __name__ == "__main__":
    main()
