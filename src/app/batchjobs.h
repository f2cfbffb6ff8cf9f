#pragma once

#include <QString>

struct LaunchSettings;

// Runs the first batch job that settings ask for (slice, save, export: in that order) without
// any window. Returns the process's exit code: 0 when the job worked, 1 when loading, saving
// or exporting failed.
int runBatchJob(const LaunchSettings &settings);

// BPM slicing is not part of release builds; only reports that.
void sliceSong(const QString &loadFile, const QString &sliceFile);
