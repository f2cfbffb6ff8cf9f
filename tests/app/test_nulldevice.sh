#!/bin/sh
# Plays a short song through the document on ALSA's null device, which needs no sound server
# and takes buffers as fast as they come: checks the stream's start, end and signals, not
# the pace or the sound.
#   test_nulldevice.sh PATH-TO-ZELK_TESTTOOL
set -u
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config" ALSA_CONFIG_PATH="$work/asound.conf"
printf 'pcm.!default { type null }\n' >"$ALSA_CONFIG_PATH"
QT_QPA_PLATFORM=offscreen "$tool" play "$work" unpaced >"$work/play.log" 2>"$work/play.err"
played=$?
cat "$work/play.log"
[ "$played" -eq 0 ] || { tail -20 "$work/play.err"; echo "FAIL playback on the null device"; exit 1; }
