#!/usr/bin/env bash
# The comparator, NOT gate and sample-and-hold project as a ".dat" beside a
# copy of tw_vst.so renders in plughost exactly as the modules' rules
# predict from its input file: left 5 V (0.5) where the left input is at
# or below 0 V, right the right input held from each sample where that
# level rises. Host blocks 64 and 441.
# Usage: plughost_logic.sh BUILD_DIR   (exit 77: tools not built)
set -euo pipefail
BUILD=$1
for f in plugins/tw_vst.so bin/plughost bin/tw_vst_demo_project; do
  [ -e "$BUILD/$f" ] || { echo "skipped: $BUILD/$f not built"; exit 77; }
done
command -v python3 >/dev/null || { echo "skipped: python3 missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$BUILD/plugins/tw_vst.so" "$work/logic.so"
"$BUILD/bin/tw_vst_demo_project" --logic "$work/logic.dat"
python3 - "$work/in.wav" <<'PY'
import math, struct, sys
n = 11025
frames = []
for i in range(n):
    left = 0.8 * math.sin(0.013 * i + 0.3) * math.cos(0.0007 * i)
    right = (i % 1000) / 1000.0 - 0.5
    frames.append(struct.pack('<ff', left, right))
data = b''.join(frames)
fmt = struct.pack('<IHHIIHH', 16, 3, 2, 44100, 44100 * 8, 8, 32)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + fmt +
                              b'data' + struct.pack('<I', len(data)) + data)
PY
for block in 64 441; do
  "$BUILD/bin/plughost" render "$work/logic.so" --in "$work/in.wav" --block "$block" --seconds 0.25 \
    --out "$work/out-$block.wav" >/dev/null
done
python3 - "$work" <<'PY'
import struct, sys
def frames(path):
    d = open(path, 'rb').read()
    i = 12
    fmt = data = None
    while i + 8 <= len(d):
        cid, size = d[i:i + 4], struct.unpack('<I', d[i + 4:i + 8])[0]
        if cid == b'fmt ': fmt = struct.unpack('<HH', d[i + 8:i + 12])
        if cid == b'data': data = d[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    if fmt != (3, 2): sys.exit(f'{path}: not 32-bit float stereo: {fmt}')
    return [struct.unpack_from('<ff', data, k) for k in range(0, len(data), 8)]
work = sys.argv[1]
inp = frames(f'{work}/in.wav')
armed, held, want = True, 0.0, []
for left, right in inp:
    level = 0.0 if left > 0.0 else 0.5
    if (level > 0.0) == armed:
        if armed: held = right
        armed = not armed
    want.append((level, held))
for block in (64, 441):
    out = frames(f'{work}/out-{block}.wav')
    if len(out) < len(want): sys.exit(f'block {block}: {len(out)} frames, want {len(want)}')
    for k, (got, exp) in enumerate(zip(out, want)):
        if got != exp:
            sys.exit(f'block {block}: frame {k} is {got}, want {exp}')
PY
echo ok
