#!/bin/sh
# The player window end to end, as a person uses it: a real X server (Xvfb) driven by xdotool,
# a PulseAudio null sink as the sound card. Opens a song with -load; Space plays, and the sink
# receives the export's samples; a click on a block and Ctrl+S through the save dialog write a
# mix with that part switched; the web page button opens its http URL through xdg-open, the
# banner's page that leaves the song's folder is refused; closing with a modified mix asks and
# Cancel keeps the window; a song file dropped on the window asks about the modified mix too, and
# after Discard the dropped song plays in the window; Ctrl+Q then closes it. Leaves a screenshot
# in SCREENSHOT-DIR/window_e2e.png.
#   test_window_e2e.sh PATH-TO-ZELK PATH-TO-ZELK-SONG PATH-TO-ZELK_TESTTOOL PATH-TO-ZELK_DRAGSOURCE
#                      OTHER-SONG SCREENSHOT-DIR
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
song_tool=$2
tool=$3
dragsource=$4
other_song=$5
shots=$6
. "$(dirname "$0")/windowtest.sh"
# ask KEYS TITLE: presses KEYS in the player's window and focuses the window titled TITLE that
# they bring up; the test ends when none comes.
ask() {
    focus "$window"
    xdotool key "$1"
    asked=$(find_window 10 "$2")
    [ -n "$asked" ] || fail "$1 showed no window titled $2"
    focus "$asked"
}

start_sound_server

start_display

"$tool" windowsong "$work" >/dev/null || fail "cannot make the test song"
# The mix as the export writes it: what the sound card must receive.
"$zelk" -export "$work/export.wav" -load "$work/song.zlk" >/dev/null 2>&1 || fail "cannot export the test song"

# Pages go to the desktop through xdg-open: this one only writes down what it was given.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

# The ALSA pulse plugin's leaks are not ours (see test_soundserver.sh).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" PATH="$work/bin:$PATH" ZELK_PRINT_TARGETS=1 \
    "$zelk" -load "$work/song.zlk" >"$work/zelk.out" 2>"$work/zelk.err" </dev/null &
player=$!
window=$(find_window 30 "Test song")
[ -n "$window" ] || fail "no window titled after the song"
wait_for 10 grep -q "^target banner" "$work/zelk.out" || fail "the window printed no targets"
target() { sed -n "s/^target $1 //p" "$work/zelk.out"; }
block=$(target block)
www=$(target www)
banner=$(target banner)
{ [ -n "$block" ] && [ -n "$www" ]; } || fail "targets missing: $(cat "$work/zelk.out")"
# point TARGET [COMMAND...]: the pointer to a target ("X Y"), then xdotool's chained COMMANDs.
point() { xy=$1; shift; xdotool mousemove "${xy% *}" "${xy#* }" "$@"; }
# Keys go to the window under the pointer as well as to the focused one.
point "$banner"
focus "$window"

# Space plays from the start and Space stops: the sink's monitor holds the export's first
# second at least, sample for sample.
start_recording "$work/recording.raw"
xdotool key space
sleep 2.5
xdotool key space
stop_recording
"$tool" compare "$work/recording.raw" "$work/export.wav" 44100
check $? "Space plays what the export writes"

# A click on the drums' first block switches it off; Ctrl+S saves the mix through the dialog.
point "$block" click 1
ask ctrl+s "Save As"
xdotool type --delay 10 "$work/saved"
xdotool key Return
wait_for 10 test -s "$work/saved.zlk"
check $? "the save dialog adds .zlk and the mix is written"
"$song_tool" info "$work/saved.zlk" >"$work/saved.info" 2>&1
# "1. s0, off: drums/main" (times follow s0 when the song is at hand), and nothing else off.
[ "$(grep -c ', off: ' "$work/saved.info")" -eq 1 ] && grep -q '^ *1\. s0.*, off: drums/main$' "$work/saved.info"
check $? "the saved mix has the clicked part off" || sed -n '/^Mixes/,$p' "$work/saved.info"
"$song_tool" info "$work/song.zlk" 2>&1 | grep -q ', off: ' && check 1 "the song file is left as it was"

# The web page is an http URL and opens; the banner's page leaves the song's folder and does not.
# The refusal is logged as the click is handled, before the next click is made.
point "$banner" click 1
wait_for 10 grep -q '"../../etc/passwd" leads out' "$work/zelk.err"
check $? "the refused page is logged"
point "$www" click 1
wait_for 10 test -s "$work/opened"
[ "$(cat "$work/opened")" = "http://example.invalid/x" ]
check $? "only the http page was opened ($(tr '\n' ' ' <"$work/opened" 2>/dev/null))"

mkdir -p "$shots"
if command -v import >/dev/null 2>&1; then
    import -window root "$shots/window_e2e.png" && echo "     screenshot: $shots/window_e2e.png"
else
    echo "     no screenshot: ImageMagick's import is not installed"
fi

# A modified mix: Ctrl+Q asks; Cancel (Escape) keeps the window.
point "$block" click 1
ask ctrl+q "Zelk"
xdotool key Escape
wait_for 10 window_gone "Zelk"
! player_exited && [ -n "$(find_window 2 "Test song")" ]
check $? "Cancel keeps the window"

# A song file dragged from another program onto the window: the same question first; after
# Discard the window shows the dropped song.
other=$("$song_tool" info "$other_song" | sed -n '1s/^Song "\(.*\)"$/\1/p')
[ -n "$other" ] || fail "zelk-song cannot read $other_song"
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$dragsource" "$other_song" >"$work/drag.out" 2>&1 &
helper=$!
from=$(find_window 10 "Drag source")
[ -n "$from" ] || fail "the drag source shows no window"
eval "$(xdotool getwindowgeometry --shell "$from")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) mousedown 1
sleep 0.3
# The drag follows the pointer in steps, as a hand moves it.
for step in 1 2 3 4 5; do
    xdotool mousemove $((X - step * 100)) $((Y - step * 60))
    sleep 0.1
done
point "$block"
sleep 0.3
xdotool mouseup 1
asked=$(find_window 10 "Zelk")
[ -n "$asked" ] || fail "the drop did not ask about the modified mix"
focus "$asked"
xdotool key d
[ -n "$(find_window 20 "$other")" ]
check $? "a dropped song file loads after Discard"
grep -q "drop accepted" "$work/drag.out"
check $? "the window takes the drop"
kill "$helper" 2>/dev/null && wait "$helper" 2>/dev/null
helper=""

# Nothing modified: Ctrl+Q closes at once.
focus "$(find_window 5 "$other")"
xdotool key ctrl+q
if wait_for 10 player_exited; then
    check 0 "Ctrl+Q closes the window"
    wait "$player"
    check $? "the player exits with 0"
    player=""
else
    check 1 "Ctrl+Q closes the window"
fi

[ "$failures" -eq 0 ] || { echo "--- zelk.err"; tail -30 "$work/zelk.err"; exit 1; }
echo "ok   window end-to-end test"
