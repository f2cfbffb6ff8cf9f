/*
 * Runs the job that the launch settings ask for and turns the outcome into an exit code: 0 after
 * slice or when no job is set, 1 for save and export, which only log an error.
 */
#include "batchjobs.h"

#include "launchsettings.h"
#include "logger.h"

#include <cstdio>

void sliceSong(const QString &, const QString &)
{
    Logger::getLogger("zelk.slicer").error("BPM slicing is not enabled in release builds");
}

int runBatchJob(const LaunchSettings &settings)
{
    Logger &log = Logger::getLogger("zelk");
    if (settings.slice) {
        sliceSong(settings.load_file, settings.slice_file);
        log.info("Done: press any key");
        // Blocks until standard input delivers a character or ends.
        std::getchar();
        return 0;
    }
    // Saving and exporting need the document, which this build does not have yet.
    if (settings.save) {
        log.error("Saving songs (-save) is not available in this build yet");
        return 1;
    }
    if (settings.export_) {
        log.error("Exporting WAV files (-export) is not available in this build yet");
        return 1;
    }
    return 0;
}
