# shellcheck shell=sh disable=SC2154 # $zelk and $tool are the caller's
# Sourced by the tests that drive the window on an X server (Xvfb) and a PulseAudio null sink of
# their own. Skips the test (exit 77) when either is missing, makes $work, and at exit stops the
# processes whose ids are in $player and $helper, then both servers, and removes $work.
# fail MESSAGE ends the test (what follows depends on it), showing the ends of the logs;
# check STATUS NAME reports NAME, counts a failure in $failures and goes on.
. "$(dirname "$0")/soundserver.sh"
. "$(dirname "$0")/xdisplay.sh"
missing=$(sound_server_missing || display_missing) && { echo "SKIP: $missing not installed"; exit 77; }

work=$(mktemp -d)
player=""
helper=""
failures=0
stop_process() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null; }
cleanup() {
    stop_process "$player"
    stop_process "$helper"
    stop_sound_server
    stop_display
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL $*"
    for log in server.log xvfb.log zelk.err; do
        [ -s "$work/$log" ] && { echo "--- $log"; tail -20 "$work/$log"; }
    done
    exit 1
}
check() {
    if [ "$1" -eq 0 ]; then echo "ok   $2"; else echo "FAIL $2"; failures=$((failures + 1)); return 1; fi
}
player_exited() { ! kill -0 "$player" 2>/dev/null; }
# open_test_song TARGET: makes the test song (zelk_testtool windowsong) and its export,
# $work/export.wav, then opens it as open_song does.
open_test_song() {
    "$tool" windowsong "$work" >/dev/null || fail "cannot make the test song"
    "$zelk" -export "$work/export.wav" -load "$work/song.zlk" >/dev/null 2>&1 || fail "cannot export the test song"
    open_song "$1"
}
# open_song TARGET: opens $work/song.zlk ("Test song") with -debug (the log in zelk.err, the
# click targets in zelk.out); sets $window once the window shows and has printed the target
# TARGET.
open_song() {
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ZELK_PRINT_TARGETS=1 \
        "$zelk" -debug -load "$work/song.zlk" >"$work/zelk.out" 2>"$work/zelk.err" </dev/null &
    player=$!
    window=$(find_window 30 "Test song")
    [ -n "$window" ] || fail "no window titled after the song"
    wait_for 10 grep -q "^target $1" "$work/zelk.out" || fail "the window printed no targets"
}
