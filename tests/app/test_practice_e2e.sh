#!/bin/sh
# The practice controls end to end, as a listener uses them: a real X server (Xvfb) driven by
# xdotool, a PulseAudio null sink as the sound card, recorded with parec.
# Loop: the middle section selected with keys, L loops it and Space plays it; the sink must
# receive, sample for sample, the arrangement with that section repeated (its pick-up into
# each next pass and its ring-out over it included, and each pass with the section's own stretch
# of the volume lines, which step inside it and after it), for three wraps and more.
# A/B: Shift+B chooses the song's other mix to compare with, Space plays from the start and B
# flips while it plays; the sink must receive mix A's export up to the flip, a crossfade of a
# few milliseconds, then mix B's from the same song frame on. The flip is found in the
# recording, not from a clock. A/B inside the loop: the section looped again, B pressed in its
# second pass; the sink must receive the loop in mix A, the crossfade, then the loop in mix B
# from the same frame, wrapping on.
# Listening state is no edit: Ctrl+Q then closes the window without asking to save. Leaves
# screenshots of the loop and of the flipped comparison in SCREENSHOT-DIR.
#   test_practice_e2e.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL SCREENSHOT-DIR
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
tool=$2
shots=$3
. "$(dirname "$0")/windowtest.sh"
# screenshot NAME: the screen into SCREENSHOT-DIR/NAME.png, when ImageMagick is there.
screenshot() {
    command -v import >/dev/null 2>&1 || return 0
    mkdir -p "$shots" && import -window root "$shots/$1.png" && echo "     screenshot: $shots/$1.png"
}

start_sound_server
start_display

# Sections s0 (1 s), s1 (0.75 s, its drums coming in before it and its bass ringing on after
# it) and s2 (3 s); the mix "Bass only" beside the active one. loop.wav: s1 repeated, from its
# start, each copy with s1's stretch of the volume lines. The two mixes as the batch export
# writes them.
"$tool" practicesong "$work" >/dev/null 2>&1 || fail "cannot make the test song"
"$zelk" -export "$work/a.wav" -load "$work/song.zlk" >/dev/null 2>&1 || fail "cannot export mix A"
"$zelk" -export "$work/b.wav" -mix "Bass only" -load "$work/song.zlk" >/dev/null 2>&1 ||
    fail "cannot export mix B"

open_song volume
# Keys go to the window under the pointer as well as to the focused one: the pointer rests on
# the first track's volume row, which is closed and takes no keys.
# shellcheck disable=SC2046 # the two coordinates are two arguments
xdotool mousemove $(sed -n "s/^target volume //p" "$work/zelk.out")
focus "$window"

# Every section selected, then Left: s1 alone, and the position at its start. L loops it.
xdotool key ctrl+a
sleep 0.3
xdotool key Left
sleep 0.3
xdotool key l
sleep 0.3
start_recording "$work/loop.raw"
xdotool key space
# Four passes and more of 0.75 s each.
sleep 3.6
xdotool key space
stop_recording
screenshot practice_loop
# Three wraps and the buffer after the third.
"$tool" compare "$work/loop.raw" "$work/loop.wav" $((3 * 33075 + 4096))
check $? "the loop plays the arrangement with the section repeated, its volume lines too, three wraps and more"

# L ends the loop; Left selects s0 and goes to the start. Shift+B opens the chooser of the mix
# to compare with, whose one entry is "Bass only".
xdotool key l
sleep 0.3
xdotool key Left
sleep 0.3
xdotool key shift+b
sleep 1
xdotool key Down Return
sleep 0.5
focus "$window"
start_recording "$work/ab.raw"
xdotool key space
# The flip falls in s2, where the two mixes differ throughout (A's drums play), so that the
# crossfade shows.
sleep 2.4
xdotool key b
sleep 1.5
xdotool key space
stop_recording
screenshot practice_ab
"$tool" compareflip "$work/ab.raw" "$work/a.wav" "$work/b.wav" 22050
check $? "B crossfades from mix A to mix B at the same song frame while it plays"

# A/B inside the loop: back to side A, s1 looped again and played; B pressed in its second
# pass. The loop holds in the mix flipped to: mix A's loop up to the flip, the crossfade, then
# "Bass only"'s loop of s1 from the same frame, wrapping on.
focus "$window"
xdotool key b
sleep 0.3
xdotool key ctrl+a
sleep 0.3
xdotool key Left
sleep 0.3
xdotool key l
sleep 0.3
start_recording "$work/abloop.raw"
xdotool key space
sleep 1.2
xdotool key b
sleep 1.8
xdotool key space
stop_recording
"$tool" compareflip "$work/abloop.raw" "$work/loop.wav" "$work/loop-bass.wav" 40000
check $? "B inside the loop crossfades to the other mix's loop, which goes on wrapping"

focus "$window"
xdotool key ctrl+q
wait_for 10 player_exited
check $? "Ctrl+Q closes the window without asking: the practice changed no mix"
wait "$player" 2>/dev/null
player=""

[ "$failures" -eq 0 ] || { echo "--- zelk.err"; tail -30 "$work/zelk.err"; exit 1; }
echo "ok   practice end-to-end test"
