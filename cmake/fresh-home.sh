#!/usr/bin/env bash
# Runs a command with a home folder of its own: a fresh folder under
# $TEST_TMPDIR (else the temporary folder) becomes HOME, the XDG folders
# point inside it, and it is removed when the command ends. The command's
# exit status is the script's.
set -eu
base=${TEST_TMPDIR:-${TMPDIR:-/tmp}}
home=$(mktemp -d "$base/home-XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/.local/state"
export HOME="$home" TW_TEST_HOME="$home"
export XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state"
status=0
"$@" || status=$?
exit "$status"
