/*
 * Turns frame counts into clock text in integer arithmetic.
 */
#include "songmaker/timeformat.h"

#include <cstdlib>

QString TimeFormat::clock(std::int64_t frames)
{
    const std::int64_t magnitude = std::llabs(frames);
    // Adding 22050, half the divisor, rounds to the nearest millisecond: 30 frames give 1, not 0.
    const std::int64_t ms = (magnitude * 1000 + 22050) / 44100;
    return QString("%1%2:%3.%4")
        .arg(frames < 0 ? "-" : "")
        .arg(ms / 60000)
        .arg(ms / 1000 % 60, 2, 10, QChar('0'))
        .arg(ms % 1000, 3, 10, QChar('0'));
}

QString TimeFormat::frames(std::int64_t frames)
{
    return QString("%1 frames (%2)").arg(frames).arg(clock(frames));
}
