/*
 * Stacks the tracks' rows from top to bottom and finds the row at a given height. The constructor
 * works out the positions once; the rectangle methods and rowAt() read them, so drawing and
 * presses agree. Separately, the picture functions fit a label's picture into its bounds and
 * derive the lane's height from it.
 */
#include "gui/geometry/rowlayout.h"

#include "base/zelkassert.h"

#include <algorithm>
#include <cmath>

QSize fitPicture(const QSize &picture, const QSize &bounds)
{
    // Also keeps the divisions below from dividing by zero. The invalid size has height −1, so
    // laneHeight() falls back to its minimum.
    if (picture.isEmpty())
        return QSize();
    if (picture.width() <= bounds.width() && picture.height() <= bounds.height())
        return picture;
    // The smaller ratio fits both sides: 400 x 100 in 200 x 100 gives 0.5 and 1.0, hence 200 x 50.
    // A very flat picture could round down to 0, so each side is at least 1.
    const double factor =
        std::min(double(bounds.width()) / picture.width(), double(bounds.height()) / picture.height());
    return QSize(std::max(1, int(std::floor(picture.width() * factor))),
                 std::max(1, int(std::floor(picture.height() * factor))));
}

QSize labelSize(const QSize &picture)
{
    return fitPicture(picture, QSize(MAX_LABEL_WIDTH, MAX_LANE_HEIGHT));
}

int laneHeight(const QSize &labelPicture)
{
    return std::max(MIN_LANE_HEIGHT, labelSize(labelPicture).height());
}

RowLayout::RowLayout(std::vector<TrackRow> rows) : _rows(std::move(rows))
{
    // Spacing lies between visible rows only, not after the top spacing.
    int y = TOP_SPACING;
    for (const TrackRow &row : _rows) {
        Placed placed{};
        placed.laneTop = y;
        placed.laneHeight = std::clamp(row.laneHeight, 0, MAX_LANE_HEIGHT);
        y += placed.laneHeight + SPACING;
        // −1 marks a row without a controller; controllerRect() and rowAt() test for it.
        placed.controllerTop = -1;
        if (row.expanded) {
            placed.controllerTop = y;
            y += CONTROLLER_HEIGHT + SPACING;
        }
        placed.separatorTop = y;
        y += SEPARATOR_HEIGHT + SPACING;
        _placed.push_back(placed);
    }
    // y has run one SPACING past the last separator, which is taken off again.
    _height = _placed.empty() ? 0 : y - SPACING;
}

QRect RowLayout::laneRect(int track, int width) const
{
    ZELK_ASSERT(track >= 0 && track < trackCount());
    return QRect(0, _placed[track].laneTop, width, _placed[track].laneHeight);
}

QRect RowLayout::controllerRect(int track, int width) const
{
    ZELK_ASSERT(track >= 0 && track < trackCount());
    if (_placed[track].controllerTop < 0)
        return QRect();
    return QRect(0, _placed[track].controllerTop, width, CONTROLLER_HEIGHT);
}

QRect RowLayout::separatorRect(int track, int width) const
{
    ZELK_ASSERT(track >= 0 && track < trackCount());
    return QRect(0, _placed[track].separatorTop, width, SEPARATOR_HEIGHT);
}

RowHit RowLayout::rowAt(int y) const
{
    for (int t = 0; t < trackCount(); ++t) {
        const Placed &p = _placed[t];
        // Tops grow downwards, so a y above this lane lies in a gap and no later row can match.
        if (y < p.laneTop)
            break;
        if (y < p.laneTop + p.laneHeight)
            return {RowKind::Lane, t};
        if (p.controllerTop >= 0 && y >= p.controllerTop && y < p.controllerTop + CONTROLLER_HEIGHT)
            return {RowKind::Controller, t};
        if (y >= p.separatorTop && y < p.separatorTop + SEPARATOR_HEIGHT)
            return {RowKind::Separator, t};
    }
    return {};
}
