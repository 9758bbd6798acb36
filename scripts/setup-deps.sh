#!/usr/bin/env bash
# Installs every build and test dependency from Debian's packages.
# Idempotent: does nothing when everything is already present.
set -euo pipefail

PACKAGES=(
  cmake g++ make ninja-build pkg-config locales binutils
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev zlib1g-dev libcairo2-dev libfontconfig-dev libx11-dev fonts-liberation2 libsndfile1-dev
  clang libclang-rt-14-dev
  timgm6mb-soundfont openttd-openmsx python3-mido midicsv
  python3-pil cmake-data gnupg python3.11-doc vim-common fp-compiler libpython3.11-testsuite
  python3-cairo
  dpf-plugins-vst lsp-plugins-vst zam-plugins dragonfly-reverb-vst
  xvfb x11-utils libxtst-dev
  valgrind
)
# Benchmark inputs only (`setup-deps.sh --bench`, run by `make bench`): a
# large GM SoundFont for timing how sound files open, and FluidSynth as the
# yardstick of bench/synth/plugin/chords_vs_fluidsynth.py, which times both
# with /usr/bin/time.
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(fluid-soundfont-gm fluidsynth time)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# Tests read numbers under a decimal-comma locale (hosts often set one).
ensure_locale() {
  if command -v locale-gen >/dev/null && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "de_DE.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_locale
  exit 0
fi

echo "setup-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_locale
