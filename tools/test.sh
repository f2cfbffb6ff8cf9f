#!/usr/bin/env bash
# Sets everything up, builds and runs the test suite.
#   tools/test.sh [release|asan|tsan]   (default: release)
# release and asan run every test through CTest; tsan runs the tests where threads meet
# (rendering while the model is edited, the shared buffer pool, the export's workers) under
# ThreadSanitizer: those labelled "threaded" (THREADED in tests/CMakeLists.txt).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-release}
case "$flavour" in
    release|asan)
        tools/build.sh "$flavour"
        dir=build; [ "$flavour" = asan ] && dir=build-asan
        # shellcheck disable=SC2086 # ZELK_CTEST_ARGS holds several arguments
        LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
            ctest --test-dir "$dir" --output-on-failure -j 2 ${ZELK_CTEST_ARGS:-}
        ;;
    tsan)
        tools/build.sh tsan threaded_tests
        TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" \
            ctest --test-dir build-tsan --output-on-failure -j 2 --no-tests=error -L threaded
        ;;
    *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
