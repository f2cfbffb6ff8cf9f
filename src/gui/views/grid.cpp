#include "gui/views/grid.h"

#include "base/logger.h"
#include "gui/geometry/gridgeometry.h"
#include "gui/views/envelopecache.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlane.h"
#include "gui/views/gridseparator.h"
#include "model/image.h"
#include "model/mix.h"
#include "model/song.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

Logger &logger()
{
    static Logger &gridLogger = Logger::getLogger("zelk.gui.grid");
    return gridLogger;
}

// The line moves at most this often (about a display frame).
constexpr int SMOOTH_MIN_MS = 16;

QString partCount(U32 n)
{
    return n == 1 ? Grid::tr("1 part") : Grid::tr("%1 parts").arg(n);
}

} // namespace

Grid::Grid(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags), _line(new PositionLine(this))
{
    setMinimumWidth(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every pixel is painted here: background, highlight; the rows draw over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _line->hide();
    _clock.start();
    _smooth.setSingleShot(true);
    _smooth.setTimerType(Qt::PreciseTimer);
    connect(&_smooth, &QTimer::timeout, this, &Grid::slotSmoothTick);
    _feedbackTimer.setSingleShot(true);
    connect(&_feedbackTimer, &QTimer::timeout, this, &Grid::clearFeedback);
}

Grid::~Grid() = default;

void Grid::setEnvelopeCache(EnvelopeCache *cache)
{
    if (_envelopes)
        disconnect(_envelopes, nullptr, this, nullptr);
    _envelopes = cache;
    if (!cache)
        return;
    connect(cache, &EnvelopeCache::envelopeReady, this, &Grid::slotEnvelopeReady);
    cache->setSong(_song);
    for (GridLane *lane : std::as_const(_lanes))
        lane->setEnvelope(cache->envelope(lane->track()->name()));
}

void Grid::setSong(const Song *song)
{
    if (song && song == _song) {
        for (GridController *controller : std::as_const(_controllers))
            controller->setSong(song);
        for (GridLane *lane : std::as_const(_lanes))
            lane->setTrack(song, lane->track());
        if (_envelopes)
            _envelopes->setSong(song);
        rebuildGeometry();
        layoutRows();
        update();
        _line->raise();
        placeLine(_position);
        return;
    }

    logger().debug("Clearing contents");
    // The same song installed again (a saved mix is read back) keeps the tracks that are
    // still there expanded, so that the rows stay where the track list shows them.
    if (!song || song->uuid() != _songId)
        _expandedTracks.clear();
    _songId = song ? song->uuid() : QString();
    _song = song;
    _mouseRow = nullptr;
    _feedback = {};
    _feedbackTimer.stop();
    _smooth.stop();
    _extrapolator = {};
    _lastLineX = -1;
    const Options *options = song ? song->options() : nullptr;
    _selectionColour = options ? options->getColour("SelectionColor", QColor(255, 255, 255, 130))
                               : QColor(255, 255, 255, 130);
    _line->setColour(options ? options->getColour("LineColor", QColor(90, 90, 90, 255))
                             : QColor(90, 90, 90, 255));

    // Later: a row may be the sender of the signal that brought the new song.
    for (QWidget *row : std::as_const(_rows)) {
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    _lanes.clear();
    _controllers.clear();
    _separators.clear();
    _expanded.clear();

    if (song) {
        for (Track *track : song->tracks()->items()) {
            auto *lane = new GridLane(this);
            lane->setTrack(song, track);
            connect(lane, &GridLane::clicked, this, &Grid::slotClicked);
            const bool expanded = _expandedTracks.contains(track->name());
            auto *controller = new GridController(track, this);
            controller->setVisible(expanded);
            controller->setSong(song);
            connect(controller, &GridController::levelsChanged, this, &Grid::slotLevelsChanged);
            connect(controller, &GridController::levelsDragged, this, &Grid::levelsDragged);
            auto *separator = new GridSeparator(this);
            _rows << lane << controller << separator;
            _lanes << lane;
            _controllers << controller;
            _separators << separator;
            _expanded.push_back(expanded);
            lane->show();
            separator->show();
        }
    }

    _background = QPixmap();
    if (song) {
        if (const Image *image = song->imageNamed(song->options()->get("BackgroundImage")))
            _background = QPixmap::fromImage(image->toImage());
    }
    scaleBackground();

    if (_envelopes) {
        _envelopes->setSong(song);
        for (GridLane *lane : std::as_const(_lanes))
            lane->setEnvelope(_envelopes->envelope(lane->track()->name()));
    }
    rebuildGeometry();
    layoutRows();
    _line->setVisible(song != nullptr);
    _line->raise();
    placeLine(_position);
    update();
}

void Grid::rebuildGeometry()
{
    if (!_song) {
        _geometry.reset();
        return;
    }
    ArrangementSnapshot snapshot = ArrangementSnapshot::of(_song);
    std::vector<TrackRow> rows;
    for (size_t t = 0; t < snapshot.trackNames.size(); ++t) {
        TrackRow row;
        if (t < size_t(_lanes.size())) {
            row.laneHeight = _lanes[int(t)]->height();
            row.expanded = _expanded[t];
        }
        rows.push_back(row);
    }
    _geometry = std::make_shared<const GridGeometry>(std::move(snapshot), std::move(rows), width());
    for (int t = 0; t < _lanes.size(); ++t)
        _lanes[t]->setBlocks(_geometry, t < _geometry->rows().trackCount() ? t : -1);
}

void Grid::layoutRows()
{
    if (!_geometry) {
        setMinimumHeight(0);
        return;
    }
    const RowLayout &rows = _geometry->rows();
    const int n = std::min<int>(rows.trackCount(), int(_lanes.size()));
    for (int t = 0; t < n; ++t) {
        _lanes[t]->setGeometry(rows.laneRect(t, width()));
        if (_expanded[size_t(t)])
            _controllers[t]->setGeometry(rows.controllerRect(t, width()));
        _separators[t]->setGeometry(rows.separatorRect(t, width()));
    }
    if (minimumHeight() != rows.height())
        setMinimumHeight(rows.height());
}

QSize Grid::sizeHint() const
{
    return QSize(600, _geometry ? _geometry->rows().height() : 0);
}

QSize Grid::minimumSizeHint() const
{
    return QSize(200, _geometry ? _geometry->rows().height() : 0);
}

void Grid::setPosition(U32 position)
{
    _position = position;
    _extrapolator.report(position, _clock.nsecsElapsed());
    // Each report puts the line exactly where the document says, also back.
    placeLine(position);
    scheduleSmoothTick();
}

void Grid::placeLine(std::uint64_t frame)
{
    if (!_geometry)
        return;
    const int x = _geometry->positionLineScale().x(frame);
    if (x == _lastLineX)
        return;
    _line->move(x, 0);
    _lastLineX = x;
}

void Grid::scheduleSmoothTick()
{
    const std::int64_t now = _clock.nsecsElapsed();
    if (!_geometry || !_extrapolator.moving(now)) {
        _smooth.stop();
        return;
    }
    // Sleep until the line reaches its next pixel column, but no longer than the
    // extrapolation lasts.
    const TimeScale scale = _geometry->positionLineScale();
    const std::uint64_t frame = _extrapolator.at(now);
    const std::uint64_t next = scale.firstFrameAt(scale.x(frame) + 1);
    if (next <= frame || frame >= scale.length()) {
        _smooth.stop();
        return;
    }
    const double waitMs = double(next - frame) / PositionExtrapolator::FRAMES_PER_NS / 1e6;
    const double horizonMs = double(PositionExtrapolator::HORIZON_NS) / 1e6;
    _smooth.start(int(std::clamp(std::ceil(waitMs), double(SMOOTH_MIN_MS), horizonMs)));
}

void Grid::slotSmoothTick()
{
    placeLine(_extrapolator.at(_clock.nsecsElapsed()));
    scheduleSmoothTick();
}

void Grid::scaleBackground()
{
    _scaledBackground = _background.isNull() || size().isEmpty()
                            ? QPixmap()
                            : _background.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void Grid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _line->resize(PositionLine::WIDTH, height());
    scaleBackground();
    if (!_song)
        return;
    if (!_geometry || _geometry->width() != width())
        rebuildGeometry();
    layoutRows();
    _lastLineX = -1;
    placeLine(_extrapolator.at(_clock.nsecsElapsed()));
}

void Grid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect damaged = event->rect();
    if (!_scaledBackground.isNull())
        painter.drawPixmap(damaged, _scaledBackground, damaged);
    else
        painter.fillRect(damaged, Qt::white);
    if (!_geometry)
        return;
    const std::vector<SectionBox> &boxes = _geometry->sectionBoxes();
    const std::vector<SnapshotSection> &sections = _geometry->snapshot().sections;
    for (size_t i = 0; i < boxes.size() && i < sections.size(); ++i) {
        const QRect box = boxes[i].highlightRect(height());
        if (sections[i].selected && box.intersects(damaged))
            painter.fillRect(box, _selectionColour);
    }
}

void Grid::trackChanged(QString track)
{
    if (!_song)
        return;
    rebuildGeometry();
    for (GridLane *lane : std::as_const(_lanes)) {
        if (track.isNull() || lane->track()->name() == track)
            lane->markDirty();
    }
}

void Grid::setExpanded(QString track, bool is_expanded)
{
    for (int t = 0; t < _lanes.size(); ++t) {
        if (_lanes[t]->track()->name() != track)
            continue;
        _expanded[size_t(t)] = is_expanded;
        if (is_expanded)
            _expandedTracks.insert(track);
        else
            _expandedTracks.remove(track);
        _controllers[t]->setVisible(is_expanded);
        rebuildGeometry();
        layoutRows();
        _line->raise();
        update();
        return;
    }
}

void Grid::slotSelectionChanged()
{
    rebuildGeometry();
    update();
}

void Grid::slotEnvelopeReady(const QString &track)
{
    for (GridLane *lane : std::as_const(_lanes)) {
        if (lane->track()->name() == track)
            lane->setEnvelope(_envelopes->envelope(track));
    }
}

void Grid::slotLevelsChanged(GridController *gc)
{
    emit levelsChanged(gc);
}

void Grid::slotLineGrabbed()
{
    emit positionLineGrabbed();
}

void Grid::slotLineMoved(int x)
{
    if (_geometry)
        emit positionLineChanged(int(_geometry->positionLineScale().dragged(_position, x)));
}

void Grid::slotLineReleased(int x)
{
    if (_geometry)
        emit positionLineReleased(int(_geometry->positionLineScale().dragged(_position, x)));
}

// Mouse events that reach the grid itself (between rows, or passed on by a lane whose press
// hit no block) go to the row under the press, which then holds the mouse until the release.
// Hidden rows are not in the layout and so take nothing: a volume line is edited only where
// it can be seen.
QWidget *Grid::rowWidgetAt(const QPoint &point) const
{
    if (!_geometry || point.x() < 0 || point.x() >= width())
        return nullptr;
    const RowHit hit = _geometry->rows().rowAt(point.y());
    if (hit.track < 0 || hit.track >= _lanes.size())
        return nullptr;
    switch (hit.kind) {
    case RowKind::Lane:
        return _lanes[hit.track];
    case RowKind::Controller:
        return _controllers[hit.track];
    case RowKind::Separator:
        return _separators[hit.track];
    case RowKind::None:
        break;
    }
    return nullptr;
}

void Grid::forward(QMouseEvent *event, QWidget *row)
{
    QMouseEvent copy(event->type(), row->mapFrom(this, event->position()), event->scenePosition(),
                     event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    _forwarding = true;
    QApplication::sendEvent(row, &copy);
    _forwarding = false;
}

void Grid::mousePressEvent(QMouseEvent *event)
{
    // The grid itself never takes a press.
    event->ignore();
    if (_forwarding)
        return;
    QWidget *row = rowWidgetAt(event->position().toPoint());
    if (!row) {
        emit clicked();
        return;
    }
    _mouseRow = row;
    forward(event, row);
}

void Grid::mouseMoveEvent(QMouseEvent *event)
{
    if (!_forwarding && _mouseRow)
        forward(event, _mouseRow);
    event->ignore();
}

void Grid::mouseReleaseEvent(QMouseEvent *event)
{
    if (!_forwarding && _mouseRow) {
        QWidget *row = _mouseRow;
        _mouseRow = nullptr;
        forward(event, row);
    }
    event->ignore();
}

void Grid::slotClicked(QString track, U32 section, QString part)
{
    clearFeedback();
    _feedback = {};
    // The window switches the part through the document, whose report (partSwitched) comes
    // back before this returns; only the report of this click is shown.
    _click = {track, section, part, true};
    emit clicked(track, section, part);
    _click.pending = false;
}

void Grid::partSwitched(QString track, U32 section, QString part, PartSwitch what)
{
    if (!_click.pending || _click.track != track || _click.section != section || _click.part != part)
        return;
    _click.pending = false;
    if (!_geometry || !what.changed || what.rule == PartSwitch::Rule::None)
        return;
    const ArrangementSnapshot &now = _geometry->snapshot();
    if (section >= now.sections.size())
        return;
    const SnapshotSection &entry = now.sections[section];
    // (track index, part index) in the entry, as the lanes' blocks count them.
    auto locate = [&](const QString &trackName, const QString &partName) -> std::pair<int, int> {
        const auto t = std::find(now.trackNames.begin(), now.trackNames.end(), trackName);
        if (t == now.trackNames.end())
            return {-1, -1};
        const size_t index = size_t(t - now.trackNames.begin());
        if (index >= entry.parts.size())
            return {-1, -1};
        const std::vector<SnapshotPart> &parts = entry.parts[index];
        for (size_t k = 0; k < parts.size(); ++k) {
            if (parts[k].name == partName)
                return {int(index), int(k)};
        }
        return {-1, -1};
    };
    const std::pair<int, int> clicked = locate(track, part);
    if (clicked.first < 0)
        return;

    RuleFeedback feedback;
    feedback.group = what.group;
    std::pair<int, int> marked = clicked;
    if (what.rule == PartSwitch::Rule::SwitchedOther) {
        marked = locate(what.otherTrack, what.otherPart);
        const QString who = QString("%1 \"%2\"").arg(what.otherTrack, what.otherPart);
        feedback.text = what.otherOn ? tr("Group \"%1\" needs at least %2 on, so %3 was switched on.")
                                           .arg(what.group, partCount(what.min), who)
                                     : tr("Group \"%1\" allows at most %2 on, so %3 was switched off.")
                                           .arg(what.group, partCount(what.max), who);
    } else {
        // Nobody could take the other side: the rule is not kept. Say so rather than nothing.
        feedback.text =
            what.on ? tr("Group \"%1\" allows at most %2 on, but no other part of it was on to switch off.")
                          .arg(what.group, partCount(what.max))
                    : tr("Group \"%1\" needs at least %2 on, but no other part of it was off to switch on.")
                          .arg(what.group, partCount(what.min));
    }

    // From (track, part) to the lanes' blocks.
    const auto [markedTrack, markedPart] = marked;
    if (markedTrack >= 0 && markedTrack < _geometry->rows().trackCount()) {
        const std::vector<Block> &blocks = _geometry->blocks(markedTrack);
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].section == section && int(blocks[b].part) == markedPart)
                feedback.blocks.emplace_back(markedTrack, int(b));
        }
    }
    QPoint at = rect().center();
    const int clickedTrack = clicked.first;
    if (clickedTrack < std::min<int>(_lanes.size(), _geometry->rows().trackCount())) {
        for (const Block &block : _geometry->blocks(clickedTrack)) {
            if (block.section == section && int(block.part) == clicked.second)
                at = _lanes[clickedTrack]->geometry().topLeft() +
                     block.rect(_lanes[clickedTrack]->height()).center();
        }
    }
    showFeedback(std::move(feedback), at);
}

void Grid::showFeedback(RuleFeedback feedback, const QPoint &at)
{
    _feedback = std::move(feedback);
    for (int t = 0; t < _lanes.size(); ++t) {
        std::vector<int> marked;
        for (const auto &[track, block] : _feedback.blocks) {
            if (track == t)
                marked.push_back(block);
        }
        _lanes[t]->setHighlight(std::move(marked));
    }
    QToolTip::showText(mapToGlobal(at), _feedback.text, this);
    _feedbackTimer.start(RULE_FEEDBACK_MS);
}

void Grid::clearFeedback()
{
    for (GridLane *lane : std::as_const(_lanes)) {
        if (!lane->highlight().empty())
            lane->setHighlight({});
    }
}
