#!/usr/bin/env bash
# Runs every benchmark program that was built.
set -euo pipefail
BUILD=${1:-build-release}
found=0
while IFS= read -r b; do
  found=1
  echo "== $b"
  "$b"
done < <(find "$BUILD/bench" -type f -executable -name 'bench_*' 2>/dev/null | sort)
[ $found -eq 1 ] || echo "bench: no benchmarks built"
