#!/usr/bin/env bash
# Configures and builds one flavour of the project.
#   tools/build.sh [release|asan|tsan] [target...]   (default: release, all targets)
#   ZELK_BUILD_TESTS=OFF tools/build.sh ...            without the test programs
# Each flavour has its own directory: build/, build-asan/, build-tsan/. With ZELK_WERROR=ON in the
# environment (as CI sets it) warnings fail the build. A new directory is set up for a build
# from scratch: the common headers precompiled (a third off the time) and, for release, line
# tables instead of full debug information; both bypass or miss the compiler cache, so
# ZELK_PCH=OFF sets a directory up for a cache shared by several work trees instead. The build
# directory keeps the last values.
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
    release) dir=build; extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan)    dir=build-asan; extra=(-DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=address) ;;
    tsan)    dir=build-tsan; extra=(-DCMAKE_BUILD_TYPE=Debug -DZELK_SANITIZE=thread) ;;
    *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

# ZELK_BUILD_TESTS=OFF (tools/run.sh): no test programs and no test packages; a directory
# configured with the tests keeps them.
tests=${ZELK_BUILD_TESTS:-ON}
if [ "$tests" = ON ]; then tools/install-deps.sh --tests; else tools/install-deps.sh; fi
options=()
[ -z "${ZELK_WERROR:-}" ] || options+=(-DZELK_WERROR="$ZELK_WERROR")
[ -z "${ZELK_PCH:-}" ] || options+=(-DZELK_PCH="$ZELK_PCH")
if [ ! -f "$dir/build.ninja" ]; then
    # Line tables are enough for backtraces and a quarter less to compile than full debug
    # information.
    if [ "${ZELK_PCH:-ON}" != OFF ] && [ "$flavour" = release ]; then
        extra+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
    fi
    cmake -S . -B "$dir" -G Ninja "${extra[@]}" -DZELK_BUILD_TESTS="$tests" -DZELK_PCH=ON \
        "${options[@]}"
elif [ ${#options[@]} -gt 0 ]; then
    cmake -S . -B "$dir" -G Ninja "${extra[@]}" -DZELK_BUILD_TESTS="$tests" "${options[@]}"
elif [ "$tests" = ON ] && grep -qx 'ZELK_BUILD_TESTS:BOOL=OFF' "$dir/CMakeCache.txt"; then
    cmake "$dir" -DZELK_BUILD_TESTS=ON
fi
shift || true
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$dir" "${targets[@]}"
