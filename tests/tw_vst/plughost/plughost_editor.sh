#!/usr/bin/env bash
# tw_vst packed by twpack with a project that stores its skin (a tiled
# background that names each pixel) opens its editor in plughost, which
# reports the project's editor size and saves a picture of that size whose
# background pixels are the skin's and whose group box is drawn from the
# skin's "lines" image, and whose module frames show their titles: the
# plain module's "Notes" at the panel's origin, the slider's "Level".
# Usage: plughost_editor.sh BUILD_DIR   (exit 77: tools not built)
set -euo pipefail
BUILD=$1
for f in plugins/tw_vst.so bin/twpack bin/plughost bin/tw_vst_demo_project; do
  [ -e "$BUILD/$f" ] || { echo "skipped: $BUILD/$f not built"; exit 77; }
done
command -v python3 >/dev/null || { echo "skipped: python3 missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$BUILD/bin/tw_vst_demo_project" --editor "$work/editor.twp"
"$BUILD/bin/twpack" "$work/editor.twp" --plugin "$BUILD/plugins/tw_vst.so" --out "$work/editor.so" >/dev/null
size=$("$BUILD/bin/plughost" editor "$work/editor.so" --size --png "$work/editor.png" 2>"$work/log")
[ "$size" = "300x200" ] || { echo "reported size '$size', want 300x200"; cat "$work/log"; exit 1; }
python3 - "$work/editor.png" <<'PY'
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
i, idat, w, h, ctype = 8, b'', 0, 0, 0
while i < len(d):
    n, t = struct.unpack('>I4s', d[i:i + 8])
    body = d[i + 8:i + 8 + n]
    if t == b'IHDR':
        w, h, depth, ctype = struct.unpack('>IIBB', body[:10])
        assert depth == 8, 'depth %d' % depth
    elif t == b'IDAT':
        idat += body
    i += 12 + n
if (w, h) != (300, 200):
    sys.exit('picture is %dx%d, want 300x200' % (w, h))
bpp = {2: 3, 6: 4}[ctype]
raw = zlib.decompress(idat)
stride = w * bpp
rows, prev, p = [], bytearray(stride), 0
for y in range(h):
    f = raw[p]; line = bytearray(raw[p + 1:p + 1 + stride]); p += 1 + stride
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b = prev[x]
        c = prev[x - bpp] if x >= bpp else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
def pixel(x, y):
    r, g, b = rows[y][x * bpp:x * bpp + 3]
    return (r << 16) | (g << 8) | b
def background(x, y):  # tests/tw_vst/EditorProject.h
    return 0x400000 | ((x * 4) << 8) | (y * 4)
for x, y in [(5, 40), (70, 5), (10, 180), (299, 199)]:
    if pixel(x, y) != background(x % 64, y % 64):
        sys.exit('pixel %d,%d is %06x, want the skin background %06x' % (x, y, pixel(x, y), background(x % 64, y % 64)))
def lines(x, y):  # the group box's "lines" image, tests/tw_vst/EditorProject.h
    return ((x * 12) << 16) | ((y * 12) << 8) | 0x40
# The bottom-left corner of the group box (40, 50, 240, 170), its lines 2
# inside: the "lines" image's corner frame.
for x, y in [(42, 160), (49, 167), (45, 163)]:
    want = lines(x - 42, 9 + y - 160)
    if pixel(x, y) != want:
        sys.exit('group box pixel %d,%d is %06x, want the lines image %06x' % (x, y, pixel(x, y), want))
def title_ink(what, x0, y0, x1, y1):
    """The pixels of a title's text: those inside the box that differ from
    the background. One short word on one line of text."""
    inked = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if pixel(x, y) != background(x % 64, y % 64)]
    if len(inked) < 20:
        sys.exit('%s shows %d pixels over the background, want at least 20' % (what, len(inked)))
    xs = [x for x, _ in inked]
    ys = [y for _, y in inked]
    if not (15 <= max(xs) - min(xs) <= 45 and 6 <= max(ys) - min(ys) <= 16):
        sys.exit('%s\'s text spans %dx%d pixels, not one short word' % (what, max(xs) - min(xs), max(ys) - min(ys)))
    return min(xs), min(ys)
# The plain module "Notes" has no place on the panel: its frame, sized to
# its title, lies at the origin, and the title's text starts there.
left, top = title_ink('the module frame\'s title', 0, 0, 60, 30)
if left > 3 or top > 6:
    sys.exit('the module frame\'s title starts at %d,%d, not at the panel\'s origin' % (left, top))
# The slider "Level" has its frame's top-left corner at (70, 80): its
# title's text shows there over the background, on one line of text above
# the slider's knob (which starts at y = 94).
title_ink('the slider\'s title', 70, 80, 130, 94)
PY
echo ok
