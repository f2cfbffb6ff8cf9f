/*
 * Paints one horizontal lane of blocks with a waveform inside each, and turns a press on a block
 * into a signal. The setters only store what to show and, where the picture depends on it, set the
 * dirty flag; the next paint event then rebuilds the cached pixmap before copying from it.
 * Painting and hit testing read the same shared geometry and row index, so a press finds the block
 * by the coordinates it was drawn with.
 */
#include "gui/views/gridlane.h"

#include "gui/geometry/gridgeometry.h"
#include "gui/geometry/rowlayout.h"
#include "gui/views/tracklane.h"
#include "model/song.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// The waveform over a block: the block's outline colour, lighter on a block that is off.
constexpr int WAVE_ALPHA_ON = 150;
constexpr int WAVE_ALPHA_OFF = 90;
// The marker around blocks that a group's rule concerns.
const QColor MARKER(255, 140, 0);

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

GridLane::GridLane(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(MIN_LANE_HEIGHT);
}

void GridLane::setTrack(const Song *song, Track *track)
{
    _song = song;
    _track = track;
    QSize picture;
    if (song && track) {
        _colours = blockColours(*track->options(), *song->options());
        // The track list sizes its row from the same picture, so the two columns line up.
        picture = trackLabelPicture(song, track).size();
    }
    // Without a song or track the size stays the invalid default, and laneHeight() alone decides
    // the height.
    setFixedHeight(laneHeight(picture));
    // Needed even after the height call: an unchanged height brings no resize event, yet the
    // colours may be new.
    markDirty();
}

void GridLane::setBlocks(std::shared_ptr<const GridGeometry> geometry, int index)
{
    // Until the lane is marked dirty, paints still copy the old picture while presses already test
    // against these blocks.
    _geometry = std::move(geometry);
    _index = index;
}

void GridLane::setEnvelope(std::shared_ptr<const PeakEnvelope> envelope)
{
    _envelope = std::move(envelope);
    markDirty();
}

void GridLane::setHighlight(std::vector<int> blocks)
{
    _highlight = std::move(blocks);
    update();
}

void GridLane::markDirty()
{
    _dirty = true;
    update();
}

void GridLane::resizeEvent(QResizeEvent *event)
{
    _dirty = true;
    QWidget::resizeEvent(event);
}

void GridLane::drawCache()
{
    // Cleared before the early return below, so a lane without a valid index keeps its transparent
    // picture instead of redrawing on each paint.
    _dirty = false;
    ++_redraws;
    const qreal ratio = devicePixelRatioF();
    // Device pixels, rounded: 101 logical pixels at a ratio of 1.5 give 152.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (_cache.size() != pixels)
        _cache = QPixmap(pixels);
    // Lets the painter below work in logical coordinates; set each time because a pixmap of the
    // right size is reused.
    _cache.setDevicePixelRatio(ratio);
    _cache.fill(Qt::transparent);
    if (!_geometry || _index < 0 || _index >= _geometry->rows().trackCount())
        return;

    QPainter painter(&_cache);
    const int h = height();
    QLinearGradient gradient(0, 0, 0, h - 2);
    gradient.setColorAt(0, _colours.top);
    gradient.setColorAt(1, _colours.bottom);
    const QPen outline(_colours.outline, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const QPen offOutline(_colours.offOutline, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    const std::vector<Block> &blocks = _geometry->blocks(_index);
    const TimeScale scale = TimeScale::lane(width(), _geometry->snapshot().length());

    // Off blocks first, so that an on block that overlaps one is drawn whole.
    for (const PartState pass : {PartState::Off, PartState::On}) {
        const bool on = pass == PartState::On;
        painter.setPen(on ? outline : offOutline);
        painter.setBrush(on ? QBrush(gradient) : QBrush(_colours.offFill));
        for (const Block &block : blocks) {
            // x2 is exclusive, and a 1-px pen covers one pixel more than the rectangle's width: x1
            // = 10 and x2 = 20 give width 9, covering columns 10 to 19.
            if (block.state == pass && block.x2 > block.x1)
                painter.drawRect(block.x1, 0, block.x2 - block.x1 - 1, h - 2);
        }
    }

    // The waveform inside each drawn block, clear of its outline.
    const double middle = (h - 2) / 2.0;
    // Two pixels of clearance at each end; a lane 6 px high or less has no room left for a
    // waveform.
    const double half = middle - 2;
    if (!_envelope || half <= 0)
        return;
    for (const Block &block : blocks) {
        // The outline takes the first and last column, so a block needs 3 px to have one column
        // inside.
        if (block.state == PartState::Missing || block.x2 - block.x1 < 3)
            continue;
        const bool on = block.state == PartState::On;
        painter.setPen(
            withAlpha(on ? _colours.outline : _colours.offOutline, on ? WAVE_ALPHA_ON : WAVE_ALPHA_OFF));
        const std::vector<PeakEnvelope::Peak> peaks = blockPeaks(block, scale, *_envelope);
        for (int x = block.x1 + 1; x < block.x2 - 1; ++x) {
            // Peaks are indexed from the block's left edge, not the lane's.
            const PeakEnvelope::Peak &peak = peaks[size_t(x - block.x1)];
            if (peak.min == 0 && peak.max == 0)
                continue;
            // Samples scale from 16 bits, with positive ones upwards: at h = 42, middle is 20 and
            // half is 18, so a peak of 32767 reaches y = 2 and one of -32767 reaches y = 38.
            const int top = int(middle - peak.max / 32767.0 * half);
            const int bottom = int(middle - peak.min / 32767.0 * half);
            painter.drawLine(x, top, x, bottom);
        }
    }
}

void GridLane::paintEvent(QPaintEvent *event)
{
    if (!_song || !_track)
        return;
    if (_dirty)
        drawCache();
    QPainter painter(this);
    const QRect damaged = event->rect();
    const qreal ratio = _cache.devicePixelRatio();
    // The target is in logical pixels but the source rectangle is in the pixmap's own pixels,
    // hence the ratio.
    painter.drawPixmap(QRectF(damaged), _cache,
                       QRectF(QRectF(damaged).topLeft() * ratio, QSizeF(damaged.size()) * ratio));
    if (_highlight.empty() || !_geometry)
        return;
    painter.setPen(QPen(MARKER, 2));
    painter.setBrush(Qt::NoBrush);
    const std::vector<Block> &blocks = _geometry->blocks(_index);
    for (const int b : _highlight) {
        // The indexes are stored apart from the geometry, so they are checked against the blocks
        // it has now.
        if (b >= 0 && size_t(b) < blocks.size())
            painter.drawRect(blocks[size_t(b)].rect(height()).adjusted(1, 1, -1, -1));
    }
}

void GridLane::mousePressEvent(QMouseEvent *event)
{
    const int b = _geometry && _track && _index >= 0
                      ? blockAt(_geometry->blocks(_index), event->position().toPoint().x())
                      : -1;
    if (b < 0) {
        event->ignore();
        return;
    }
    const Block &block = _geometry->blocks(_index)[size_t(b)];
    // Copied out before the signal, since a slot that calls setBlocks() may release the geometry
    // that block refers to.
    const QString part = _geometry->snapshot().sections[block.section].parts[size_t(_index)][block.part].name;
    emit clicked(_track->name(), block.section, part);
    update();
}
