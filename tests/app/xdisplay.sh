# shellcheck shell=sh disable=SC2154 # $work is the caller's
# Sourced by the tests that drive windows on an X server of their own (Xvfb) with xdotool. The
# caller sets $work (a temporary directory, removed by the caller) and defines fail MESSAGE;
# start_display keeps the server's process id in $display_server.

# Prints the first program that is not installed; false when all are.
display_missing() {
    for program in Xvfb xdotool; do
        command -v "$program" >/dev/null 2>&1 || { echo "$program"; return 0; }
    done
    return 1
}

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, false when the time is up.
wait_for() {
    tenths=$(($1 * 10))
    shift
    until "$@"; do
        tenths=$((tenths - 1))
        [ "$tenths" -le 0 ] && return 1
        sleep 0.1
    done
}

# Starts Xvfb on a free display and points DISPLAY at it. No session bus: the media controls are
# left out rather than a bus started for the program under test. The display number is picked
# from the process id, away from :0 and from the number the test before used. -noreset: by
# default the server resets when its last client leaves (a batch job or xdotool before the
# player), and a player starting during that reset found no display.
start_display() {
    number=$(($$ % 400 + 100))
    while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
        number=$((number + 1))
    done
    Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp -noreset 2>"$work/xvfb.log" &
    display_server=$!
    DISPLAY=":$number"
    export DISPLAY
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"
    wait_for 10 xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
}

stop_display() {
    [ -n "${display_server:-}" ] && kill "$display_server" 2>/dev/null && wait "$display_server" 2>/dev/null
    display_server=""
}

# find_window SECONDS TITLE: the id of the visible window whose title is TITLE exactly; nothing
# when none shows in time. Asked again every tenth of a second rather than with --sync: a window
# that goes while xdotool looks at it (the splash screen closing) ends that search with an X error.
find_window() {
    tries=$(($1 * 10))
    while [ "$tries" -gt 0 ]; do
        found=$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        tries=$((tries - 1))
        sleep 0.1
    done
}
# focus WINDOW: keys go there (no window manager hands out the focus here).
focus() { timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null; }
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
