#!/usr/bin/env bash
# Renders a short arpeggio through Debian's Kars and Nekobi instruments with
# plughost. Arguments: BUILD OUT. Prints each file it wrote, one a line.
set -euo pipefail
BUILD=$1
OUT=$2
PLUGHOST="$BUILD/bin/plughost"
if [ ! -x "$PLUGHOST" ]; then
  echo "10-plughost: $PLUGHOST not built, skipped" >&2
  exit 0
fi
mkdir -p "$OUT"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A format 0 Standard MIDI File, 96 ticks per quarter at 120 bpm: eighth notes.
track="$work/track"
printf '\x00\xff\x51\x03\x07\xa1\x20' >"$track"
for note in 3c 40 43 48 43 40 3c 37 3c; do
  printf "\\x00\\x90\\x$note\\x64\\x30\\x80\\x$note\\x00" >>"$track"
done
printf '\x00\xff\x2f\x00' >>"$track"
len=$(stat -c %s "$track")
midi="$work/arpeggio.mid"
printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk' >"$midi"
printf "\\x$(printf %02x $((len >> 24 & 255)))\\x$(printf %02x $((len >> 16 & 255)))\\x$(printf %02x $((len >> 8 & 255)))\\x$(printf %02x $((len & 255)))" >>"$midi"
cat "$track" >>"$midi"

for name in Kars Nekobi; do
  plugin="/usr/lib/vst/$name-vst.so"
  if [ ! -r "$plugin" ]; then
    echo "10-plughost: $plugin not installed (dpf-plugins-vst), skipped" >&2
    continue
  fi
  wav="$OUT/plughost-$(echo "$name" | tr 'A-Z' 'a-z').wav"
  "$PLUGHOST" render "$plugin" --midi "$midi" --out "$wav" >&2
  echo "$wav"
done
