#!/usr/bin/env bash
# Builds the song reader's fuzz target with clang and libFuzzer (with AddressSanitizer and
# UBSan) and runs it for a bounded time.
#   tools/fuzz.sh [seconds]   (default: 60)
# The build goes to build-fuzz/ (or $ZELK_FUZZ_BUILD). The seed corpus in tests/fuzz/corpus is
# only read; new inputs go to a temporary directory. An input that fails is kept in the build
# directory as crash-*, leak-*, timeout-* or oom-*, and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
dir=${ZELK_FUZZ_BUILD:-build-fuzz}

tools/install-deps.sh
if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZELK_SANITIZE=address -DZELK_FUZZ=ON \
        -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
fi
cmake --build "$dir" --target fuzz_songreader

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus" "$work/tmp"
# The target writes a scratch file in the temporary directory.
TMPDIR="$work/tmp" QT_QPA_PLATFORM=offscreen "$dir/tests/fuzz_songreader" \
    -max_total_time="$seconds" -max_len=32768 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/" \
    "$work/corpus" tests/fuzz/corpus
