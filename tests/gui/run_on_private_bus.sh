#!/bin/sh
# Runs a test program on a session bus of its own; skips (77) only without the bus daemon.
#   run_on_private_bus.sh PROGRAM [ARGS...]
{ command -v dbus-run-session >/dev/null 2>&1 && command -v dbus-daemon >/dev/null 2>&1; } || {
    echo "dbus-run-session or dbus-daemon missing (package dbus)"; exit 77; }
exec dbus-run-session -- "$@"
