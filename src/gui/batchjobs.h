#pragma once

#include <QString>

struct LaunchSettings;

// Runs the first batch job that settings ask for (slice, save, export: in that order) without
// any window, and returns the process's exit code.
int runBatchJob(const LaunchSettings &settings);

// BPM slicing is not part of release builds; only reports that.
void sliceSong(const QString &loadFile, const QString &sliceFile);
