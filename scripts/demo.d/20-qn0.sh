#!/usr/bin/env bash
# Renders assets/qn-0/demo.mid through qn-0 with Debian's GM SoundFont.
# Args: BUILD OUT. Prints each file it wrote, one a line.
set -euo pipefail
BUILD=$1
OUT=$2
HOST="$BUILD/bin/plughost"
PLUGIN="$BUILD/plugins/qn-0.so"
SF2=/usr/share/sounds/sf2/TimGM6mb.sf2
MIDI=assets/qn-0/demo.mid

if [ ! -x "$HOST" ] || [ ! -f "$PLUGIN" ]; then
  echo "qn-0 demo: $HOST or $PLUGIN is not built; skipped" >&2
  exit 0
fi
if [ ! -f "$SF2" ]; then
  echo "qn-0 demo: $SF2 is missing (package timgm6mb-soundfont); skipped" >&2
  exit 0
fi
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The plug-in keeps its recent-files list in the preferences folder: point
# it at the scratch folder so the demo leaves the user's list alone.
export XDG_CONFIG_HOME="$work/config"

# The sound file is chosen through the state chunk, written as the README
# shows it.
"$HOST" qn0-state "$PLUGIN" --sound-file "$SF2" --out "$work/sf2.chunk" >&2

"$HOST" render "$PLUGIN" --midi "$MIDI" --out "$OUT/qn-0-demo.wav" --chunk-in "$work/sf2.chunk" --block 441 >&2
echo "$OUT/qn-0-demo.wav"

# The editor with the GM SoundFont loaded, as a user sees it.
"$HOST" editor "$PLUGIN" --png "$OUT/qn-0-editor.png" --chunk-in "$work/sf2.chunk" >&2
echo "$OUT/qn-0-editor.png"
