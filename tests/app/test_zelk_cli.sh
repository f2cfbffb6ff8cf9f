#!/bin/sh
# Runs the zelk executable's windowless roads and checks output and exit codes.
#   test_zelk_cli.sh PATH-TO-ZELK
set -u
zelk=$1
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check NAME EXPECTED-CODE EXPECTED-STDOUT-FILE EXPECTED-STDERR-GREP ARGS...
check() {
    name=$1 code=$2 stdout_expected=$3 stderr_pattern=$4
    shift 4
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zelk" "$@" </dev/null >"$work/out" 2>"$work/err"
    rc=$?
    if [ "$rc" -ne "$code" ]; then
        echo "FAIL $name: exit code $rc, expected $code"; cat "$work/err"; failures=$((failures + 1)); return
    fi
    if [ -n "$stdout_expected" ] && ! printf '%s\n' "$stdout_expected" | cmp -s - "$work/out"; then
        echo "FAIL $name: standard output was:"; cat "$work/out"; echo "expected: $stdout_expected"
        failures=$((failures + 1)); return
    fi
    if [ -n "$stderr_pattern" ] && ! grep -qF -- "$stderr_pattern" "$work/err"; then
        echo "FAIL $name: standard error lacks '$stderr_pattern':"; cat "$work/err"
        failures=$((failures + 1)); return
    fi
    echo "ok   $name"
}

version='Zelk Version 3.0.0 Sep 14 2006 14:42:45 Release'
check "-v" 0 "$version" "" -v
check "-version after other switches" 0 "$version" "" -debug -load x.zlk -version -save y.zlk
check "--version" 0 "" "" -debug --version -load x.zlk
{ head -n 1 "$work/out" | grep -qxF "$version" &&
  sed -n 2p "$work/out" | grep -qxE 'Build (git [^ ]+ of [0-9]{4}-[0-9]{2}-[0-9]{2}|outside a git checkout), built [0-9]{4}-[0-9]{2}-[0-9]{2}' &&
  [ "$(wc -l <"$work/out")" -eq 2 ]; } || { echo "FAIL --version printed:"; cat "$work/out"; failures=$((failures + 1)); }
check "-slice" 0 "" "[ERROR] zelk.slicer: BPM slicing is not enabled in release builds" -slice x
check "-slice waits, then done" 0 "" "[INFO]  zelk: Done: press any key" -slice x
# Without a display the window would run invisibly.
check "no job and no display" 1 "" "[ERROR] zelk: No display to show the player window on" -load in.zlk
# Ignored arguments are named, and the run goes on as without them.
check "a typo is named" 1 "" '[WARN]  zelk: Ignoring "-lod": neither an option nor an existing file' -lod "$work/x.zlk"
check "a missing file is named" 1 "" "[WARN]  zelk: Ignoring \"$work/absent.zlk\": neither an option nor an existing file" "$work/absent.zlk"
check "a switch without its value is named" 1 "" "[WARN]  zelk: Ignoring -load: it needs a value after it" -load
grep -q "No display" "$work/err" || { echo "FAIL the run did not go on after the warning"; failures=$((failures + 1)); }
for help in -h -help --help; do
    check "$help" 0 "" "" -debug $help -save y.zlk
    for option in -load -save -export -mix -mute -solo -tempo -pitch -loudness -slice -debug -v --version -chain; do
        grep -q -- "^  $option" "$work/out" || { echo "FAIL $help lacks $option"; failures=$((failures + 1)); }
    done
done

[ "$failures" -eq 0 ]
