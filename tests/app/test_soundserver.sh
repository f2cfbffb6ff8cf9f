#!/bin/sh
# Plays a short song through the document into a PulseAudio null sink started here, records
# the sink's monitor and checks that the sound card received, sample for sample, what the WAV
# export writes for the same mix.
#   test_soundserver.sh PATH-TO-ZELK_TESTTOOL
# Exit code 77 (skipped) when PulseAudio is not installed.
set -u
tool=$1
. "$(dirname "$0")/soundserver.sh"
missing=$(sound_server_missing) && { echo "SKIP: $missing not installed"; exit 77; }

work=$(mktemp -d)
cleanup() {
    stop_sound_server
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL $*"; [ -f "$work/server.log" ] && tail -20 "$work/server.log"; exit 1; }

start_sound_server
start_recording "$work/recording.raw"

# ALSA's pulse plugin leaves allocations behind and is unloaded before a leak check could name
# it; the document's own leaks are checked by test_core.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_QPA_PLATFORM=offscreen \
    "$tool" play "$work" >"$work/play.log" 2>"$work/play.err"
played=$?
cat "$work/play.log"
[ "$played" -eq 0 ] || { tail -20 "$work/play.err"; fail "playback checks"; }

stop_recording
# The song was played to its end: every frame of it, the last ones too.
"$tool" compare "$work/recording.raw" "$work/export.wav" all || fail "recording differs from the export"
echo "ok   sound server test"
