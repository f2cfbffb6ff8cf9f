#!/bin/sh
# A song played in the window to its end is heard to its last frame: a real X server (Xvfb)
# driven by xdotool, a PulseAudio null sink as the sound card. Space plays a short song; once
# the window has stopped at the end, the sink's monitor must hold every frame of the export, the
# loud ones at the very end too (the stream is not stopped before it has played out).
#   test_playtoend_e2e.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
tool=$2
. "$(dirname "$0")/windowtest.sh"

start_sound_server
start_display

# A few seconds of song whose parts sound to the end of the mix, opened with -debug: the
# document says when the song's end stopped it.
open_test_song banner
# Keys go to the window under the pointer as well as to the focused one.
# shellcheck disable=SC2046 # the two coordinates are two arguments
xdotool mousemove $(sed -n "s/^target banner //p" "$work/zelk.out")
focus "$window"

start_recording "$work/recording.raw"
xdotool key space
wait_for 30 grep -q "End of Song: stopping automatically" "$work/zelk.err" || fail "playback did not reach the end"
stop_recording

"$tool" compare "$work/recording.raw" "$work/export.wav" all || fail "the recording lacks frames of the export"
echo "ok   a song played to its end is heard to its last frame"
