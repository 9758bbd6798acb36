#!/usr/bin/env bash
# The pass-through project, once as a ".dat" beside a copy of tw_vst.so and
# once packed by twpack, loads in plughost and passes audio through
# bit-exactly at host blocks 32 and 441. A project of add-on modules does
# the same. A variant whose patch memory holds two patch parameters lists
# them as host parameters. plughost tells the user what went wrong: a
# refused chunk (non-zero exit), an input file for a plug-in without inputs
# (a warning), a program past the one there is; and finds a plug-in named
# without a folder. twpack refuses a damaged project with the loader's
# message.
# Usage: plughost_passthrough.sh BUILD_DIR   (exit 77: tools not built)
set -euo pipefail
BUILD=$1
for f in plugins/tw_vst.so plugins/PV_Sleeper.twp bin/twpack bin/plughost bin/tw_vst_demo_project; do
  [ -e "$BUILD/$f" ] || { echo "skipped: $BUILD/$f not built"; exit 77; }
done
command -v python3 >/dev/null || { echo "skipped: python3 missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$BUILD/plugins/tw_vst.so" "$work/thru.so"
"$BUILD/bin/tw_vst_demo_project" "$work/thru.dat"
"$BUILD/bin/twpack" "$work/thru.dat" --plugin "$BUILD/plugins/tw_vst.so" --out "$work/packed.so" >/dev/null
python3 - "$work/in.wav" <<'PY'
import random, struct, sys
random.seed(7)
n = 11025
data = b''.join(struct.pack('<ff', random.uniform(-1, 1), random.uniform(-1, 1)) for _ in range(n))
fmt = struct.pack('<IHHIIHH', 16, 3, 2, 44100, 44100 * 8, 8, 32)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVEfmt ' + fmt +
                              b'data' + struct.pack('<I', len(data)) + data)
PY
for plugin in thru packed; do
  info=$("$BUILD/bin/plughost" info "$work/$plugin.so")
  for want in "name: Thru" "unique id: 'TwPt'" "inputs: 2" "outputs: 2" '"Left Out"' "programs: 1"; do
    grep -qF "$want" <<<"$info" || { echo "$plugin: info lacks '$want'"; echo "$info"; exit 1; }
  done
  for block in 32 441; do
    "$BUILD/bin/plughost" render "$work/$plugin.so" --in "$work/in.wav" --block "$block" --seconds 0.25 \
      --out "$work/out-$plugin-$block.wav" >/dev/null
  done
done
python3 - "$work" <<'PY'
import struct, sys
def samples(path):
    d = open(path, 'rb').read()
    i = 12
    fmt = data = None
    while i + 8 <= len(d):
        cid, size = d[i:i + 4], struct.unpack('<I', d[i + 4:i + 8])[0]
        if cid == b'fmt ': fmt = struct.unpack('<HH', d[i + 8:i + 12])
        if cid == b'data': data = d[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    return fmt, data
work = sys.argv[1]
fin, din = samples(f'{work}/in.wav')
for plugin in ('thru', 'packed'):
    for block in (32, 441):
        fout, dout = samples(f'{work}/out-{plugin}-{block}.wav')
        if fout != fin or dout[:len(din)] != din:
            sys.exit(f'{plugin} block {block}: output differs from input')
PY
# A project of add-on modules (embedded in it, written out to the user's
# data folder on load) plays the input through unchanged.
cp "$BUILD/plugins/tw_vst.so" "$work/addons.so"
"$BUILD/bin/tw_vst_demo_project" --addons "$BUILD/plugins" "$work/addons.dat"
XDG_DATA_HOME="$work/data" "$BUILD/bin/plughost" render "$work/addons.so" --in "$work/in.wav" --block 128 \
  --seconds 0.25 --out "$work/out-addons.wav" >"$work/addons.log" 2>&1 || { cat "$work/addons.log"; exit 1; }
if grep -q "Can't" "$work/addons.log"; then cat "$work/addons.log"; exit 1; fi
python3 - "$work" <<'PY'
import struct, sys
def data(path):
    d = open(path, 'rb').read()
    i = 12
    while i + 8 <= len(d):
        cid, size = d[i:i + 4], struct.unpack('<I', d[i + 4:i + 8])[0]
        if cid == b'data': return d[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
work = sys.argv[1]
din, dout = data(f'{work}/in.wav'), data(f'{work}/out-addons.wav')
if dout[:len(din)] != din:
    sys.exit('add-on project: output differs from input')
PY
# Patch parameters become host parameters, sorted by name.
cp "$BUILD/plugins/tw_vst.so" "$work/params.so"
"$BUILD/bin/tw_vst_demo_project" --patch-parameters "$work/params.dat"
info=$("$BUILD/bin/plughost" info "$work/params.so")
for want in "parameters: 2" '0: "Drive" = "1.00" ""' '1: "Level" = "2.50" "" (0.25)'; do
  grep -qF "$want" <<<"$info" || { echo "params: info lacks '$want'"; echo "$info"; exit 1; }
done
# What went wrong is said.
expect_fail() {  # expect_fail WANT COMMAND...: fails, and says WANT on stderr
  local want=$1
  shift
  local err
  if err=$("$@" 2>&1 >/dev/null); then echo "should have failed: $*"; exit 1; fi
  grep -qF -- "$want" <<<"$err" || { echo "'$*' does not say '$want':"; echo "$err"; exit 1; }
}
head -c 40 /dev/zero >"$work/zero.chunk"
expect_fail "refused the chunk" "$BUILD/bin/plughost" render "$work/thru.so" --seconds 0.1 \
  --chunk-in "$work/zero.chunk" --out "$work/never.wav"
expect_fail "bytes was refused" "$BUILD/bin/plughost" render "$work/thru.so" --seconds 0.1 \
  --chunk-in "$work/zero.chunk" --out "$work/never.wav"
[ ! -e "$work/never.wav" ] || { echo "a refused chunk still rendered"; exit 1; }
expect_fail "the plug-in has 1 program" "$BUILD/bin/plughost" render "$work/thru.so" --seconds 0.1 \
  --program 1 --out "$work/never.wav"
cp "$BUILD/plugins/tw_vst.so" "$work/synth.so"
"$BUILD/bin/tw_vst_demo_project" --synth "$work/synth.dat"
err=$("$BUILD/bin/plughost" render "$work/synth.so" --in "$work/in.wav" --seconds 0.1 --out "$work/synth.wav" 2>&1)
grep -qF "has no audio inputs" <<<"$err" || { echo "no warning for --in without inputs: $err"; exit 1; }
# A plug-in named without a folder is the file here, not a library search.
(cd "$work" && "$BUILD/bin/plughost" info thru.so | grep -qF "name: Thru") || { echo "bare name not found"; exit 1; }
mkdir -p "$work/sub"
cp "$work/thru.so" "$work/thru.dat" "$work/sub/"
(cd "$work" && "$BUILD/bin/plughost" info sub/thru.so | grep -qF "name: Thru") || { echo "relative path not found"; exit 1; }
# twpack loads the project first and refuses a damaged one.
head -c 300 "$work/thru.dat" >"$work/cut.dat"
expect_fail "Project could not be read" "$BUILD/bin/twpack" "$work/cut.dat" --plugin "$BUILD/plugins/tw_vst.so" \
  --out "$work/cut.so"
[ ! -e "$work/cut.so" ] || { echo "twpack packed a damaged project"; exit 1; }
echo ok
