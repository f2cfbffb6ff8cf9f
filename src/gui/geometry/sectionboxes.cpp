/*
 * Lays an arrangement's sections end to end as frame spans, maps their ends to pixels through a
 * TimeScale, and finds the box under a pixel.
 */
#include "gui/geometry/sectionboxes.h"

std::vector<FrameSpan> sectionSpans(const ArrangementSnapshot &snapshot)
{
    std::vector<FrameSpan> spans;
    std::uint64_t start = 0;
    const size_t n = snapshot.sections.size();
    for (size_t i = 0; i < n; ++i) {
        std::uint64_t end = start + snapshot.sections[i].length;
        if (i == 0)
            end += std::uint64_t(snapshot.leadIn);
        if (i == n - 1)
            end += std::uint64_t(snapshot.tail);
        spans.push_back({start, end});
        start = end;
    }
    return spans;
}

std::vector<SectionBox> sectionBoxes(const std::vector<FrameSpan> &spans, const TimeScale &scale)
{
    std::vector<SectionBox> boxes;
    boxes.reserve(spans.size());
    for (const FrameSpan &span : spans)
        boxes.push_back({scale.x(span.start), scale.x(span.end)});
    return boxes;
}

int sectionAt(const std::vector<SectionBox> &boxes, int x)
{
    for (size_t i = 0; i < boxes.size(); ++i) {
        // Neighbours share a pixel, so the earlier one wins: with boxes 5 to 20 and 20 to 40, x =
        // 20 gives 0.
        if (boxes[i].x1 <= x && x <= boxes[i].x2)
            return int(i);
    }
    return -1;
}
