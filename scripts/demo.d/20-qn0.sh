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

# The sound file is chosen through the state chunk: take the plug-in's
# default state and put the path into its 260-byte field at byte 364.
"$HOST" render "$PLUGIN" --seconds 0 --out "$work/empty.wav" --chunk-out "$work/default.chunk" 2>/dev/null
if [ "$(stat -c %s "$work/default.chunk")" -ne 624 ]; then
  echo "qn-0 demo: unexpected state size" >&2
  exit 1
fi
len=${#SF2}
{
  head -c 364 "$work/default.chunk"
  printf '%s' "$SF2"
  head -c $((260 - len)) /dev/zero
} >"$work/sf2.chunk"

"$HOST" render "$PLUGIN" --midi "$MIDI" --out "$OUT/qn-0-demo.wav" --chunk-in "$work/sf2.chunk" --block 441 >&2
echo "$OUT/qn-0-demo.wav"

# The editor with the GM SoundFont loaded, as a user sees it.
"$HOST" editor "$PLUGIN" --png "$OUT/qn-0-editor.png" --chunk-in "$work/sf2.chunk" >&2
echo "$OUT/qn-0-editor.png"
