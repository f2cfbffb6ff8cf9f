#!/bin/sh
# A named pipe given to the player window as a song, end to end on a real X server (Xvfb)
# driven by xdotool and a PulseAudio null sink: opening a pipe would wait for a writer that never
# comes. With -load the window comes up at once and says why the file was refused; through the
# open dialog the same; afterwards the window still opens a real song, and Ctrl+Q ends it.
#   test_fifo_e2e.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
tool=$2
. "$(dirname "$0")/windowtest.sh"
# answer TITLE KEY: the box titled TITLE shows; KEY closes it.
answer() {
    box=$(find_window 10 "$1")
    [ -n "$box" ] || fail "no window titled $1"
    focus "$box"
    xdotool key "$2"
    wait_for 10 window_gone "$1" || fail "the window titled $1 stays"
}

start_sound_server
start_display
"$tool" windowsong "$work" >/dev/null || fail "cannot make the test song"
mkfifo "$work/pipe.zlk"

ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$zelk" -load "$work/pipe.zlk" >"$work/zelk.out" 2>"$work/zelk.err" </dev/null &
player=$!
answer "Load Error" Return
grep -qF "$work/pipe.zlk - it is a named pipe, not a file" "$work/zelk.err" || fail "the refusal is not logged"
window=$(find_window 10 "Zelk")
[ -n "$window" ] || fail "no player window after the refusal"
echo "ok   -load of a named pipe is refused at once"

# The open dialog: the pipe is refused with a box; a real song then opens.
focus "$window"
xdotool key ctrl+o
answer_file() {
    dialog=$(find_window 10 "Open")
    [ -n "$dialog" ] || fail "Ctrl+O showed no open dialog"
    focus "$dialog"
    xdotool type --delay 10 "$1"
    xdotool key Return
}
answer_file "$work/pipe.zlk"
answer "Load Error" Return
echo "ok   the open dialog's named pipe is refused"

focus "$(find_window 10 "Zelk")"
xdotool key ctrl+o
answer_file "$work/song.zlk"
window=$(find_window 20 "Test song")
[ -n "$window" ] || fail "the window does not open a song after the refusals"
echo "ok   the window stays usable"

focus "$window"
xdotool key ctrl+q
wait_for 10 player_exited || fail "Ctrl+Q does not close the window"
wait "$player"
rc=$?
player=""
[ "$rc" -eq 0 ] || fail "the player exits with $rc"
echo "ok   named pipes end-to-end test"
