#!/usr/bin/env bash
# A knob turned in plughost's headless editor: tw_vst packed with the slider
# project (a "Level" knob, 0..10 V at 5 V, whose skin knob moves 0.5 % of
# the range per pixel of a vertical drag) takes a 50-pixel drag up on the
# knob, which plughost moves in eight steps; the plug-in tells the host
# once per step, rising, ending at the new normalised value 0.75; the chunk
# saved after the drag holds 7.5 V, and a render from that chunk plays the
# new level (0.5 x 7.5 / 10 = 0.375). "info" lists the knob with its display
# text, and "render --param" of it sets the level (0.2: 0.1).
# Usage: plughost_slider_editor.sh BUILD_DIR   (exit 77: tools not built)
set -euo pipefail
BUILD=$1
for f in plugins/tw_vst.so bin/twpack bin/plughost bin/tw_vst_demo_project; do
  [ -e "$BUILD/$f" ] || { echo "skipped: $BUILD/$f not built"; exit 77; }
done
command -v python3 >/dev/null || { echo "skipped: python3 missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BUILD/bin/tw_vst_demo_project" --slider "$work/slider.twp"
"$BUILD/bin/twpack" "$work/slider.twp" --plugin "$BUILD/plugins/tw_vst.so" --out "$work/slider.so" >/dev/null
[ -d "$BUILD/plugins/skins" ] && ln -sfn "$(cd "$BUILD/plugins/skins" && pwd)" "$work/skins"
host="$BUILD/bin/plughost"
# The knob's centre (tests/tw_vst/editor/test_panel_control_editor.cpp checks it).
"$host" editor "$work/slider.so" --drag 34,69:0,-50 --chunk-out "$work/after.chunk" --png "$work/editor.png" \
  2>"$work/log"
grep 'automated' "$work/log" | sed 's/.* = //' > "$work/automated" || true
python3 - "$work/automated" <<'PY' || { cat "$work/log"; exit 1; }
import sys
v = [float(x) for x in open(sys.argv[1]).read().split()]
if len(v) != 8: sys.exit(f'FAIL: {len(v)} automation reports, want one per step of the drag (8)')
if any(b <= a for a, b in zip(v, v[1:])): sys.exit(f'FAIL: the reports do not rise: {v}')
if abs(v[-1] - 0.75) > 1e-6: sys.exit(f'FAIL: the last report is {v[-1]}, want 0.75')
PY
[ -s "$work/editor.png" ] || { echo "FAIL: no picture"; exit 1; }
"$host" info "$work/slider.so" > "$work/info.txt"
grep -q '0: "Level" = "5.000"' "$work/info.txt" || { cat "$work/info.txt"; echo "FAIL: the packed plug-in starts at 5 V"; exit 1; }
"$host" render "$work/slider.so" --seconds 0.2 --out "$work/after.wav" --chunk-in "$work/after.chunk" >/dev/null 2>&1
"$host" render "$work/slider.so" --seconds 0.2 --out "$work/param.wav" --param 0=0.2 >/dev/null 2>&1
python3 -B - "$(dirname "$0")" "$work" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from wave_channels import left
for name, want, what in (('after', 0.375, 'after the chunk'), ('param', 0.1, 'with --param 0=0.2')):
    got = left(f'{sys.argv[2]}/{name}.wav')[-1]
    if abs(got - want) > 1e-4: sys.exit(f'FAIL: the level {what} is {got:.5f}, want {want}')
print('ok')
PY
