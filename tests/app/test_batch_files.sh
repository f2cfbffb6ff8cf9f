#!/bin/sh
# The batch jobs and the files they are given: a job never writes over a file it read, refuses
# what is not a file at once instead of waiting on it, and names the file a load failed on.
#   test_batch_files.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL
set -u
zelk=$1
tool=$2
. "$(dirname "$0")/batchtest.sh"

# run NAME EXPECTED-CODE ARGS...: runs zelk in the work directory, at most 20 seconds (a job
# that waits on its input fails here instead of hanging the suite), output in $work/err.
run() {
    label=$1 code=$2
    shift 2
    (cd "$work" && timeout 20 "$zelk" "$@" </dev/null >"$work/out" 2>"$work/err")
    rc=$?
    if [ "$rc" -ne "$code" ]; then
        fail "$label: exit code $rc, expected $code"; cat "$work/err"; return 1
    fi
    return 0
}

logged() { grep -qF -- "$1" "$work/err" || { fail "$name: standard error lacks '$1'"; cat "$work/err"; }; }

"$tool" song "$work" >/dev/null || { echo "FAIL cannot make the test song"; exit 1; }
cp "$work/song.zlk" "$work/original.zlk"
run "a mix file" 0 -save mix.zlk -load song.zlk || exit 1
cp "$work/mix.zlk" "$work/original-mix.zlk"

name="-export over the song it loads"
if run "$name" 1 -export song.zlk -load song.zlk; then
    logged "[ERROR] zelk: Failure writing song: Unable to export to song.zlk: it is the song file song.zlk; choose another file"
    cmp -s "$work/song.zlk" "$work/original.zlk" || fail "$name: the song was changed"
    echo "ok   $name"
fi

name="-export over the song of the mix file it loads"
if run "$name" 1 -export "$work/./song.zlk" -load mix.zlk; then
    logged "Unable to export to $work/./song.zlk: it is the song file "
    cmp -s "$work/song.zlk" "$work/original.zlk" || fail "$name: the song was changed"
    echo "ok   $name"
fi

name="-export over the mix file it loads"
if run "$name" 1 -export mix.zlk -load mix.zlk; then
    logged "Unable to export to mix.zlk: it is the mix file mix.zlk that was opened"
    cmp -s "$work/mix.zlk" "$work/original-mix.zlk" || fail "$name: the mix file was changed"
    echo "ok   $name"
fi

name="-save of a mix over its song"
if ln "$work/song.zlk" "$work/hardlink.zlk" && run "$name" 1 -save hardlink.zlk -load song.zlk; then
    logged "Unable to save the mix to hardlink.zlk: it is the song file song.zlk"
    cmp -s "$work/song.zlk" "$work/original.zlk" || fail "$name: the song was changed"
    echo "ok   $name"
fi

name="-chain -save over its own song"
if run "$name" 0 -chain -save song.zlk -load song.zlk; then
    run "$name, exported" 0 -export again.wav -load song.zlk &&
        run "$name, exported before" 0 -export before.wav -load original.zlk &&
        { cmp -s "$work/again.wav" "$work/before.wav" || fail "$name: the song plays differently"; }
    for left in "$work"/.*zelk-tmp*; do
        [ -e "$left" ] && fail "$name: a temporary file was left: $left"
    done
    echo "ok   $name"
fi

# A named pipe with nobody writing: opening it would wait for ever.
name="a named pipe as the song"
mkfifo "$work/pipe.zlk"
if run "$name" 1 -export pipe.wav -load pipe.zlk; then
    logged "[ERROR] zelk: Failure writing song: Unable to open file for reading: pipe.zlk - it is a named pipe, not a file"
    [ -e "$work/pipe.wav" ] && fail "$name: pipe.wav was written"
    echo "ok   $name"
fi

name="a folder as the song"
mkdir "$work/folder.zlk"
if run "$name" 1 -save out.zlk -load folder.zlk; then
    logged "Unable to open file for reading: folder.zlk - it is a folder, not a file"
    echo "ok   $name"
fi

name="-export by extension and -format"
if run "$name" 0 -export out.flac -load song.zlk && [ "$(head -c 4 "$work/out.flac")" = fLaC ] &&
    run "$name" 0 -format flac -export out.bin -load song.zlk && [ "$(head -c 4 "$work/out.bin")" = fLaC ] &&
    run "$name" 0 -export out.ogg -quality 3 -load song.zlk && [ "$(head -c 4 "$work/out.ogg")" = OggS ]; then
    echo "ok   $name"
else
    fail "$name: $(head -c 4 "$work/out.flac") $(head -c 4 "$work/out.bin")"
fi

name="-quality out of range"
if run "$name" 1 -export bad.ogg -quality 11 -load song.zlk; then
    logged "Failure writing song: Quality 11 out of range for Ogg Vorbis: 0 to 10"
    [ -e "$work/bad.ogg" ] && fail "$name: bad.ogg was written"
    echo "ok   $name"
fi

name="-tempo and -pitch"
if run "$name" 0 -export slow.wav -tempo 80 -pitch -3 -load song.zlk &&
    run "$name" 0 -export plain.wav -load song.zlk; then
    plain=$(stat -c %s "$work/plain.wav") slow=$(stat -c %s "$work/slow.wav")
    # 1.25 times the frames (4 bytes each, after the 44 bytes of header), rounded.
    frames=$(((plain - 44) / 4))
    [ $(((slow - 44) / 4)) -eq $(((frames * 5 + 2) / 4)) ] ||
        fail "$name: $slow bytes at 80 %, $plain plain"
    echo "ok   $name"
fi
for bad in "-tempo 49" "-tempo 151" "-tempo fast" "-pitch 13" "-pitch -13" "-pitch 1.5"; do
    name="$bad out of range"
    # shellcheck disable=SC2086 # the option and its value are two words
    if run "$name" 1 -export bad.wav $bad -load song.zlk; then
        logged "Failure writing song: $bad: expected a whole number from"
        [ -e "$work/bad.wav" ] && fail "$name: bad.wav was written"
        echo "ok   $name"
    fi
done

# Standard output: the same bytes as the file; a reader that goes away early ends the job with
# a message (the song's 71 kB do not fit into the pipe).
name="-export - to a pipe"
if run "$name, to a file" 0 -export file.wav -load song.zlk; then
    (cd "$work" && timeout 20 "$zelk" -export - -load song.zlk </dev/null 2>"$work/err" | cat >"$work/piped.wav")
    cmp -s "$work/file.wav" "$work/piped.wav" || fail "$name: the piped bytes differ from the file's"
    (cd "$work" && { timeout 20 "$zelk" -export - -load song.zlk </dev/null 2>"$work/err"; echo $? >"$work/rc"; } | true)
    [ "$(cat "$work/rc")" = 1 ] || fail "$name: exit code $(cat "$work/rc") when the reader goes away"
    logged "Failure writing song: Unable to write to standard output: the program reading it closed the pipe"
    echo "ok   $name"
fi

# 24 bits through the pipe: the same bytes as the file too.
name="-export - -format wav24 to a pipe"
if run "$name, to a file" 0 -export file24.wav -format wav24 -load song.zlk; then
    (cd "$work" && timeout 20 "$zelk" -export - -format wav24 -load song.zlk </dev/null 2>"$work/err" | cat >"$work/piped24.wav")
    cmp -s "$work/file24.wav" "$work/piped24.wav" || fail "$name: the piped bytes differ from the file's"
    echo "ok   $name"
fi

# One file per track, named after the tracks; a folder that is not there is a plain failure.
name="-export-stems"
mkdir "$work/stems"
if run "$name" 0 -export-stems stems -format flac -load song.zlk; then
    count=0
    for stem in "$work"/stems/*.flac; do
        [ "$(head -c 4 "$stem")" = fLaC ] || fail "$name: $stem is no FLAC file"
        count=$((count + 1))
    done
    [ "$count" -ge 2 ] || fail "$name: $count files written"
    logged "Wrote $count tracks to stems"
    echo "ok   $name"
fi
if run "$name into a missing folder" 1 -export-stems nowhere -load song.zlk; then
    logged "Failure writing song: Unable to write to folder: nowhere - it is not a folder"
    echo "ok   $name into a missing folder"
fi

name="a file that is not a song"
printf 'junk' >"$work/junk.zlk"
if run "$name" 1 -export junk.wav -load junk.zlk; then
    logged "[ERROR] zelk.songloader: Failed to load new song: junk.zlk - Bad magic number in binary file"
    logged "[ERROR] zelk: Failure writing song: junk.zlk: Bad magic number in binary file"
    echo "ok   $name"
fi

# A mix file sent to a computer that has never opened its song: found beside the mix, it plays
# as it does where the song is known.
name="a mix file beside its song on another computer"
mkdir "$work/friend"
cp "$work/original.zlk" "$work/friend/song.zlk"
cp "$work/original-mix.zlk" "$work/friend/mix.zlk"
if run "$name, through the registry" 0 -export known.wav -load mix.zlk; then
    export XDG_CONFIG_HOME="$work/friend-config"
    if run "$name" 0 -export friend.wav -load friend/mix.zlk; then
        cmp -s "$work/known.wav" "$work/friend.wav" || fail "$name: the export differs from the one through the registry"
        grep -q "friend/song.zlk" "$XDG_CONFIG_HOME/Zelk/prefs.ini" || fail "$name: the song is not registered"
        echo "ok   $name"
    fi
fi

name="a mix file without its song on another computer"
mkdir "$work/alone"
cp "$work/original-mix.zlk" "$work/alone/mix.zlk"
export XDG_CONFIG_HOME="$work/alone-config"
if run "$name" 1 -export alone.wav -load alone/mix.zlk; then
    logged "Failure writing song: This mix belongs to a song that has not been opened on this computer (song identifier "
    logged "). Open the song once, or put its file beside the mix."
    [ -e "$work/alone.wav" ] && fail "$name: alone.wav was written"
    echo "ok   $name"
fi

[ "$failures" -eq 0 ]
