#!/bin/sh
# The player window end to end with song data that used to break it, on a real X server (Xvfb,
# 1280 x 800) driven by xdotool, a PulseAudio null sink as the sound card:
# - a song with a 300-character track name and a 4000 x 3000 band picture opens inside the
#   screen and the window still shrinks;
# - a mix whose song file was moved: the loader's question comes up alone (the loading window
#   does not cover it), is answered from the keyboard, the song is found through the open
#   dialog and the load completes.
# Leaves a screenshot in SCREENSHOT-DIR/window_songdata_e2e.png.
#   test_window_songdata_e2e.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL SCREENSHOT-DIR
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
tool=$2
shots=$3
. "$(dirname "$0")/windowtest.sh"
# start_player ARGS...: zelk in the background, its output in zelk.out and zelk.err.
start_player() {
    # The ALSA pulse plugin's leaks are not ours (see test_soundserver.sh).
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$zelk" "$@" >"$work/zelk.out" 2>"$work/zelk.err" \
        </dev/null &
    player=$!
}
# quit WINDOW: Ctrl+Q there; the player must exit with 0.
quit() {
    focus "$1"
    xdotool key ctrl+q
    if wait_for 10 player_exited; then
        wait "$player"
        check $? "$2: the player exits with 0"
    else
        check 1 "$2: Ctrl+Q closes the window"
        kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
    fi
    player=""
}
# size WINDOW: sets X, Y, WIDTH and HEIGHT.
size() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

start_sound_server
start_display

# Song data as large as a file may carry: the window fits the screen and can be made smaller.
"$tool" hostilesong "$work" >/dev/null || fail "cannot make the hostile song"
start_player -load "$work/hostile.zlk"
window=$(find_window 30 "Hostile song")
[ -n "$window" ] || fail "no window titled after the hostile song"
sleep 0.5
size "$window"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 800 ]
check $? "a 300-character name and a 4000 x 3000 picture leave it inside the screen: ${WIDTH}x${HEIGHT}+${X}+${Y}"
mkdir -p "$shots"
if command -v import >/dev/null 2>&1; then
    import -window root "$shots/window_songdata_e2e.png" && echo "     screenshot: $shots/window_songdata_e2e.png"
fi
xdotool windowsize "$window" 900 600
sleep 0.5
size "$window"
[ "$WIDTH" -le 900 ] && [ "$HEIGHT" -le 600 ]
check $? "the window shrinks to 900 x 600 (${WIDTH}x${HEIGHT})"
quit "$window" "hostile song"

# A mix of a song that has moved since: the question is the only window titled "Zelk" (the
# loading window's title too) for well past the loading window's 500 ms, and takes the keys.
mkdir "$work/first"
"$tool" windowsong "$work/first" >/dev/null || fail "cannot make the test song"
"$zelk" -save "$work/mix.zlk" -load "$work/first/song.zlk" >/dev/null 2>&1 || fail "cannot save a mix"
mv "$work/first" "$work/moved"
start_player -load "$work/mix.zlk"
asked=$(find_window 30 "Zelk")
[ -n "$asked" ] || fail "no question about the moved song"
sleep 1.5
[ "$(xdotool search --onlyvisible --name '^Zelk$' 2>/dev/null | wc -l)" -eq 1 ]
check $? "the question stands alone, no loading window over it"
focus "$asked"
# "Find File" is left of the default button "Cancel".
xdotool key shift+Tab space
opened=$(find_window 10 "Open")
if [ -n "$opened" ]; then
    check 0 "Find File opens the open dialog"
    focus "$opened"
    xdotool type --delay 10 "$work/moved/song.zlk"
    xdotool key Return
    window=$(find_window 30 "Test song")
    [ -n "$window" ]
    check $? "the mix loads from the song in its new place"
    ! grep -q "Load error" "$work/zelk.err"
    check $? "no load error"
    [ -n "$window" ] && quit "$window" "moved song"
else
    check 1 "Find File opens the open dialog"
fi

[ "$failures" -eq 0 ] || { echo "--- zelk.err"; tail -30 "$work/zelk.err"; exit 1; }
echo "ok   window song data end-to-end test"
