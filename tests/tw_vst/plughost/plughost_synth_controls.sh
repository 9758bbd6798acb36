#!/usr/bin/env bash
# The synth demo's panel controls in plughost, packed with twpack as the
# demo packs it: "info" lists the cutoff and volume sliders as host
# parameters with their display texts; "render --param" of the cutoff
# brightens the sound and of the volume halves it; a chunk saved after a
# change restores it in a fresh instance.
# Usage: plughost_synth_controls.sh BUILD_DIR   (exit 77: tools not built)
set -euo pipefail
BUILD=$1
for f in plugins/tw_vst.so bin/plughost bin/twpack bin/tw_vst_demo_project; do
  [ -e "$BUILD/$f" ] || { echo "skipped: $BUILD/$f not built"; exit 77; }
done
command -v python3 >/dev/null || { echo "skipped: python3 missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BUILD/bin/tw_vst_demo_project" --synth "$work/synth.twp"
"$BUILD/bin/twpack" "$work/synth.twp" --plugin "$BUILD/plugins/tw_vst.so" --out "$work/synth.so" >/dev/null
[ -d "$BUILD/plugins/skins" ] && ln -sfn "$(cd "$BUILD/plugins/skins" && pwd)" "$work/skins"
host="$BUILD/bin/plughost"
"$host" info "$work/synth.so" > "$work/info.txt"
grep -q '^parameters: 2$' "$work/info.txt" || { cat "$work/info.txt"; echo "FAIL: two host parameters"; exit 1; }
grep -q '0: "Cutoff" = "0.000"' "$work/info.txt" || { cat "$work/info.txt"; echo "FAIL: cutoff listed"; exit 1; }
grep -q '1: "Volume" = "10.000"' "$work/info.txt" || { cat "$work/info.txt"; echo "FAIL: volume listed"; exit 1; }
render() { "$host" render "$work/synth.so" --seconds 2 --block 256 --out "$work/$1.wav" "${@:2}" >/dev/null; }
render plain
render bright --param 0=0.8
render quiet --param 1=0.5 --chunk-out "$work/quiet.chunk"
render restored --chunk-in "$work/quiet.chunk"
python3 -B - "$(dirname "$0")" "$work" <<'PY'
import math, sys
sys.path.insert(0, sys.argv[1])
from wave_channels import left
def rms(x): return math.sqrt(sum(v * v for v in x) / len(x))
def rough(x): return sum(abs(x[k] - x[k - 1]) for k in range(1, len(x))) / len(x)
w = sys.argv[2]
plain, bright, quiet, restored = (left(f'{w}/{n}.wav') for n in ('plain', 'bright', 'quiet', 'restored'))
tail = slice(len(plain) // 10, None)  # after the controls' ramps
if not rough(bright[tail]) > 1.5 * rough(plain[tail]): sys.exit(f'FAIL: the cutoff does not brighten the sound: {rough(bright[tail]):.5f} vs {rough(plain[tail]):.5f}')
ratio = rms(quiet[tail]) / rms(plain[tail])
if abs(ratio - 0.5) > 0.01: sys.exit(f'FAIL: volume 5 V gives {ratio:.3f} of the level, want 0.5')
ratio = rms(restored[tail]) / rms(plain[tail])
if abs(ratio - 0.5) > 0.01: sys.exit(f'FAIL: the chunk restores {ratio:.3f} of the level, want 0.5')
print('ok')
PY
