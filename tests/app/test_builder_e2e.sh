#!/bin/sh
# The song builder end to end: a real X server (Xvfb) driven by xdotool. A folder of stems
# dragged onto the player window opens the builder; once the stems are analysed, keys split the
# sections at the cursor, Alt+S saves through the file dialog, and the player opens the song
# built, with the section added.
#   test_builder_e2e.sh PATH-TO-ZELK PATH-TO-ZELK-SONG PATH-TO-ZELK_TESTTOOL PATH-TO-ZELK_DRAGSOURCE
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
song_tool=$2
tool=$3
dragsource=$4
. "$(dirname "$0")/windowtest.sh"

start_sound_server
start_display

# The test song's stems, unpacked into a folder of their own without the manifest.
"$tool" windowsong "$work" >/dev/null || fail "cannot make the test song"
"$song_tool" unpack "$work/song.zlk" "$work/unpacked" >/dev/null || fail "cannot unpack the test song"
mkdir "$work/Stems"
cp "$work"/unpacked/stems/* "$work/Stems/"
open_song block
block=$(sed -n "s/^target block //p" "$work/zelk.out")
sections() { "$song_tool" info "$1" | sed -n 's/^Sections (\([0-9]*\)):$/\1/p'; }

ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$dragsource" "$work/Stems" >"$work/drag.out" 2>&1 &
helper=$!
from=$(find_window 10 "Drag source")
[ -n "$from" ] || fail "the drag source shows no window"
eval "$(xdotool getwindowgeometry --shell "$from")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) mousedown 1
sleep 0.3
for step in 1 2 3 4 5; do
    xdotool mousemove $((X - step * 100)) $((Y - step * 60))
    sleep 0.1
done
xdotool mousemove "${block% *}" "${block#* }"
sleep 0.3
xdotool mouseup 1
builder=$(find_window 10 "New Song from Stems")
[ -n "$builder" ] || fail "the drop of a folder opened no song builder"
grep -q "drop accepted" "$work/drag.out"
check $? "the window takes a folder of stems"

# The analysis of a few seconds of stems is quick; the section strip then has the focus.
sleep 4
focus "$builder"
xdotool key End Left s
sleep 0.3
xdotool key alt+s
dialog=$(find_window 10 "Save Song")
[ -n "$dialog" ] || fail "Save Song showed no file dialog"
focus "$dialog"
xdotool key ctrl+a
xdotool type "$work/built.zlk"
xdotool key Return
wait_for 30 test -s "$work/built.zlk"
check $? "the song is built"
[ -n "$(find_window 20 "Stems")" ]
check $? "the player opens the song built"
# The stems' few seconds make one section; the split makes two.
[ "$(sections "$work/built.zlk")" = 2 ]
check $? "the split is in the song"

exit "$failures"
