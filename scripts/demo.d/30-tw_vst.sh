#!/usr/bin/env bash
# Renders the demo projects through tw_vst: each project in assets/tw_vst/
# (and the pass-through and synthesizer projects the build's
# tw_vst_demo_project writes) is packed into a plug-in of its own with
# twpack and rendered with plughost, for two seconds. A project NAME.twp
# plays assets/tw_vst/NAME.mid and/or NAME.wav when present; the
# pass-through project plays a generated tone sweep. The synthesizer is an
# instrument: it plays its song (synth.mid, written beside it) for eight
# seconds, its editor is saved as OUT/tw_vst-synth-editor.png, and the
# packed plug-in stays as OUT/tw_vst-synth.so with the skins beside it
# (OUT/skins), ready to copy into a host's VST folder. Prints the files it
# wrote, one a line; prints nothing when the plug-in or the tools are not
# there yet.
set -euo pipefail
BUILD=${1:-build-release}
OUT=${2:-out}
PLUGIN="$BUILD/plugins/tw_vst.so"
TWPACK="$BUILD/bin/twpack"
PLUGHOST="$BUILD/bin/plughost"
WRITER="$BUILD/bin/tw_vst_demo_project"
[ -f "$PLUGIN" ] && [ -x "$TWPACK" ] && [ -x "$PLUGHOST" ] || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob
projects=(assets/tw_vst/*.twp)
if [ -x "$WRITER" ]; then
  "$WRITER" "$work/passthrough.twp"
  "$WRITER" --instrument "$work/synth.twp"
  projects+=("$work/passthrough.twp" "$work/synth.twp")
  if command -v python3 >/dev/null; then
    # Two seconds of a stereo sweep (left up, right down) at 44.1 kHz.
    python3 - "$work/passthrough.wav" <<'PY'
import math, struct, sys
rate, n = 44100, 88200
frames = bytearray()
pl = pr = 0.0
for i in range(n):
    t = i / n
    pl += 2 * math.pi * (200 + 1800 * t) / rate
    pr += 2 * math.pi * (2000 - 1800 * t) / rate
    frames += struct.pack('<ff', 0.4 * math.sin(pl), 0.4 * math.sin(pr))
fmt = struct.pack('<IHHIIHH', 16, 3, 2, rate, rate * 8, 8, 32)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', 36 + len(frames)) + b'WAVEfmt ' + fmt +
                              b'data' + struct.pack('<I', len(frames)) + bytes(frames))
PY
  fi
fi
[ ${#projects[@]} -gt 0 ] || exit 0
mkdir -p "$OUT"
# The packed plug-ins find the skins beside them.
[ -d "$BUILD/plugins/skins" ] && ln -sfn "$(cd "$BUILD/plugins/skins" && pwd)" "$work/skins"
for project in "${projects[@]}"; do
  name=$(basename "$project" .twp)
  dir=$(dirname "$project")
  packed="$work/$name.so"
  "$TWPACK" "$project" --plugin "$PLUGIN" --out "$packed" >/dev/null
  extra=()
  [ -f "$dir/$name.mid" ] && extra+=(--midi "$dir/$name.mid")
  [ -f "$dir/$name.wav" ] && extra+=(--in "$dir/$name.wav")
  seconds=2
  [ "$project" = "$work/synth.twp" ] && seconds=8
  "$PLUGHOST" render "$packed" "${extra[@]}" --seconds "$seconds" --out "$OUT/tw_vst-$name.wav" >/dev/null
  echo "$OUT/tw_vst-$name.wav"
  if [ "$project" = "$work/synth.twp" ]; then
    "$PLUGHOST" editor "$packed" --png "$OUT/tw_vst-$name-editor.png" 2>/dev/null
    echo "$OUT/tw_vst-$name-editor.png"
    # The instrument a user copies into a host's VST folder, skins beside it.
    cp "$packed" "$OUT/tw_vst-$name.so"
    echo "$OUT/tw_vst-$name.so"
    if [ -d "$BUILD/plugins/skins" ]; then
      rm -rf "$OUT/skins"
      cp -r "$BUILD/plugins/skins" "$OUT/skins"
      echo "$OUT/skins/"
    fi
  fi
done
