#!/bin/sh
# shellcheck disable=SC2086 # a target is "X Y": unquoted, it gives xdotool its two arguments
# The window in the user's language, end to end: with LANG=de_DE.UTF-8 (and no locale of that
# name installed, as on a fresh machine) the player loads its German texts and the toolkit's,
# says so in its log, and shows them; the test song's first volume row is opened so that its
# caption shows too. Leaves SCREENSHOT-DIR/window_de.png for people to look at.
#   test_language_e2e.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL SCREENSHOT-DIR
# Exit code 77 (skipped) when Xvfb, xdotool or PulseAudio is not installed.
set -u
zelk=$1
tool=$2
shots=$3
. "$(dirname "$0")/windowtest.sh"

start_sound_server
start_display
unset LC_ALL LC_MESSAGES LANGUAGE
export LANG=de_DE.UTF-8
open_test_song expand
grep -q "Texts in de" "$work/zelk.err"
check $? "the German texts are loaded" || tail -5 "$work/zelk.err"
expand=$(sed -n "s/^target expand //p" "$work/zelk.out")
focus "$window"
xdotool mousemove $expand click 1
sleep 1
if command -v import >/dev/null 2>&1; then
    mkdir -p "$shots"
    import -window root "$shots/window_de.png" && echo "     screenshot: $shots/window_de.png"
else
    echo "     no screenshot: ImageMagick's import is not installed"
fi
exit "$failures"
