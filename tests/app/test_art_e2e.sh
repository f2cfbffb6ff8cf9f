#!/bin/sh
# The art editor end to end: a real X server (Xvfb) driven by xdotool, a PulseAudio null sink
# as the sound card. "zelk -art -load SONG" opens the editor; Space plays nothing (no stream
# reaches the sound server); Ctrl+S through the save dialog writes the whole song, tracks and
# options, which zelk-song reads back; a track's hue changed through the colour dialog is in
# the saved song.
#   test_art_e2e.sh PATH-TO-ZELK PATH-TO-ZELK-SONG SONG
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
song_tool=$2
song=$3
. "$(dirname "$0")/windowtest.sh"
[ -f "$song" ] || { echo "FAIL no song at $song"; exit 1; }

start_sound_server
start_display

name=$("$song_tool" info "$song" | sed -n '1s/^Song "\(.*\)"$/\1/p')
[ -n "$name" ] || fail "zelk-song cannot read $song"

# ALSA's pulse plugin leaves allocations behind (see test_soundserver.sh).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" ZELK_PRINT_TARGETS=1 \
    "$zelk" -art -load "$song" >"$work/zelk.out" 2>"$work/zelk.err" </dev/null &
player=$!
window=$(find_window 30 "$name")
[ -n "$window" ] || fail "no window titled after the song"
focus "$window"

# Space plays nothing: the sound card's monitor stays silent (the output stream is open, as in
# the player, but never started).
start_recording "$work/recording.raw"
xdotool key space
sleep 1
stop_recording
[ -s "$work/recording.raw" ] || fail "nothing was recorded"
[ "$(tr -d '\000' <"$work/recording.raw" | wc -c)" -eq 0 ] || fail "Space played in the art editor"
echo "ok   Space plays nothing"

# A click on the first track's first block opens its colours; End takes the hue slider (the
# dialog's first control) to 360, Return is Okay.
wait_for 10 grep -q '^target block ' "$work/zelk.out" || fail "the editor printed no block position"
# shellcheck disable=SC2046 # the line's two numbers become $1 and $2
set -- $(sed -n 's/^target block \([0-9]*\) \([0-9]*\)$/\1 \2/p' "$work/zelk.out")
focus "$window"
xdotool mousemove "$1" "$2" click 1
dialog=$(find_window 10 "Track Colours")
[ -n "$dialog" ] || fail "a block click showed no colour dialog"
focus "$dialog"
xdotool key End Return
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Track Colours\$' >/dev/null 2>&1" ||
    fail "the colour dialog stayed open"
echo "ok   the colour dialog takes a new hue"

# Ctrl+S writes the whole song.
window=$(find_window 30 "$name")
focus "$window"
xdotool key ctrl+s
dialog=$(find_window 10 "Save As")
[ -n "$dialog" ] || fail "Ctrl+S showed no save dialog"
focus "$dialog"
xdotool type --delay 10 "$work/saved"
xdotool key Return
# The song is written beside and renamed into place: once there, it is whole.
wait_for 20 test -s "$work/saved.zlk" || fail "nothing was saved"
"$song_tool" info "$song" | grep -v '^  file: ' >"$work/before.info"
"$song_tool" info "$work/saved.zlk" >"$work/saved.raw" 2>&1 || fail "zelk-song cannot read the saved song"
grep -v '^  file: ' "$work/saved.raw" >"$work/saved.info"
# The tracks and options as they were but for the first track's colours; where the audio lies
# in the file may differ.
sed -n '/^  0\. /,/^  1\. /p' "$work/saved.info" >"$work/track0.info"
grep -qx '    track_hue = 360' "$work/track0.info" || fail "the new hue was not saved: $(cat "$work/track0.info")"
grep -qx '    track_sat_factor = 1.00f' "$work/track0.info" || fail "no saturation factor saved"
grep -qx '    track_val_factor = 1.00f' "$work/track0.info" || fail "no value factor saved"
grep -v '^    track_\(hue\|sat_factor\|val_factor\) = ' "$work/before.info" >"$work/before.rest"
grep -v '^    track_\(hue\|sat_factor\|val_factor\) = ' "$work/saved.info" >"$work/saved.rest"
for part in "^Tracks (" "^  options:" "= "; do
    [ "$(grep -c "$part" "$work/before.rest")" -eq "$(grep -c "$part" "$work/saved.rest")" ] ||
        fail "the saved song differs in \"$part\": $(diff "$work/before.rest" "$work/saved.rest" | head -20)"
done
grep -q "^Tracks (" "$work/saved.info" || fail "the saved file holds no tracks"
echo "ok   Ctrl+S saves the whole song with the new hue"

kill "$player" 2>/dev/null
wait "$player" 2>/dev/null
player=""
echo "ok   art editor end-to-end test"
