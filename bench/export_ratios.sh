#!/usr/bin/env bash
# The export's variants against the plain export of the bench_export song (8 × 180 s), timed
# in alternating rounds (plain, variant, plain, variant, ... the order swapped every round),
# so that the machine's speed from minute to minute touches both alike; and the one-thread
# decode of the stems. Prints each pair and the medians of wall-clock and CPU time (user +
# system) and of their ratios to the plain export.
#   bench/export_ratios.sh BUILD/bench/bench_export ZELK [rounds] [cache-dir] [variant...]
# A variant is the job's options in one word, its parts split at commas, e.g. -tempo,80; the
# output file's extension picks the format: out.flac, out.opus, out.mp3. Default variants: the
# plain export again (the noise of the measure), -loudness -14, -tempo 80, FLAC, Opus, MP3.
set -euo pipefail
bench=$1 zelk=$2 rounds=${3:-5}
cache=${4:-$(dirname "$bench")/stem-cache}
shift $(($# < 4 ? $# : 4))
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=("out.wav" "-loudness,-14,out.wav" "-tempo,80,out.wav" out.flac out.opus out.mp3)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --song "$work/song.zlk" "$cache" >/dev/null

# timed ARGS...: "WALL CPU" of one run, its output discarded.
timed() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >/dev/null 2>&1
    awk '{printf "%.3f %.3f\n", $1, $2 + $3}' "$work/time"
}
# job VARIANT: the export with the variant's options, into the variant's file.
job() {
    local words file
    IFS=, read -r -a words <<<"$1"
    file=${words[${#words[@]} - 1]}
    unset 'words[${#words[@]}-1]'
    rm -f "$work/$file"
    timed "$zelk" "${words[@]}" -export "$work/$file" -load "$work/song.zlk"
}
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

decode=()
for round in $(seq "$rounds"); do
    decode+=("$(timed "$bench" --decode "$cache"/stem-v1-*.ogg)")
done
printf 'decode only (1 thread)  wall %s s  CPU %s s\n' \
    "$(printf '%s\n' "${decode[@]}" | awk '{print $1}' | median)" \
    "$(printf '%s\n' "${decode[@]}" | awk '{print $2}' | median)"

for variant in "${variants[@]}"; do
    : >"$work/pairs"
    for round in $(seq "$rounds"); do
        if [ $((round % 2)) = 0 ]; then
            v=$(job "$variant"); p=$(job out.wav)
        else
            p=$(job out.wav); v=$(job "$variant")
        fi
        echo "$p $v" >>"$work/pairs"
    done
    # Columns: plain wall, plain CPU, variant wall, variant CPU.
    awk '{print $3 / $1, $4 / $2}' "$work/pairs" >"$work/ratios"
    printf '%-24s plain %s s / %s s CPU  variant %s s / %s s CPU  ratio wall %s  CPU %s\n' "$variant" \
        "$(awk '{print $1}' "$work/pairs" | median)" "$(awk '{print $2}' "$work/pairs" | median)" \
        "$(awk '{print $3}' "$work/pairs" | median)" "$(awk '{print $4}' "$work/pairs" | median)" \
        "$(awk '{print $1}' "$work/ratios" | median)" "$(awk '{print $2}' "$work/ratios" | median)"
done
