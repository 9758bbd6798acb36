#!/usr/bin/env bash
# Draws the control gallery (tests/tw_vst/demo/GalleryProject.h): one of
# each panel control and self-drawing control in the default skin, after a
# knob drag, a list step, an envelope point moved and a drop-down opened,
# as plughost's headless editor shows it: OUT/panel-gallery.png.
# Args: BUILD OUT. Prints the file it wrote.
set -euo pipefail
BUILD=${1:-build-release}
OUT=${2:-out}
PLUGIN="$BUILD/plugins/tw_vst.so"
TWPACK="$BUILD/bin/twpack"
PLUGHOST="$BUILD/bin/plughost"
WRITER="$BUILD/bin/tw_vst_demo_project"
if [ ! -f "$PLUGIN" ] || [ ! -x "$TWPACK" ] || [ ! -x "$PLUGHOST" ] || [ ! -x "$WRITER" ]; then
  echo "50-gallery: tw_vst, twpack, plughost or tw_vst_demo_project not built, skipped" >&2
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$OUT"
"$WRITER" --gallery "$work/gallery.twp"
# The packed plug-in finds the default skin beside it.
[ -d "$BUILD/plugins/skins" ] && ln -sfn "$(cd "$BUILD/plugins/skins" && pwd)" "$work/skins"
"$TWPACK" "$work/gallery.twp" --plugin "$PLUGIN" --out "$work/gallery.so" >/dev/null
mapfile -t actions < <("$WRITER" --gallery-actions)
"$PLUGHOST" editor "$work/gallery.so" --png "$OUT/panel-gallery.png" "${actions[@]}" >/dev/null 2>&1
echo "$OUT/panel-gallery.png"
