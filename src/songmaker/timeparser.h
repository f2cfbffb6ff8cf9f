#pragma once

#include "base/types.h"

#include <QString>

#include <cstdint>

class JsonCursor;

// Reads the times of a manifest as frames at 44,100 a second. A JSON number is a whole count
// of frames; a string is one or more terms "<sign><number><unit>", the number with an optional
// exponent, units (any case) "f" (frames), "s", "ms", "beat"/"beats" and "bar"/"bars": "12.5s",
// "1e3ms", "2 bars 3 beats", "1 bar -1 beat". A term without a unit is refused. Beats and bars
// need a tempo. Fractions of a frame are rounded to the nearest frame.
class TimeParser
{
public:
    static constexpr double RATE = 44100.0;

    // bpm 0: no tempo, so beats and bars are refused.
    explicit TimeParser(double bpm = 0, double beatsPerBar = 4);

    double bpm() const { return _bpm; }
    std::int32_t signedFrames(const JsonCursor &value) const;
    U32 unsignedFrames(const JsonCursor &value) const;

    // Frames of a text alone; throws the problem without a field name.
    double parse(const QString &text) const;

private:
    double frames(const JsonCursor &value) const;

    double _bpm;
    double _beatsPerBar;
};
