#pragma once

#include <QString>

#include <cstdint>

// Frame counts as people read them, at 44,100 frames a second.
class TimeFormat
{
public:
    // "1:02.500" (minutes, seconds and milliseconds); negative counts get a minus sign.
    static QString clock(std::int64_t frames);
    // "2734100 frames (1:02.000)"
    static QString frames(std::int64_t frames);
};
