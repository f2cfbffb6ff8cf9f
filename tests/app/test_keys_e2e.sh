#!/bin/sh
# shellcheck disable=SC2086 # a target is "X Y": unquoted, it gives xdotool its two arguments
# The player window's keys end to end, on a real X server (Xvfb) driven by xdotool with the
# server's own key repeat, and a PulseAudio null sink as the sound card. A held Space starts
# playback once and it plays on through the repeats (the sink receives the export's samples);
# Delete on a selected point of a volume line deletes the point: the mix saved with Ctrl+S
# has the one point left of the two added, and its arrangement unchanged.
#   test_keys_e2e.sh PATH-TO-ZELK PATH-TO-ZELK-SONG PATH-TO-ZELK_TESTTOOL
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
song_tool=$2
tool=$3
. "$(dirname "$0")/windowtest.sh"
# Lines of the player's log that say the stream started or stopped.
streams() { grep -c "$1 Stream" "$work/zelk.err"; }

start_sound_server
# Xvfb repeats a held key, as a desktop does.
start_display

# The test song opened with -debug: the log says each time the stream starts and stops.
open_test_song volume-left
target() { sed -n "s/^target $1 //p" "$work/zelk.out"; }
banner=$(target banner)
expand=$(target expand)
volume=$(target volume)
volume_left=$(target volume-left)
if [ -z "$banner" ] || [ -z "$expand" ] || [ -z "$volume" ]; then
    fail "targets missing: $(cat "$work/zelk.out")"
fi
xdotool mousemove $banner
focus "$window"

# Space held for two seconds: dozens of repeats, one start, and the song plays on.
start_recording "$work/recording.raw"
xdotool keydown space
sleep 2
xdotool keyup space
sleep 0.5
[ "$(streams Starting)" -eq 1 ] && [ "$(streams Stopping)" -eq 0 ]
check $? "a held Space starts playback once ($(streams Starting) starts, $(streams Stopping) stops)"
xdotool key space
stop_recording
wait_for 5 test "$(streams Stopping)" -ge 1
check $? "the next Space stops it"
"$tool" compare "$work/recording.raw" "$work/export.wav" 88200
check $? "the held Space played what the export writes"

# Two points on the drums' volume line; the second stays selected and Delete takes it.
xdotool mousemove $expand click 1
sleep 0.5
xdotool mousemove $volume click 1
sleep 0.3
xdotool mousemove $volume_left click 1
sleep 0.3
xdotool key Delete
sleep 0.3
focus "$window"
xdotool key ctrl+s
asked=$(find_window 10 "Save As")
[ -n "$asked" ] || fail "Ctrl+S showed no save dialog"
focus "$asked"
xdotool type --delay 10 "$work/saved"
xdotool key Return
wait_for 10 test -s "$work/saved.zlk"
check $? "the mix is saved"
"$song_tool" info "$work/saved.zlk" >"$work/saved.info" 2>&1
line=$(grep '^ *drums Volume:' "$work/saved.info")
[ "$(printf '%s\n' "$line" | tr ' ' '\n' | grep -c '=')" -eq 1 ]
check $? "Delete took the selected point and left the other ($line)" || sed -n '/^Mixes/,$p' "$work/saved.info"
grep -q '^ *1\. s0' "$work/saved.info" && grep -q '^ *2\. s1' "$work/saved.info" &&
    grep -q '^ *3\. s2' "$work/saved.info" && ! grep -q '^ *4\. ' "$work/saved.info"
check $? "the arrangement is unchanged" || sed -n '/^Mixes/,$p' "$work/saved.info"

focus "$window"
xdotool key ctrl+q
wait_for 10 sh -c "! kill -0 $player 2>/dev/null" || check 1 "Ctrl+Q closes the window"
wait "$player" 2>/dev/null
player=""

[ "$failures" -eq 0 ] || { echo "--- zelk.err"; tail -30 "$work/zelk.err"; exit 1; }
echo "ok   keys end-to-end test"
