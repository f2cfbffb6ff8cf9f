#!/bin/sh
# shellcheck disable=SC2317 # stop_bus and a11y_bus_up run from the exit trap and wait_for
# The window as a screen reader finds it, end to end: the player on Xvfb with a session bus and
# the desktop's accessibility bus (at-spi2-core) of this test's own, read through AT-SPI by
# tests/app/atspi_window.py (python3-pyatspi), as Orca reads it.
#   test_atspi_e2e.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL
# Exit code 77 (skipped) when Xvfb, xdotool, PulseAudio, D-Bus, at-spi2-core or pyatspi is not
# installed, or when the accessibility bus cannot start here.
set -u
zelk=$1
tool=$2
. "$(dirname "$0")/windowtest.sh"
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "SKIP: at-spi2-core not installed"; exit 77; }
command -v dbus-daemon >/dev/null 2>&1 || { echo "SKIP: dbus not installed"; exit 77; }
# Debian's own Python, which python3-pyatspi installs into (a python3 earlier on PATH may be another).
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi not installed"; exit 77; }

bus=""
stop_bus() { [ -n "$bus" ] && kill "$bus" 2>/dev/null; }
trap 'stop_bus; cleanup' EXIT

start_sound_server
start_display
# After start_display, which points the session bus nowhere; the sound server made
# XDG_RUNTIME_DIR, where the accessibility bus puts its socket too.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid" ||
    { echo "SKIP: the session bus does not start"; exit 77; }
bus=$(cat "$work/bus.pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS
"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
helper=$!
a11y_bus_up() {
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}
wait_for 10 a11y_bus_up || { echo "SKIP: the accessibility bus does not start"; cat "$work/atspi.log"; exit 77; }

# Qt otherwise waits for the desktop to say that a screen reader runs.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
open_test_song block
timeout 90 "$python" "$(dirname "$0")/atspi_window.py"
check $? "the window through AT-SPI"
exit "$failures"
