#pragma once

#include "base/types.h"

#include <cstdint>

// Frames of the mix timeline to pixels: x = origin + trunc(frame × span / length), one
// mapping for each place that draws the timeline (the position line, the selection
// highlight, a lane's blocks, the section bar), each with its own origin and span.
//
// Computed in double; a zero length gives scale 0 (everything at the origin), a span below 0
// counts as 0, and the product is clamped to [0, span] before it becomes an int, so no
// length or frame (2^31 frames and more included) can wrap or overflow.
class TimeScale
{
public:
    // The empty margin left and right of the grid's timeline, and the position line's width.
    static constexpr int INDENT = 5;
    static constexpr int LINE_WIDTH = 8;

    TimeScale(int origin, int span, std::uint64_t length);

    // The grid's position line: x is the line widget's left edge, its middle on the frame.
    static TimeScale positionLine(int gridWidth, std::uint64_t length);
    // The grid's selection highlight.
    static TimeScale selection(int gridWidth, std::uint64_t length);
    // The blocks of a lane.
    static TimeScale lane(int laneWidth, std::uint64_t length);
    // The section bar, between its left and right indents.
    static TimeScale locator(int width, int leftIndent, int rightIndent, std::uint64_t length);

    int x(std::uint64_t frame) const;
    // The first frame that x() puts at column x or right of it, within [0, length]: column x
    // shows the frames [firstFrameAt(x), firstFrameAt(x + 1)). length for a zero scale.
    std::uint64_t firstFrameAt(int x) const;
    // Pixels per frame; 0 for a zero length.
    double scale() const { return _scale; }
    int origin() const { return _origin; }
    int span() const { return _span; }
    std::uint64_t length() const { return _length; }

    // Where a drag of dx pixels takes the position: position + trunc(dx / scale), within
    // [0, length − 1]; 0 for a zero length, the position itself when nothing is shown.
    U32 dragged(U32 position, int dx) const;

private:
    int _origin;
    int _span;
    std::uint64_t _length;
    double _scale;
};

// A frame as a fraction of the timeline (the x of a volume-line point), 0 at length 0.
double fractionOf(std::uint64_t frame, std::uint64_t length);
// trunc(length × fraction) within [0, length], and within U32.
U32 frameOfFraction(double fraction, std::uint64_t length);
// One beat at bpm as a fraction of the timeline, the volume line's snap step; 0 (no snap)
// for a bpm that is not a positive finite number or a zero length.
double snapStep(double bpm, std::uint64_t length);

// Frames of the timeline to the position slider's int values. A song of 2^31 frames or more
// does not fit an int: each value then stands for step() frames.
class SliderScale
{
public:
    explicit SliderScale(std::uint64_t length = 0);

    // The value of the last frame (length − 1); 0 for a length of 0 or 1.
    int maximum() const { return _maximum; }
    U32 step() const { return _step; }
    // frame / step, within [0, maximum].
    int value(std::uint64_t frame) const;
    // value × step, within [0, length − 1]; 0 for a negative value or a zero length.
    U32 frame(int value) const;

private:
    std::uint64_t _length;
    U32 _step;
    int _maximum;
};
