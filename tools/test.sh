#!/usr/bin/env bash
# Sets everything up, builds and runs the test suite.
#   tools/test.sh [release|asan|tsan]   (default: release)
# release and asan run every test through CTest; tsan runs the tests where threads meet
# (rendering while the model is edited, the shared buffer pool, the export's workers) under
# ThreadSanitizer.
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
        # program:filter
        threaded=(
            'test_model:ModelConcurrencyTest.*'
            'test_base:RefCountBufferTest.ThreadsShareThePoolAndBlocks'
            'test_audio:PlayerSongTest.RendersWhileTheSongIsEdited:PlayerSongTest.OfflineRenderIsTheSameWithAnyNumberOfWorkers:PlayerSongTest.OfflineRenderHandsOnBlocksInOrderAndStopsWhenAsked:PlayerTest.OfflineRenderFailsAsThePlayersOwnRenderWould:VorbisLoaderTest.FirstFailureInTrackOrderWins:VorbisLoaderTest.DecodesEachTracksRegionAtAnyPosition'
            'test_doc:ZelkDocTest.EditingWhileTheCallbackRenders:ZelkDocTest.CallbackAllocatesAndFreesNothingWhileVolumeLinesChange:WavExportTest.WritesExactlyTheMixAsThePlayerRendersIt:WavExportTest.CancelledExportLeavesAValidShorterFile'
        )
        tools/build.sh tsan "${threaded[@]%%:*}"
        for entry in "${threaded[@]}"; do
            TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp" QT_QPA_PLATFORM=offscreen \
                "build-tsan/tests/${entry%%:*}" --gtest_filter="${entry#*:}"
        done
        ;;
    *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac
