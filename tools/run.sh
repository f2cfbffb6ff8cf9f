#!/usr/bin/env bash
# Sets everything up, builds, and runs the main job: the demo song in the player window when
# there is a display, else the demo song's active mix exported to a WAV file. Arguments, if
# any, are passed to zelk instead. Builds only the player and the demo song: tools/test.sh
# builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
ZELK_BUILD_TESTS=OFF tools/build.sh release zelk demosong >&2

if [ $# -gt 0 ]; then
    exec build/src/zelk "$@"
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec build/src/zelk -load build/demo/demo.zlk
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): exporting the demo song instead of opening the player window" >&2
mkdir -p out
wav=$PWD/out/demo.wav
build/src/zelk -export "$wav" -load build/demo/demo.zlk
# The data chunk follows the 44-byte header: 4 bytes a frame at 44,100 frames a second.
bytes=$(( $(stat -c %s "$wav") - 44 ))
frames=$(( bytes / 4 ))
printf 'Exported the demo song to %s: %d frames, %d.%03d s\n' "$wav" "$frames" \
    $(( frames / 44100 )) $(( (frames % 44100) * 1000 / 44100 ))
