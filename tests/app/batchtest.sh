# shellcheck shell=sh
# Sourced by the tests of the batch jobs: makes $work (removed at exit) and a preference store of
# this run's own in it, so that the song registry starts empty; no display, so no window.
# fail MESSAGE reports and counts a failure in $failures; the test goes on.
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

fail() { echo "FAIL $*"; failures=$((failures + 1)); }
