# shellcheck shell=sh disable=SC2154 # $work is the caller's
# Sourced by the tests that play into a PulseAudio null sink of their own. The caller sets
# $work (a temporary directory, removed by the caller) and defines fail MESSAGE; these
# functions keep the server's and the recorder's process ids in $server and $recorder.

# Prints the first program that is not installed; false when all are.
sound_server_missing() {
    for program in pulseaudio pactl parec; do
        command -v "$program" >/dev/null 2>&1 || { echo "$program"; return 0; }
    done
    return 1
}

# Starts the server with a null sink, zelk_null, as the default output. Everything the server
# and its clients find lives under $work; PortAudio reaches it through ALSA's pulse plugin.
start_sound_server() {
    export XDG_RUNTIME_DIR="$work/run" HOME="$work/home" XDG_CONFIG_HOME="$work/config"
    unset PULSE_SERVER ALSA_CONFIG_PATH DISPLAY WAYLAND_DISPLAY
    mkdir -p "$XDG_RUNTIME_DIR" "$HOME" "$XDG_CONFIG_HOME"
    chmod 700 "$XDG_RUNTIME_DIR"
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
}

# Records the null sink's monitor (raw 16-bit stereo at 44,100 Hz) into FILE.
start_recording() {
    parec -d zelk_null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=50 \
        >"$1" 2>"$work/parec.log" &
    recorder=$!
    # Recording starts once the server lists the recorder's stream.
    tries=0
    until pactl list source-outputs 2>/dev/null | grep -q "application.process.id = \"$recorder\""; do
        tries=$((tries + 1))
        [ "$tries" -gt 100 ] && fail "the recorder did not start"
        kill -0 "$recorder" 2>/dev/null || fail "the recorder exited"
        sleep 0.1
    done
}

# Lets the recorder take in what the server still plays, then stops it.
stop_recording() {
    sleep 1
    kill -INT "$recorder"
    wait "$recorder" 2>/dev/null
    recorder=""
}

stop_sound_server() {
    [ -n "${recorder:-}" ] && kill "$recorder" 2>/dev/null && wait "$recorder" 2>/dev/null
    [ -n "${server:-}" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    recorder=""
    server=""
}
