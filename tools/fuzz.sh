#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (with AddressSanitizer and UBSan) and runs
# each for a bounded time.
#   tools/fuzz.sh [seconds] [target...]   (default: 60 seconds each; all targets)
# Targets: songreader (the song file reader), preftext (the preference text parser), mixload
# (a mix file opened through the song registry). Other libFuzzer options may follow in
# $ZELK_FUZZ_ARGS, e.g. ZELK_FUZZ_ARGS=-runs=1000000 for a campaign counted in executions.
# The build goes to build-fuzz/ (or $ZELK_FUZZ_BUILD). The seed corpora in tests/fuzz/ are only
# read; new inputs go to a temporary directory. An input that fails is kept in the build
# directory as <target>-crash-*, -leak-*, -timeout-* or -oom-*, and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(songreader preftext mixload)
dir=${ZELK_FUZZ_BUILD:-build-fuzz}

declare -A corpus=([songreader]=tests/fuzz/corpus [preftext]=tests/fuzz/corpus_preftext
                   [mixload]=tests/fuzz/corpus_mixload)
for target in "${targets[@]}"; do
    [ -n "${corpus[$target]:-}" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
done

tools/install-deps.sh --tests
if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZELK_SANITIZE=address -DZELK_FUZZ=ON \
        -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fi
build=()
for target in "${targets[@]}"; do build+=(--target "fuzz_$target"); done
cmake --build "$dir" "${build[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
    mkdir -p "$work/$target/corpus" "$work/$target/tmp"
    echo "== fuzz_$target for ${seconds}s"
    # The targets write scratch files in the temporary directory.
    # shellcheck disable=SC2086
    TMPDIR="$work/$target/tmp" QT_QPA_PLATFORM=offscreen "$dir/tests/fuzz_$target" \
        -max_total_time="$seconds" -max_len=32768 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$dir/$target-" ${ZELK_FUZZ_ARGS:-} \
        "$work/$target/corpus" "${corpus[$target]}"
done
