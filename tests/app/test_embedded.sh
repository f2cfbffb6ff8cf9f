#!/bin/sh
# A self-playing player made by zelk-song embed from the build tree: embed finds the player
# on its own, refuses what is no player, and the player's batch jobs use the song it carries
# when no -load is given.
#   test_embedded.sh PATH-TO-ZELK PATH-TO-ZELK-SONG PATH-TO-ZELK_TESTTOOL
set -u
zelk=$1
song_tool=$2
tool=$3
. "$(dirname "$0")/batchtest.sh"

"$tool" song "$work" >/dev/null || { echo "FAIL cannot make the test song"; exit 1; }

name="embed finds the build tree's player"
if "$song_tool" embed "$work/song.zlk" -o "$work/player" -q 2>"$work/err"; then
    cmp -s -n "$(wc -c <"$zelk")" "$zelk" "$work/player" || fail "$name: the copy does not start with $zelk"
    echo "ok   $name"
else
    fail "$name: $(cat "$work/err")"
fi

name="the player exports its own song without -load"
(cd "$work" && ./player -export own.wav </dev/null >/dev/null 2>"$work/err")
rc=$?
if [ "$rc" -eq 0 ] && tail -c +45 "$work/own.wav" | cmp -s - "$work/expected.raw"; then
    echo "ok   $name"
else
    fail "$name: exit code $rc"; cat "$work/err"
fi

name="the player exports a named mix of its own song"
if (cd "$work" && ./player -export bass.wav -mix "Bass only" </dev/null >/dev/null 2>"$work/err") &&
    tail -c +45 "$work/bass.wav" | cmp -s - "$work/expected-bass.raw"; then
    echo "ok   $name"
else
    fail "$name"; cat "$work/err"
fi

# refused OUTPUT PLAYER MESSAGE: embed with that output and --player fails with MESSAGE and
# leaves the player as it was.
refused() {
    before=$(cksum <"$2")
    if "$song_tool" embed "$work/song.zlk" -o "$1" --player "$2" 2>"$work/err"; then
        fail "embed -o $1 --player $2 was accepted"
    elif ! grep -qF -- "$3" "$work/err"; then
        fail "embed -o $1 --player $2: '$(cat "$work/err")' lacks '$3'"
    elif [ "$(cksum <"$2")" != "$before" ]; then
        fail "embed -o $1 --player $2 changed the player"
    else
        echo "ok   embed refuses --player $(basename "$2") -o $(basename "$1")"
    fi
}
cp "$zelk" "$work/zelk"
refused "$work/zelk" "$work/zelk" "it is one of the inputs"
ln -s zelk "$work/link"
refused "$work/link" "$work/zelk" "it is the input"
refused "$work/p1" "$song_tool" "is not a zelk player"
refused "$work/p2" "$work/expected.raw" "is not a zelk player"
[ -e "$work/p1" ] || [ -e "$work/p2" ] && fail "a refused embed wrote its output"

[ "$failures" -eq 0 ]
