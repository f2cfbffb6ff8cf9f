#pragma once

#include "audio/peakenvelope.h"
#include "base/types.h"
#include "gui/geometry/blockcolours.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class GridGeometry;
class Song;
class Track;

// One track's lane of the grid: its blocks along the arrangement, full colour when on, greyed
// when off, each with the track's waveform inside (dimmed when off). The blocks come from the
// grid's geometry; the lane draws them into a cache pixmap when marked dirty and otherwise
// only copies the damaged area from it. A press on a block emits clicked(); a press on no
// block is ignored, so that it passes on to the grid.
//
// Threads: GUI thread only.
class GridLane : public QWidget
{
    Q_OBJECT

public:
    explicit GridLane(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Colours from the track's options and height from its label picture; borrowed.
    void setTrack(const Song *song, Track *track);
    Track *track() const { return _track; }
    const BlockColours &colours() const { return _colours; }

    // What to draw: the blocks of track index in geometry. Does not mark the lane dirty: the
    // grid does that for the lanes whose blocks changed.
    void setBlocks(std::shared_ptr<const GridGeometry> geometry, int index);
    // The track's waveform; null until it has arrived.
    void setEnvelope(std::shared_ptr<const PeakEnvelope> envelope);
    // Blocks (indexes into the lane's blocks) drawn with a marker outline, over the cache.
    void setHighlight(std::vector<int> blocks);
    const std::vector<int> &highlight() const { return _highlight; }

    void markDirty();
    bool isDirty() const { return _dirty; }
    // How often the cache was drawn: lanes of unchanged tracks are not drawn again.
    int redraws() const { return _redraws; }

signals:
    void clicked(QString track, U32 section, QString part);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void drawCache();

    const Song *_song = nullptr;
    Track *_track = nullptr;
    BlockColours _colours;
    std::shared_ptr<const GridGeometry> _geometry;
    int _index = -1;
    std::shared_ptr<const PeakEnvelope> _envelope;
    std::vector<int> _highlight;
    QPixmap _cache;
    bool _dirty = true;
    int _redraws = 0;
};
