#!/bin/sh
# Runs the batch jobs of the zelk executable on a song made for the purpose and checks the
# files they write, their log lines and exit codes.
#   test_batchjobs.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL
set -u
zelk=$1
tool=$2
. "$(dirname "$0")/batchtest.sh"

# run NAME EXPECTED-CODE ARGS...: runs zelk in the work directory, output in $work/err.
run() {
    label=$1 code=$2
    shift 2
    (cd "$work" && "$zelk" "$@" </dev/null >"$work/out" 2>"$work/err")
    rc=$?
    if [ "$rc" -ne "$code" ]; then
        fail "$label: exit code $rc, expected $code"; cat "$work/err"; return 1
    fi
    return 0
}

logged() { grep -qF -- "$1" "$work/err" || { fail "$name: standard error lacks '$1'"; cat "$work/err"; }; }

# data FILE: the sample bytes of a WAV file after its 44-byte header.
data() { tail -c +45 "$1"; }

# u32 FILE OFFSET: a little-endian 32-bit field.
u32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }

# canonical NAME WAV FRAMES: the header of a 16-bit stereo 44,100 Hz file of FRAMES frames.
canonical() {
    bytes=$((frames_ * 4))
    [ "$(head -c 4 "$2")" = RIFF ] || fail "$1: no RIFF"
    [ "$(u32 "$2" 4)" = $((bytes + 36)) ] || fail "$1: RIFF size $(u32 "$2" 4)"
    [ "$(od -An -c -j 8 -N 8 "$2" | tr -d ' ')" = WAVEfmt ] || fail "$1: no WAVE fmt"
    # format 1, 2 channels, 44100 Hz, 176400 bytes a second (low and high half), 4, 16 bits
    [ "$(od -An -tu2 -j 20 -N 16 "$2" | tr -s ' ')" = " 1 2 44100 0 45328 2 4 16" ] ||
        fail "$1: format fields $(od -An -tu2 -j 20 -N 16 "$2")"
    [ "$(u32 "$2" 16)" = 16 ] || fail "$1: fmt size"
    [ "$(od -An -c -j 36 -N 4 "$2" | tr -d ' ')" = data ] || fail "$1: no data chunk"
    [ "$(u32 "$2" 40)" = "$bytes" ] || fail "$1: data size $(u32 "$2" 40), expected $bytes"
    [ "$(wc -c <"$2")" -eq $((bytes + 44)) ] || fail "$1: file length $(wc -c <"$2")"
}

frames_=$("$tool" song "$work") || { echo "FAIL cannot make the test song"; exit 1; }

name="-export"
if run "$name" 0 -export out.wav -load song.zlk; then
    logged "[INFO]  zelk: Done"
    canonical "$name" "$work/out.wav"
    data "$work/out.wav" | cmp -s - "$work/expected.raw" || fail "$name: samples differ from the Player's"
    echo "ok   $name"
fi

name="-export -mix"
if run "$name" 0 -export bass.wav -mix "Bass only" -load song.zlk; then
    data "$work/bass.wav" | cmp -s - "$work/expected-bass.raw" || fail "$name: samples differ from the mix's"
    cmp -s "$work/expected.raw" "$work/expected-bass.raw" && fail "$name: the two mixes sound the same"
    echo "ok   $name"
fi

# The way people type it: the song as a plain argument, before or after the job.
for order in "-export plain.wav song.zlk" "song.zlk -export plain.wav"; do
    name="-export with the song as a plain argument: $order"
    rm -f "$work/plain.wav"
    # shellcheck disable=SC2086
    if run "$name" 0 $order; then
        data "$work/plain.wav" | cmp -s - "$work/expected.raw" || fail "$name: samples differ from the Player's"
        grep -F "[WARN]  zelk: Ignoring" "$work/err" && fail "$name: an argument was ignored"
        echo "ok   $name"
    fi
done

name="-export -mix of an unknown mix"
if run "$name" 1 -export none.wav -mix Live -load song.zlk; then
    logged 'Failure writing song: No mix named "Live" in '
    logged 'its mixes: "Bass only", "Default"'
    [ -e "$work/none.wav" ] && fail "$name: none.wav was written"
    echo "ok   $name"
fi

# A minus-one: muting the drums is the mix with the drums' parts off ("Bass only"), and so is
# soloing the bass; soloing both tracks is the whole mix.
for job in "-mute drums" "-solo bass" "-solo drums -solo bass" "-mute drums -solo bass"; do
    name="-export $job"
    rm -f "$work/minus.wav"
    # shellcheck disable=SC2086
    if run "$name" 0 -export minus.wav $job -load song.zlk; then
        expected="expected-bass.raw"
        [ "$job" = "-solo drums -solo bass" ] && expected="expected.raw"
        data "$work/minus.wav" | cmp -s - "$work/$expected" || fail "$name: samples differ from $expected"
        echo "ok   $name"
    fi
done

name="-export -mute of an unknown track"
if run "$name" 1 -export none.wav -mute Drums -load song.zlk; then
    logged 'Failure writing song: No track named "Drums" in '
    logged 'its tracks: "drums", "bass"'
    [ -e "$work/none.wav" ] && fail "$name: none.wav was written"
    echo "ok   $name"
fi

name="-save as a mix file"
if run "$name" 0 -save mix.zlk -load song.zlk; then
    logged "[INFO]  zelk: Done"
    [ -f "$work/mix.zlk" ] || fail "$name: mix.zlk not written"
    [ "$(wc -c <"$work/mix.zlk")" -lt 10000 ] || fail "$name: mix.zlk holds more than a mix"
    # The mix file brings its song back and plays the same mix.
    run "$name, exported" 0 -export mix.wav -load mix.zlk &&
        { data "$work/mix.wav" | cmp -s - "$work/expected.raw" || fail "$name: the mix plays differently"; }
    echo "ok   $name"
fi

name="-chain -save"
if run "$name" 0 -chain -load song.zlk -save whole.zlk; then
    logged "[INFO]  zelk: Done"
    # A whole song: it plays without the file it was made from.
    mv "$work/song.zlk" "$work/moved.zlk"
    run "$name, exported" 0 -chain -export whole.wav -load whole.zlk &&
        { data "$work/whole.wav" | cmp -s - "$work/expected.raw" || fail "$name: the song plays differently"; }
    mv "$work/moved.zlk" "$work/song.zlk"
    echo "ok   $name"
fi

name="-xml -save"
if run "$name" 1 -xml -load song.zlk -save x.zlk; then
    logged "[ERROR] zelk: Failure writing song: XML support not enabled"
    logged "[INFO]  zelk: Done"
    [ -e "$work/x.zlk" ] && fail "$name: x.zlk was created"
    echo "ok   $name"
fi

name="-save wins over -export"
if run "$name" 0 -save a.zlk -export b.wav -load song.zlk; then
    [ -f "$work/a.zlk" ] || fail "$name: a.zlk not written"
    [ -e "$work/b.wav" ] && fail "$name: b.wav was written"
    echo "ok   $name"
fi

name="-export without -load"
if run "$name" 1 -export none.wav; then
    logged "[ERROR] zelk: Failure writing song: File not found: "
    logged "[INFO]  zelk: Done"
    [ -e "$work/none.wav" ] && fail "$name: none.wav was written"
    echo "ok   $name"
fi

name="-export to an unwritable place"
if run "$name" 1 -export missing/out.wav -load song.zlk; then
    logged "[ERROR] zelk: Failure writing song: Unable to open file for writing: No such file or directory"
    echo "ok   $name"
fi

name="-save of a missing file"
if run "$name" 1 -save out.zlk -load absent.zlk; then
    logged "[ERROR] zelk: Failure writing song: File not found: absent.zlk"
    [ -e "$work/out.zlk" ] && fail "$name: out.zlk was written"
    echo "ok   $name"
fi

# Four jobs at once, each saving mixes and exporting: every saved mix stays registered.
name="concurrent jobs keep every registration"
pids=
for j in 1 2 3 4; do
    (
        cd "$work" || exit 1
        for i in 1 2 3 4 5; do
            "$zelk" -save "job$j-$i.zlk" -load song.zlk </dev/null >/dev/null 2>"$work/job$j.err" || exit 1
            "$zelk" -export "job$j.wav" -load "job$j-$i.zlk" </dev/null >/dev/null 2>>"$work/job$j.err" || exit 1
        done
    ) &
    pids="$pids $!"
done
jobfailures=0
for pid in $pids; do wait "$pid" || jobfailures=$((jobfailures + 1)); done
[ "$jobfailures" -eq 0 ] || { fail "$name: $jobfailures jobs failed"; cat "$work"/job*.err; }
lost=0
written=$(find "$work" -maxdepth 1 -name 'job*-*.zlk' | wc -l)
[ "$written" -eq 20 ] || { fail "$name: $written of 20 mix files written"; cat "$work"/job*.err; }
for mix in "$work"/job*-*.zlk; do
    id=$(dd if="$mix" bs=1 skip=16 count=32 2>/dev/null)
    grep -q "children.*$id" "$XDG_CONFIG_HOME/Zelk/prefs.ini" || lost=$((lost + 1))
done
[ "$lost" -eq 0 ] || fail "$name: $lost of 20 saved mixes no longer registered"
[ "$jobfailures" -eq 0 ] && [ "$written" -eq 20 ] && [ "$lost" -eq 0 ] && echo "ok   $name"

# A name that is not UTF-8 cannot be decoded and encoded again: it is refused, and no file of
# another name is written.
name="-export and -save to names that are not UTF-8"
before=$failures
for job in "-export a$(printf '\377').wav" "-save m$(printf '\377').zlk"; do
    # shellcheck disable=SC2086
    if run "$name" 1 $job -load song.zlk; then
        logged "[ERROR] zelk: Argument 2 is not valid text in the file system's encoding: "
        [ -z "$(find "$work" -maxdepth 1 -name 'a*.wav' -o -maxdepth 1 -name 'm?.zlk')" ] ||
            fail "$name: wrote $(find "$work" -maxdepth 1 -name 'a*.wav' -o -maxdepth 1 -name 'm?.zlk')"
    fi
done
[ "$failures" -eq "$before" ] && echo "ok   $name"

[ "$failures" -eq 0 ]
