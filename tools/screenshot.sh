#!/usr/bin/env bash
# Takes the README's picture of the player window with the demo song, under a private Xvfb
# with the sound going to ALSA's null device.
#   tools/screenshot.sh [OUTPUT]   (default: docs/window.png)
# Builds the player and the demo song first.
set -euo pipefail
cd "$(dirname "$0")/.."
output=${1:-docs/window.png}
tools/build.sh release zelk demosong >&2

work=$(mktemp -d)
display_server=""
player=""
cleanup() {
    # A killed process's status would end the clean-up early under -e.
    set +e
    [ -n "$player" ] && kill "$player" 2>/dev/null && wait "$player" 2>/dev/null
    [ -n "$display_server" ] && kill "$display_server" 2>/dev/null && wait "$display_server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb names the display it took on descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
display_server=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY

printf 'pcm.!default { type null }\n' >"$work/asound.conf"
mkdir -p "$work/home"
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" ALSA_CONFIG_PATH="$work/asound.conf" \
    build/src/zelk -load build/demo/demo.zlk >"$work/zelk.log" 2>&1 </dev/null &
player=$!
# The window takes the song's name once the song is in.
window=$(timeout 60 xdotool search --sync --onlyvisible --name "^Zelk Demo$" | head -n 1) || true
if [ -z "$window" ]; then
    echo "The player window did not show:" >&2
    tail -20 "$work/zelk.log" >&2
    exit 1
fi
# Let the first paint finish.
sleep 1
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "Wrote $output"
