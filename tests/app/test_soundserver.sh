#!/bin/sh
# Plays a short song through the document into a PulseAudio null sink started here, records
# the sink's monitor and checks that the sound card received, sample for sample, what the WAV
# export writes for the same mix.
#   test_soundserver.sh PATH-TO-ZELK_TESTTOOL
# Exit code 77 (skipped) when PulseAudio is not installed.
set -u
tool=$1
for program in pulseaudio pactl parec; do
    command -v "$program" >/dev/null 2>&1 || { echo "SKIP: $program not installed"; exit 77; }
done

work=$(mktemp -d)
server=""
recorder=""
cleanup() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null && wait "$recorder" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL $*"; [ -f "$work/server.log" ] && tail -20 "$work/server.log"; exit 1; }

# Everything the server and the clients find lives in the temporary directory.
export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
unset PULSE_SERVER ALSA_CONFIG_PATH DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR"
# PortAudio reaches the server through ALSA's pulse plugin.
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$HOME/.asoundrc"

# Without rewinds the sink never renders ahead of a stream that has just started, so the
# monitor holds the stream's first frames rather than silence in their place.
pulseaudio --daemonize=no -n --exit-idle-time=-1 -L module-native-protocol-unix \
    -L "module-null-sink sink_name=zelk_null rate=44100 channels=2 format=s16le norewinds=1" \
    >"$work/server.log" 2>&1 &
server=$!
tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -gt 100 ] && fail "the sound server did not start"
    kill -0 "$server" 2>/dev/null || fail "the sound server exited"
    sleep 0.1
done
pactl set-default-sink zelk_null || fail "no null sink"

parec -d zelk_null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=50 \
    >"$work/recording.raw" 2>"$work/parec.log" &
recorder=$!
sleep 0.3

# ALSA's pulse plugin leaves allocations behind and is unloaded before a leak check could name
# it; the document's own leaks are checked by test_core.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_QPA_PLATFORM=offscreen \
    "$tool" play "$work" >"$work/play.log" 2>"$work/play.err"
played=$?
cat "$work/play.log"
[ "$played" -eq 0 ] || { tail -20 "$work/play.err"; fail "playback checks"; }

# Let the recorder take in the end of the playback before it stops.
sleep 1
kill -INT "$recorder"
wait "$recorder" 2>/dev/null
recorder=""

"$tool" compare "$work/recording.raw" "$work/export.wav" || fail "recording differs from the export"
echo "ok   sound server test"
