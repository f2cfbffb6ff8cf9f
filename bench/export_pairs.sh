#!/usr/bin/env bash
# Two zelk executables' exports of the bench_export song, timed in paired rounds with the
# one-thread decode between them (the order alternating), so that a change of the machine's
# speed from minute to minute touches both alike. Prints each round and the medians.
#   bench/export_pairs.sh BUILD/bench/bench_export OLD_ZELK NEW_ZELK [rounds] [cache-dir]
set -euo pipefail
bench=$1 old=$2 new=$3 rounds=${4:-10}
cache=${5:-$(dirname "$bench")/stem-cache}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --song "$work/song.zlk" "$cache" >/dev/null

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
export_with() { rm -f "$work/out.wav"; seconds "$1" -export "$work/out.wav" -load "$work/song.zlk"; }
decode() { seconds "$bench" --decode "$cache"/stem-v1-*.ogg; }

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
for round in $(seq "$rounds"); do
    if [ $((round % 2)) = 0 ]; then
        o=$(export_with "$old"); d=$(decode); n=$(export_with "$new")
    else
        n=$(export_with "$new"); d=$(decode); o=$(export_with "$old")
    fi
    echo "$o $d $n"
done | awk '{printf "old %.3f s  decode %.3f s  new %.3f s  old/decode %.3f  new/decode %.3f\n", $1, $2, $3, $1 / $2, $3 / $2}' |
    tee "$work/rounds"
for column in 2 5 8 11 13; do
    name=$(awk -v c=$((column - 1)) 'NR == 1 {print $c}' "$work/rounds")
    echo "median $name $(awk -v c=$column '{print $c}' "$work/rounds" | median)"
done
