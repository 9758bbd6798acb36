#!/usr/bin/env bash
# Renders the demo projects through tw_vst: each project in assets/tw_vst/
# is packed into a plug-in of its own with twpack and rendered with
# plughost. Prints the files it wrote, one a line; prints nothing when the
# plug-in, the tools or the projects are not there yet.
set -euo pipefail
BUILD=${1:-build-release}
OUT=${2:-out}
PLUGIN="$BUILD/plugins/tw_vst.so"
TWPACK="$BUILD/bin/twpack"
PLUGHOST="$BUILD/bin/plughost"
[ -f "$PLUGIN" ] && [ -x "$TWPACK" ] && [ -x "$PLUGHOST" ] || exit 0
shopt -s nullglob
projects=(assets/tw_vst/*.twp)
[ ${#projects[@]} -gt 0 ] || exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for project in "${projects[@]}"; do
  name=$(basename "$project" .twp)
  packed="$work/$name.so"
  "$TWPACK" "$project" --plugin "$PLUGIN" --out "$packed" >/dev/null
  midi=()
  [ -f "assets/tw_vst/$name.mid" ] && midi=(--midi "assets/tw_vst/$name.mid")
  "$PLUGHOST" render "$packed" "${midi[@]}" --seconds 4 --out "$OUT/tw_vst-$name.wav" >/dev/null
  echo "$OUT/tw_vst-$name.wav"
done
