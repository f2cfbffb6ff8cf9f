#pragma once

#include "gui/geometry/arrangementsnapshot.h"
#include "gui/geometry/timescale.h"

#include <QRect>

#include <cstdint>
#include <vector>

// The frames [start, end) of the timeline that one arrangement entry covers.
struct FrameSpan
{
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The entries' spans, in order, tiling the whole timeline: the first takes in the lead-in
// and the last the tail, also when they are the same entry, so that the section bar and the
// grid's highlight agree and no stretch of the timeline is left without a box.
std::vector<FrameSpan> sectionSpans(const ArrangementSnapshot &snapshot);

// One entry's box in pixels, x1 to x2 inclusive; neighbours share their boundary pixel.
struct SectionBox
{
    int x1 = 0;
    int x2 = 0;

    int width() const { return x2 - x1 + 1; }
    // The grid's selection highlight: x1 to x2 − 1, the whole height.
    QRect highlightRect(int height) const { return QRect(QPoint(x1, 0), QPoint(x2 - 1, height - 1)); }
    // The section bar's box outline: its top edge lies just above the bar.
    QRect locatorRect(int height) const { return QRect(QPoint(x1, -1), QPoint(x2, height - 2)); }
};

// The same function serves the highlight (with TimeScale::selection) and the section bar
// (with TimeScale::locator).
std::vector<SectionBox> sectionBoxes(const std::vector<FrameSpan> &spans, const TimeScale &scale);

// The first box with x1 <= x <= x2, or −1.
int sectionAt(const std::vector<SectionBox> &boxes, int x);
