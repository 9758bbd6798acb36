#!/usr/bin/env bash
# Renders what the built plug-ins can render into out/ and says what it wrote.
set -euo pipefail
BUILD=${1:-build-release}
OUT=out
mkdir -p "$OUT"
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
