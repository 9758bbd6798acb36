#!/usr/bin/env bash
# Renders what the built plug-ins can render into out/ and says what it wrote.
set -euo pipefail
BUILD=${1:-build-release}
OUT=out
mkdir -p "$OUT"

# Build only the plug-ins and tools the demo runs (those that exist yet).
available=$(cmake --build "$BUILD" --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
targets=()
for t in plughost twpack tw_vst_demo_project tw_skin_sheet qn-0 tw_vst RM_BooleanOr LN_Stereo_Balance PV_Sleeper; do
  if grep -qx "$t" <<<"$available"; then targets+=("$t"); fi
done
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target "${targets[@]}" >&2
wrote=()
for step in scripts/demo.d/*.sh; do
  [ -e "$step" ] || continue
  # Each step prints the files it wrote, one a line.
  while IFS= read -r f; do wrote+=("$f"); done < <(bash "$step" "$BUILD" "$OUT")
done
if [ ${#wrote[@]} -eq 0 ]; then
  echo "demo: nothing to render yet"
else
  echo "demo: wrote"
  printf '  %s\n' "${wrote[@]}"
fi
