#!/bin/sh
# Builds the fuzz projects with clang, writes their seed corpora and runs
# every target for a while.
#   fuzz/run.sh [SECONDS] [TARGET...]      (default 180 s, every target)
# An input that takes over 10 s counts as a hang. Corpora, crash inputs and
# logs go to build-fuzz/<area>/ in the repo root. With FUZZ_PARALLEL=1 the
# targets run side by side (niced); FUZZ_JOBS sets the build's jobs (3).
set -eu
cd "$(dirname "$0")/.."
# The plug-ins keep files in the user's data folders (tw_vst's copy of its
# built-in skin, qn-0's preferences): the seeds' makers and the targets run
# with a home folder of their own under build-fuzz/, removed at the end, as
# the tests do.
if [ -z "${TW_TEST_HOME:-}" ]; then
  mkdir -p build-fuzz
  TEST_TMPDIR="$(pwd)/build-fuzz" exec cmake/fresh-home.sh fuzz/run.sh "$@"
fi
secs=${1:-180}
[ $# -gt 0 ] && shift
only="$*"

jobs=${FUZZ_JOBS:-3}
build() {
  CXX=clang++ cmake -S "fuzz/$1" -B "build-fuzz/$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "build-fuzz/$1" -j"$jobs" >/dev/null
}

# The plug-in targets link the main tree's libraries: the whole tree is
# configured with clang and TW_FUZZ, and only these targets are built.
plugin_targets="project structure twvst_chunk qn_chunk qn_pref qn_preset wave_chunks soundfont_data block_cuts full_polyphony qn_full_queue write_timeline"
build_plugins() {
  # Made with Ninja, as the test trees are (see the Makefile).
  CMAKE_GENERATOR=Ninja CC=clang CXX=clang++ cmake -S . -B build-fuzz/plugins -DTW_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  targets=plugins_seeds
  for t in $plugin_targets; do targets="$targets fuzz_$t"; done
  # shellcheck disable=SC2086
  cmake --build build-fuzz/plugins -j"$jobs" --target $targets >/dev/null
  ln -sf "$(pwd)/build-fuzz/plugins/fuzz/"fuzz_* build-fuzz/plugins/
}

# run AREA TARGET SEEDDIR: one target; SEEDDIR relative to build-fuzz/AREA.
run1() {
  dir=build-fuzz/$1
  mkdir -p "$dir/corpus_$2" "$dir/art_$2"
  echo "fuzz_$2: ${secs}s, log in $dir/$2.log"
  rc=0
  (cd "$dir" && nice "./fuzz_$2" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 \
     -artifact_prefix="art_$2/" "corpus_$2" $3 >"$2.log" 2>&1) || rc=$?
  if [ $rc -ne 0 ]; then
    echo "fuzz_$2 FOUND A FAULT (exit $rc): see $dir/$2.log and $dir/art_$2/"
    return 1
  fi
  echo "fuzz_$2: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$dir/$2.log" | tail -1)"
}
pids=""
run() {
  case " $only " in "  "|*" $2 "*) ;; *) return 0 ;; esac
  if [ "${FUZZ_PARALLEL:-0}" = 1 ]; then
    run1 "$@" &
    pids="$pids $!"
  else
    run1 "$@" || failed=1
  fi
}

failed=0
build classlib
build plughost && build-fuzz/plughost/plughost_seeds build-fuzz/plughost/seeds
build win && build-fuzz/win/win_seeds build-fuzz/win/seeds
build vst2 && build-fuzz/vst2/vst2_seeds build-fuzz/vst2/seeds
build gfx && build-fuzz/gfx/gfx_seeds build-fuzz/gfx/seeds
build panel && mkdir -p build-fuzz/panel/seeds && cp assets/skins/default/*.txt build-fuzz/panel/seeds/
build control && mkdir -p build-fuzz/control/seeds && build-fuzz/control/control_seeds build-fuzz/control/seeds
build synth && build-fuzz/synth/synth_seeds build-fuzz/synth/seeds
build_plugins && build-fuzz/plugins/fuzz/plugins_seeds build-fuzz/plugins/seeds

run classlib archive ""
run plughost midi_file seeds/midi
run plughost wave_file seeds/wave
run plughost sound_file seeds/sound
run win resource_table seeds/table
run win elf_section seeds/elf
run vst2 fx_file seeds
run gfx png_decoder seeds/png
run gfx bmp_decoder seeds/bmp
run panel skin_text seeds
run control smf_player seeds
run synth wtbl_reader seeds
for t in $plugin_targets; do run plugins "$t" "seeds/$t"; done
for p in $pids; do wait "$p" || failed=1; done
exit $failed
