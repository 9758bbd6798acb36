#!/usr/bin/env bash
# Draws the default skin's images on one sheet with their names, through the
# panel's own skin code: out/skin-default.png. Uses the skins installed
# beside the built plug-in (else the ones in assets/). Args: BUILD OUT.
# Prints the file it wrote.
set -euo pipefail
BUILD=${1:-build-release}
OUT=${2:-out}
SHEET="$BUILD/bin/tw_skin_sheet"
if [ ! -x "$SHEET" ]; then
  echo "40-skin: $SHEET not built, skipped" >&2
  exit 0
fi
SKINS="$BUILD/plugins/skins"
[ -d "$SKINS/default" ] || SKINS=assets/skins
mkdir -p "$OUT"
"$SHEET" "$SKINS" default "$OUT/skin-default.png"
echo "$OUT/skin-default.png"
