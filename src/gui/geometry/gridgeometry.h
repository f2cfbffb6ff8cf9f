#pragma once

#include "gui/geometry/arrangementsnapshot.h"
#include "gui/geometry/blockgeometry.h"
#include "gui/geometry/rowlayout.h"
#include "gui/geometry/sectionboxes.h"
#include "gui/geometry/timescale.h"

#include <QPoint>
#include <QString>

#include <vector>

// What a press on the grid reaches: a row (or none), and on a lane the block under it.
struct GridHit
{
    RowHit row;
    // The arrangement index and the part's name when a block was hit; −1 and empty otherwise.
    int section = -1;
    QString part;
    // Index into blocks(row.track), or −1.
    int block = -1;
};

// The whole grid at one size: rows, the blocks of every lane, the selection boxes. Made from
// a snapshot whenever the song, an expansion or the width changes; painting and presses read
// it without touching the model. The lanes are as wide as the grid.
class GridGeometry
{
public:
    GridGeometry(ArrangementSnapshot snapshot, std::vector<TrackRow> rows, int width);

    const ArrangementSnapshot &snapshot() const { return _snapshot; }
    const RowLayout &rows() const { return _rows; }
    int width() const { return _width; }
    const std::vector<Block> &blocks(int track) const { return _blocks.at(size_t(track)); }
    // The selection highlight's boxes, one per entry.
    const std::vector<SectionBox> &sectionBoxes() const { return _sectionBoxes; }
    TimeScale laneScale() const { return TimeScale::lane(_width, _snapshot.length()); }
    TimeScale positionLineScale() const { return TimeScale::positionLine(_width, _snapshot.length()); }

    GridHit hitTest(const QPoint &point) const;

private:
    ArrangementSnapshot _snapshot;
    RowLayout _rows;
    int _width;
    std::vector<std::vector<Block>> _blocks;
    std::vector<SectionBox> _sectionBoxes;
};
