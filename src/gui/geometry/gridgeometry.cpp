/*
 * Computes each lane's blocks and the selection boxes at construction, so that hitTest() only
 * looks them up. Rows, lanes and snapshot tracks share one index, hence the check that their
 * counts agree.
 */
#include "gui/geometry/gridgeometry.h"

#include "base/zelkassert.h"

GridGeometry::GridGeometry(ArrangementSnapshot snapshot, std::vector<TrackRow> rows, int width)
    : _snapshot(std::move(snapshot)), _rows(std::move(rows)), _width(width)
{
    ZELK_ASSERT(size_t(_rows.trackCount()) == _snapshot.trackNames.size());
    // Uses the members, since the parameter snapshot has already been moved from.
    const TimeScale lane = laneScale();
    for (size_t t = 0; t < _snapshot.trackNames.size(); ++t)
        _blocks.push_back(laneBlocks(_snapshot, t, lane));
    _sectionBoxes = ::sectionBoxes(sectionSpans(_snapshot), TimeScale::selection(_width, _snapshot.length()));
}

GridHit GridGeometry::hitTest(const QPoint &point) const
{
    GridHit hit;
    // Beside the grid not even a row is reported.
    if (point.x() < 0 || point.x() >= _width)
        return hit;
    hit.row = _rows.rowAt(point.y());
    if (hit.row.kind != RowKind::Lane)
        return hit;
    const std::vector<Block> &lane = _blocks[size_t(hit.row.track)];
    hit.block = blockAt(lane, point.x());
    if (hit.block >= 0) {
        const Block &b = lane[size_t(hit.block)];
        hit.section = int(b.section);
        // The block's indexes were made from this same snapshot, so they are valid here.
        hit.part = _snapshot.sections[b.section].parts[size_t(hit.row.track)][b.part].name;
    }
    return hit;
}
