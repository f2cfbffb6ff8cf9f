#!/bin/sh
# Loudness-normalised exports measured by an independent meter (ffmpeg's EBU R128 filter with
# true peaks): the demo song and a quiet song with loud bursts come out at the target within
# half a LU, with true peaks at or below -1 dBTP, and the encoded formats carry the gain in
# their tags. Exits 77 when ffmpeg is not installed.
#   test_loudness.sh PATH-TO-ZELK PATH-TO-ZELK_TESTTOOL DEMO.zlk
set -u
zelk=$1
tool=$2
demo=$3
if ! command -v ffmpeg >/dev/null || ! command -v ffprobe >/dev/null; then
    echo "SKIP ffmpeg is not installed"; exit 77
fi
. "$(dirname "$0")/batchtest.sh"

run() {
    label=$1 code=$2
    shift 2
    (cd "$work" && timeout 300 "$zelk" "$@" </dev/null >"$work/out" 2>"$work/err")
    rc=$?
    if [ "$rc" -ne "$code" ]; then
        fail "$label: exit code $rc, expected $code"; cat "$work/err"; return 1
    fi
    return 0
}

logged() { grep -qF -- "$1" "$work/err" || { fail "$name: standard error lacks '$1'"; cat "$work/err"; }; }

# measure FILE: "LUFS DBTP" of the file's integrated loudness and true peak.
measure() {
    ffmpeg -hide_banner -nostats -i "$1" -af ebur128=peak=true -f null - 2>&1 |
        awk '/^ *I:/ {i = $2} /^ *Peak:/ {p = $2} END {print i, p}'
}

# normalised NAME FILE TARGET: the file's loudness within 0.5 LU of TARGET, true peak <= -1.
normalised() {
    # shellcheck disable=SC2046 # two words: the loudness and the peak
    set -- "$1" "$2" "$3" $(measure "$2")
    if [ $# -lt 5 ] || ! awk -v i="$4" -v p="$5" -v t="$3" \
        'BEGIN {d = i - t; exit !(d <= 0.5 && d >= -0.5 && p <= -1.0)}'; then
        fail "$1: ${4:-?} LUFS, true peak ${5:-?} dBTP (target $3 LUFS, peaks at most -1 dBTP)"
        return 1
    fi
    echo "     $1: $4 LUFS, true peak $5 dBTP"
}

# tag FILE KEY: the value of the tag KEY (any case) as ffprobe reads it.
tag() {
    ffprobe -v error -show_entries format_tags:stream_tags -of default=nw=1 "$1" |
        awk -F= -v k="TAG:$2" 'toupper($1) == toupper(k) {print $2; exit}'
}

cp "$demo" "$work/demo.zlk"
mkdir -p "$work/quiet"
"$tool" quietsong "$work/quiet" >/dev/null || { echo "FAIL cannot make the quiet song"; exit 1; }

name="the demo song at -14 LUFS"
if run "$name" 0 -loudness -14 -export demo.wav -load demo.zlk; then
    normalised "$name" "$work/demo.wav" -14 && echo "ok   $name"
    logged "exported with"
fi

name="a quiet song with loud bursts at -14 LUFS"
if run "$name" 0 -loudness -14 -export quiet.wav -load quiet/song.zlk; then
    run "$name, plain" 0 -export plain.wav -load quiet/song.zlk
    echo "     plain: $(measure "$work/plain.wav")"
    normalised "$name" "$work/quiet.wav" -14 && echo "ok   $name"
    [ "$(stat -c %s "$work/quiet.wav")" = "$(stat -c %s "$work/plain.wav")" ] ||
        fail "$name: not as long as the plain export"
fi

name="another target, 24 bits"
if run "$name" 0 -loudness -20 -format wav24 -export quiet24.wav -load quiet/song.zlk; then
    normalised "$name" "$work/quiet24.wav" -20 && echo "ok   $name"
fi

name="a slower export at -14 LUFS"
if run "$name" 0 -loudness -14 -tempo 80 -export slow.wav -load demo.zlk &&
    run "$name, plain" 0 -tempo 80 -export slowplain.wav -load demo.zlk; then
    normalised "$name" "$work/slow.wav" -14 && echo "ok   $name"
    [ "$(stat -c %s "$work/slow.wav")" = "$(stat -c %s "$work/slowplain.wav")" ] ||
        fail "$name: not as long as the export without -loudness"
fi

# The gain in the tags: ReplayGain's to -18 LUFS (-4 dB), Opus' to -23 in 1/256 dB (-9 dB).
for ext in flac ogg mp3 opus; do
    name="-loudness -14 to .$ext"
    run "$name" 0 -loudness -14 -export "quiet.$ext" -load quiet/song.zlk || continue
    if [ "$ext" = opus ]; then
        gain=$(tag "$work/quiet.$ext" R128_TRACK_GAIN)
        awk -v g="${gain:-0}" 'BEGIN {exit !(g >= -2330 && g <= -2278)}' || fail "$name: R128_TRACK_GAIN '$gain'"
    else
        gain=$(tag "$work/quiet.$ext" REPLAYGAIN_TRACK_GAIN)
        case $gain in *" dB") ;; *) fail "$name: REPLAYGAIN_TRACK_GAIN '$gain' lacks its unit" ;; esac
        awk -v g="${gain% dB}" 'BEGIN {exit !(g >= -4.1 && g <= -3.9)}' || fail "$name: REPLAYGAIN_TRACK_GAIN '$gain'"
        peak=$(tag "$work/quiet.$ext" REPLAYGAIN_TRACK_PEAK)
        awk -v p="${peak:-9}" 'BEGIN {exit !(p > 0.1 && p <= 0.9)}' || fail "$name: REPLAYGAIN_TRACK_PEAK '$peak'"
    fi
    # The other tags stay, and the audio decodes whole.
    [ -n "$(tag "$work/quiet.$ext" title)" ] || fail "$name: the title tag is gone"
    if ! ffmpeg -hide_banner -v error -i "$work/quiet.$ext" -f null - 2>"$work/decode" || [ -s "$work/decode" ]; then
        fail "$name: the file does not decode cleanly"; cat "$work/decode"
    fi
    [ "$ext" = flac ] && normalised "$name" "$work/quiet.flac" -14
    echo "ok   $name"
done

for bad in "-loudness loud" "-loudness -71" "-loudness 1"; do
    name="$bad refused"
    # shellcheck disable=SC2086 # the option and its value are two words
    if run "$name" 1 $bad -export bad.wav -load quiet/song.zlk; then
        logged "Failure writing song: $bad: expected a loudness in LUFS from -70 to 0"
        [ -e "$work/bad.wav" ] && fail "$name: bad.wav was written"
        echo "ok   $name"
    fi
done
name="-loudness with -export-stems refused"
if run "$name" 1 -loudness -14 -export-stems stems -load quiet/song.zlk; then
    logged "-loudness applies to -export only"
    echo "ok   $name"
fi

[ "$failures" -eq 0 ]
