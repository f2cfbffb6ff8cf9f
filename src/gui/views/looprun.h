#pragma once

#include <QColor>

// The loop as the section bar and the grid mark it: a run of arrangement entries, first to last,
// or none (both -1), in one colour on both.
struct LoopRun
{
    static inline const QColor COLOUR{230, 120, 20};

    int first = -1;
    int last = -1;

    bool isSet() const { return first >= 0; }
    // Takes the run first..last; anything but 0 <= first <= last is none. False when it is the
    // run already marked.
    bool assign(int f, int l)
    {
        if (f > l || f < 0)
            f = l = -1;
        if (f == first && l == last)
            return false;
        first = f;
        last = l;
        return true;
    }
};
