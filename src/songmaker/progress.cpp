/*
 * Redraws one line of standard error in place by starting each update with a carriage return;
 * end() finishes it with a newline.
 */
#include "songmaker/progress.h"

#include <unistd.h>

#include <algorithm>

Progress::Progress(bool enabled) : _enabled(enabled && isatty(fileno(stderr))) {}

Progress::~Progress()
{
    end();
}

void Progress::begin(const QString &label)
{
    end();
    _label = label;
    // No percentage equals -1, so the update(0) below draws the line at once.
    _shown = -1;
    _open = _enabled;
    update(0);
}

void Progress::update(double fraction)
{
    if (!_open)
        return;
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
    if (percent == _shown)
        return;
    _shown = percent;
    std::fprintf(stderr, "\r%s %3d%%", _label.toLocal8Bit().constData(), percent);
    std::fflush(stderr);
}

void Progress::end()
{
    if (!_open)
        return;
    std::fputc('\n', stderr);
    std::fflush(stderr);
    _open = false;
}
