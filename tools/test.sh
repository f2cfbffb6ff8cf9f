#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite.
#   tools/test.sh [release|asan|tsan]   (default: release)
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
tools/build.sh "$flavour"
case "$flavour" in
    release) dir=build ;;
    asan)    dir=build-asan ;;
    tsan)    dir=build-tsan ;;
esac
ctest --test-dir "$dir" --output-on-failure -j 2 ${ZELK_CTEST_ARGS:-}
