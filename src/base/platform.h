#pragma once

#include <QString>

// The executable's own absolute path as the system knows it (/proc/self/exe), symbolic links
// resolved; empty when the system cannot tell.
QString executablePathFromSystem();

// Without a display server the toolkit would abort when the application object is made; the
// windowless roads (version, batch jobs) must work there, so fall back to the offscreen
// platform unless the user chose one.
void useOffscreenPlatformWithoutDisplay();

// "-debug": the log already goes to standard error, which a terminal shows; make every line
// appear at once. Call before anything is written to standard error.
void openDebugConsole();
