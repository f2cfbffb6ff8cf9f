/*
 * Lays out a lane, a volume row and a separator per track, and paints what lies behind them:
 * background, selected sections and loop tint. Changes to the song pass through rebuildGeometry,
 * which takes a fresh snapshot and hands it to the lanes, and then, where rows may have moved,
 * through layoutRows; the other methods read that geometry rather than the song. _lanes,
 * _controllers, _separators and _expanded run in parallel, one index for one track. Position
 * reports feed an extrapolator, and a single-shot timer moves the line between them. Mouse events
 * are forwarded to rows, while keys act on a cursor that is clamped to the geometry after each
 * change.
 */
#include "gui/views/grid.h"

#include "base/logger.h"
#include "gui/geometry/gridgeometry.h"
#include "gui/views/envelopecache.h"
#include "gui/views/gridaccessible.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlane.h"
#include "gui/views/gridseparator.h"
#include "gui/widgets/pictures.h"
#include "model/image.h"
#include "model/mix.h"
#include "model/song.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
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

// The keyboard cursor: a frame in the style's highlight colour with a light edge inside, so
// that it shows on dark and light blocks alike. Presses pass through it.
class CursorFrame : public QWidget
{
public:
    static constexpr int MARGIN = 2;

    explicit CursorFrame(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's size, so the
        // size is reduced by one to stay inside the widget.
        const QRect outer = rect().adjusted(0, 0, -1, -1);
        painter.setPen(
            QPen(palette().color(QPalette::Highlight), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // A two-pixel pen is centred on its path, so the path runs one pixel inside: the left edge
        // at x 1 fills columns 0 and 1.
        painter.drawRect(outer.adjusted(1, 1, 0, 0));
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.drawRect(outer.adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN));
    }
};

// The loop's frame in its colour, the band behind the lanes a light tint of it.
const QColor LOOP_TINT = [] {
    QColor tint = LoopRun::COLOUR;
    // 40 of 255 is about 16 % opacity, so the background and a selection stay visible below the
    // tint.
    tint.setAlpha(40);
    return tint;
}();
constexpr int LOOP_FRAME_WIDTH = 2;

// The frame around the looped columns, over the lanes; presses pass through it.
class LoopFrame : public QWidget
{
public:
    explicit LoopFrame(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int w = LOOP_FRAME_WIDTH;
        painter.fillRect(0, 0, width(), w, LoopRun::COLOUR);
        painter.fillRect(0, height() - w, width(), w, LoopRun::COLOUR);
        painter.fillRect(0, 0, w, height(), LoopRun::COLOUR);
        painter.fillRect(width() - w, 0, w, height(), LoopRun::COLOUR);
    }
};

// Volume-line steps of the keys: in fractions of the song's length and of the full level.
constexpr double POINT_TIME_STEP = 0.01;
// From silence to the full level takes 20 presses, and crossing the song with the time step takes
// 100.
constexpr double POINT_LEVEL_STEP = 0.05;

// The unmodified keys that the grid claims wherever the cursor stands. A key added here also needs
// a case in keyPressEvent: ownsKey takes it from the window, and the switch there would drop it.
bool isCursorKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_E:
        return true;
    default:
        return false;
    }
}

} // namespace

Grid::Grid(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _line(new PositionLine(this)), _cursorFrame(new CursorFrame(this)),
      _loopFrame(new LoopFrame(this))
{
    // By Tab only: a click goes to the lanes as before and leaves the window's keys alone.
    setFocusPolicy(Qt::TabFocus);
    setMinimumWidth(200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every pixel is painted here: background, highlight; the rows draw over it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _line->hide();
    _clock.start();
    // Single-shot because each tick works out its own delay to the next pixel column.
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
    // The cache learns of the song before the lanes ask: it may already hold some envelopes, which
    // are set here, and the others follow through slotEnvelopeReady.
    cache->setSong(_song);
    for (GridLane *lane : std::as_const(_lanes))
        lane->setEnvelope(cache->envelope(lane->track()->name()));
}

void Grid::setSong(const Song *song)
{
    // The same object reported again after an edit: the row widgets, the expansion and the cursor
    // are kept and just refreshed, which also keeps a mouse drag on a row alive.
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
    // The rows are about to go, and a later move or release must not be forwarded to a deleted
    // widget.
    _mouseRow = nullptr;
    _cursor = {};
    _feedback = {};
    _feedbackTimer.stop();
    _smooth.stop();
    _extrapolator = {};
    // Forgets the last column, so that placeLine below moves the line even if the new song puts it
    // at the same x.
    _lastLineX = -1;
    const Options *options = song ? song->options() : nullptr;
    _selectionColour = options ? options->getColour("SelectionColor", QColor(255, 255, 255, 130))
                               : QColor(255, 255, 255, 130);
    _line->setColour(options ? options->getColour("LineColor", QColor(90, 90, 90, 255))
                             : QColor(90, 90, 90, 255));

    // Later: a row may be the sender of the signal that brought the new song.
    for (QWidget *row : std::as_const(_rows)) {
        // Hidden at once, since deleteLater leaves the widget in place until control is back in
        // the event loop.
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
            lane->setDimmed(_dimmedTracks.contains(track->name()));
            connect(lane, &GridLane::clicked, this, &Grid::slotClicked);
            const bool expanded = _expandedTracks.contains(track->name());
            auto *controller = new GridController(track, this);
            controller->setVisible(expanded);
            controller->setSong(song);
            connect(controller, &GridController::levelsChanged, this, &Grid::slotLevelsChanged);
            connect(controller, &GridController::levelsDragged, this, &Grid::levelsDragged);
            auto *separator = new GridSeparator(this);
            // The lists must grow together and in track order, because the rest of the class uses
            // one index for all of them. _rows exists for the clean-up above and holds three
            // entries per track.
            _rows << lane << controller << separator;
            _lanes << lane;
            _controllers << controller;
            _separators << separator;
            _expanded.push_back(expanded);
            lane->show();
            separator->show();
        }
    }

    // Cleared first, so that a song without a picture does not keep the one of the previous song.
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
    // Over the new rows, under the line.
    _loopFrame->raise();
    _line->raise();
    placeLine(_position);
    update();
    announceGridReset(this);
}

// Replaces the geometry as a whole and never alters it in place: it is shared as const, so whoever
// still holds the old one keeps a consistent picture. It reads lane heights, _expanded and the
// width, so those must be up to date before the call. It moves no row; layoutRows does that.
void Grid::rebuildGeometry()
{
    if (!_song) {
        _geometry.reset();
        placeLoop();
        return;
    }
    ArrangementSnapshot snapshot = ArrangementSnapshot::of(_song);
    std::vector<TrackRow> rows;
    for (size_t t = 0; t < snapshot.trackNames.size(); ++t) {
        TrackRow row;
        // A track in the snapshot that has no lane yet keeps the default row values.
        if (t < size_t(_lanes.size())) {
            row.laneHeight = _lanes[int(t)]->height();
            row.expanded = _expanded[t];
        }
        rows.push_back(row);
    }
    _geometry = std::make_shared<const GridGeometry>(std::move(snapshot), std::move(rows), width());
    // A lane beyond the tracks of the snapshot gets index -1, so that it does not index past the
    // geometry's rows.
    for (int t = 0; t < _lanes.size(); ++t)
        _lanes[t]->setBlocks(_geometry, t < _geometry->rows().trackCount() ? t : -1);
    placeLoop();
}

void Grid::setLoop(int first, int last)
{
    if (!_loop.assign(first, last))
        return;
    // The frame is a child widget and is moved here, while the tint is painted by the grid itself
    // and needs the repaint that follows.
    placeLoop();
    update();
}

QRect Grid::loopRect() const
{
    if (!_geometry || !_loop.isSet())
        return QRect();
    const std::vector<SectionBox> &boxes = _geometry->sectionBoxes();
    // A loop that reaches past the arrangement shows nothing, but _loop keeps its values, so it
    // appears again once there are enough sections.
    if (size_t(_loop.last) >= boxes.size())
        return QRect();
    // The columns the selection highlight takes for the same sections.
    return boxes[size_t(_loop.first)].highlightRect(height()).united(
        boxes[size_t(_loop.last)].highlightRect(height()));
}

void Grid::placeLoop()
{
    const QRect loop = loopRect();
    if (loop.isEmpty()) {
        _loopFrame->hide();
        return;
    }
    _loopFrame->setGeometry(loop);
    _loopFrame->show();
}

void Grid::layoutRows()
{
    if (!_geometry) {
        setMinimumHeight(0);
        placeCursor();
        return;
    }
    const RowLayout &rows = _geometry->rows();
    // Lanes and geometry may differ in number for a moment, so only the indices that both have are
    // laid out.
    const int n = std::min<int>(rows.trackCount(), int(_lanes.size()));
    for (int t = 0; t < n; ++t) {
        _lanes[t]->setGeometry(rows.laneRect(t, width()));
        // The row of a collapsed track has no place in the layout; it keeps its old geometry while
        // hidden.
        if (_expanded[size_t(t)])
            _controllers[t]->setGeometry(rows.controllerRect(t, width()));
        _separators[t]->setGeometry(rows.separatorRect(t, width()));
    }
    // A new minimum can resize the grid, and resizeEvent calls this method again, so it is set
    // only when it differs.
    if (minimumHeight() != rows.height())
        setMinimumHeight(rows.height());
    placeCursor();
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
    // _position stays at the last report, even while the extrapolated line runs ahead of it; drags
    // of the line are computed from this value.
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
    // Most calls during slow playback end in the same column, and this spares the move and its
    // repaint.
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
    // No later column to wait for, or the end of the song is reached: the line rests until the
    // next report.
    if (next <= frame || frame >= scale.length()) {
        _smooth.stop();
        return;
    }
    // Frames divided by frames per nanosecond give nanoseconds, and 1e6 of those make a
    // millisecond.
    const double waitMs = double(next - frame) / PositionExtrapolator::FRAMES_PER_NS / 1e6;
    const double horizonMs = double(PositionExtrapolator::HORIZON_NS) / 1e6;
    // Rounded up, so that the tick does not come just before the column is reached. A wait of 3.2
    // ms becomes 4 and is then raised to 16; the line may then skip columns, as slotSmoothTick
    // asks the extrapolator for the frame of that moment.
    _smooth.start(int(std::clamp(std::ceil(waitMs), double(SMOOTH_MIN_MS), horizonMs)));
}

void Grid::slotSmoothTick()
{
    placeLine(_extrapolator.at(_clock.nsecsElapsed()));
    scheduleSmoothTick();
}

void Grid::scaleBackground()
{
    // Scaled once per size or picture, so that painting merely copies. A null picture or an empty
    // grid gives a null pixmap, which paintEvent takes as a plain white background.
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
    // The geometry is built for one width, so a new width needs a new one, which places the loop
    // as well. If the height alone changed, the loop's frame still has to follow it.
    if (!_geometry || _geometry->width() != width())
        rebuildGeometry();
    else
        placeLoop();
    layoutRows();
    _lastLineX = -1;
    placeLine(_extrapolator.at(_clock.nsecsElapsed()));
}

void Grid::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect damaged = event->rect();
    // Source and target are the same rectangle because the pixmap already has the grid's size, so
    // nothing is scaled here.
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
        // The whole box may be passed, since Qt clips painting to the damaged region; a
        // translucent colour is therefore not blended a second time onto pixels that were not
        // repainted.
        if (sections[i].selected && box.intersects(damaged))
            painter.fillRect(box, _selectionColour);
    }
    const QRect loop = loopRect();
    if (loop.intersects(damaged))
        painter.fillRect(loop.intersected(damaged), LOOP_TINT);
}

void Grid::trackChanged(QString track)
{
    if (!_song)
        return;
    // Holding a reference keeps the old geometry alive past the rebuild, so that the two can be
    // compared for the accessibility announcement.
    const std::shared_ptr<const GridGeometry> before = _geometry;
    rebuildGeometry();
    if (before && _geometry)
        announceGridCells(this, *before, *_geometry);
    for (GridLane *lane : std::as_const(_lanes)) {
        // A null name, as opposed to a real one, marks all lanes.
        if (track.isNull() || lane->track()->name() == track)
            lane->markDirty();
    }
    // The track may have lost blocks or changed their size, so the cursor is clamped and framed
    // anew.
    placeCursor();
}

void Grid::setDimmedTracks(const QSet<QString> &tracks)
{
    // Remembered by name, so that setSong can dim the lanes it creates later.
    _dimmedTracks = tracks;
    for (GridLane *lane : std::as_const(_lanes))
        lane->setDimmed(lane->track() && tracks.contains(lane->track()->name()));
}

void Grid::setExpanded(QString track, bool is_expanded)
{
    for (int t = 0; t < _lanes.size(); ++t) {
        if (_lanes[t]->track()->name() != track)
            continue;
        // Set before rebuildGeometry, which reads the flag to decide the height of the rows. The
        // name is remembered too, so that the same song installed again comes back with the same
        // rows open.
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
    // Whether a section is selected is part of the snapshot, so a repaint alone would show the old
    // selection.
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

// Sends the row a copy of the event in the row's own coordinates. The flag is needed because Qt
// passes a mouse event that a row ignores on to its parent, which is this grid: without it the
// event would be forwarded to the row again without end.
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
        // A press on no row is reported as a click without arguments.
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
        // Cleared before the release is delivered, since the row's reaction may replace the song
        // and its rows.
        _mouseRow = nullptr;
        forward(event, row);
    }
    event->ignore();
}

void Grid::slotClicked(QString track, U32 section, QString part)
{
    // The cursor follows a click, so that the keyboard carries on from there.
    if (_geometry) {
        const auto &names = _geometry->snapshot().trackNames;
        const auto t = std::find(names.begin(), names.end(), track);
        if (t != names.end() && section < _geometry->snapshot().sections.size()) {
            const int index = int(t - names.begin());
            const auto &parts = _geometry->snapshot().sections[section].parts;
            const std::vector<Block> &blocks = _geometry->blocks(index);
            for (size_t b = 0; b < blocks.size(); ++b) {
                // A block knows its part by index while the click names it, so the name is looked
                // up in the snapshot, with bounds checks on the way.
                const Block &block = blocks[b];
                if (block.section == section && size_t(index) < parts.size() &&
                    block.part < parts[size_t(index)].size() && parts[size_t(index)][block.part].name == part)
                    moveCursor({index, int(b), false, -1});
            }
        }
    }
    clearFeedback();
    // clearFeedback takes the marks off the lanes but leaves the stored text and block list, which
    // are dropped here.
    _feedback = {};
    // The window switches the part through the document, whose report (partSwitched) comes
    // back before this returns; only the report of this click is shown.
    _click = {track, section, part, true};
    emit clicked(track, section, part);
    // If no report came, this ends the wait, so that a later switch made elsewhere is not taken
    // for the result of this click.
    _click.pending = false;
}

// Shows which group rule a click has set off: it marks the blocks concerned and puts a text at the
// clicked block. It looks parts up by name in the current snapshot, so the geometry must already
// contain the clicked track, section and part; if not, nothing is shown.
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
        // The marks go on the part that was switched along, not on the clicked one. If it cannot
        // be found, the result is -1 and the text appears without marks.
        marked = locate(what.otherTrack, what.otherPart);
        const QString who = QString("%1 \"%2\"").arg(what.otherTrack, what.otherPart);
        // With a minimum of 1, switching off the last part of group "G" gives: Group "G" needs at
        // least 1 part on, so Bass "A" was switched on.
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
    // The grid's centre serves when the clicked part has no block on screen.
    QPoint at = rect().center();
    const int clickedTrack = clicked.first;
    if (clickedTrack < std::min<int>(_lanes.size(), _geometry->rows().trackCount())) {
        for (const Block &block : _geometry->blocks(clickedTrack)) {
            // A block's rectangle is relative to its lane, so the lane's corner is added to get
            // grid coordinates.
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
        // Lanes without a marked block receive an empty list, which removes marks left from an
        // earlier message.
        _lanes[t]->setHighlight(std::move(marked));
    }
    QToolTip::showText(mapToGlobal(at), _feedback.text, this);
    // Starting a running timer restarts it, so a new message gets its full time even if it follows
    // another closely.
    _feedbackTimer.start(RULE_FEEDBACK_MS);
}

void Grid::clearFeedback()
{
    for (GridLane *lane : std::as_const(_lanes)) {
        if (!lane->highlight().empty())
            lane->setHighlight({});
    }
}

bool Grid::isExpanded(int track) const
{
    return track >= 0 && size_t(track) < _expanded.size() && _expanded[size_t(track)];
}

// Computes the frame in grid coordinates for the block, the volume point or the whole volume row
// under the cursor. An empty rectangle means that there is nothing to frame, and placeCursor then
// hides the frame.
QRect Grid::cursorRect() const
{
    if (!_geometry || _cursor.track < 0 ||
        _cursor.track >= std::min<int>(_lanes.size(), _geometry->rows().trackCount()))
        return {};
    const int t = _cursor.track;
    QRect frame;
    if (_cursor.onVolume) {
        GridController *controller = _controllers[t];
        const QRect row = controller->geometry();
        const auto &points = controller->points();
        if (_cursor.point >= 0 && size_t(_cursor.point) < points.size()) {
            const QPoint at = row.topLeft() + controller->pointPosition(points[size_t(_cursor.point)]);
            // A square of 13 pixels has the point in its middle: for a point at x 100 it covers 94
            // to 106, and the margin below widens that to 92 to 108.
            frame = QRect(at - QPoint(6, 6), QSize(13, 13));
        } else {
            // A volume line without points is framed as a whole, so that the cursor stays visible
            // and Insert can be used there.
            frame = row;
        }
    } else {
        const std::vector<Block> &blocks = _geometry->blocks(t);
        if (_cursor.block < 0 || size_t(_cursor.block) >= blocks.size())
            return {};
        const QRect lane = _lanes[t]->geometry();
        frame = blocks[size_t(_cursor.block)].rect(lane.height()).translated(lane.topLeft());
    }
    const int m = CursorFrame::MARGIN;
    return frame.adjusted(-m, -m, m, m);
}

void Grid::placeCursor(bool reveal)
{
    // Clamp to what the geometry has now: the arrangement or the expansions may have changed.
    const int tracks = _geometry ? std::min<int>(_lanes.size(), _geometry->rows().trackCount()) : 0;
    Cursor c = _cursor;
    if (tracks == 0) {
        c = {};
    } else {
        // The order matters: the block's range depends on the track, and the point's range on the
        // track and on being on its volume row. A cursor at block 7 moves to 4 if five blocks are
        // left, and a track of -1 becomes the first one.
        c.track = std::clamp(c.track, 0, tracks - 1);
        const int blocks = int(_geometry->blocks(c.track).size());
        c.block = blocks == 0 ? -1 : std::clamp(c.block, 0, blocks - 1);
        // The volume row has been collapsed: the cursor falls back to the lane of the same track
        // and keeps its block.
        if (c.onVolume && !isExpanded(c.track))
            c = {c.track, c.block, false, -1};
        if (c.onVolume) {
            const int points = int(_controllers[c.track]->points().size());
            c.point = points == 0 ? -1 : std::clamp(c.point, 0, points - 1);
        }
    }
    _cursor = c;
    const QRect frame = cursorRect();
    // Hiding the frame leaves _cursor as it is, so the keyboard resumes at the same place when the
    // focus returns.
    if (frame.isEmpty() || !hasFocus() || !_cursorShown) {
        _cursorFrame->hide();
    } else {
        _cursorFrame->setGeometry(frame);
        _cursorFrame->raise();
        _cursorFrame->show();
        _cursorFrame->update();
        // Looks upwards for the nearest scroll area and stops there.
        for (QWidget *p = parentWidget(); reveal && p; p = p->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(p)) {
                // The margins are half the frame's size plus 4 pixels, so that the whole frame
                // comes into view and not just its centre: a frame 40 wide asks for 24 pixels on
                // either side.
                area->ensureVisible(frame.center().x(), frame.center().y(), frame.width() / 2 + 4,
                                    frame.height() / 2 + 4);
                break;
            }
        }
    }
}

void Grid::moveCursor(Cursor to)
{
    const Cursor before = _cursor;
    _cursor = to;
    placeCursor(true);
    // Compared after clamping: a move past the last block that ends where it began is not
    // announced.
    if (before == _cursor)
        return;
    announceGridCursor(this);
    emit cursorMoved();
}

// Picks the block to land on when the cursor changes track. The first block of the same section
// wins; otherwise it is the one whose centre is nearest to x, the earlier one on a tie. With
// centres at 50 and 120 and x at 90 the distances are 40 and 30, so the second is taken. A track
// without blocks gives -1.
int Grid::blockNear(int track, U32 section, int x) const
{
    const std::vector<Block> &blocks = _geometry->blocks(track);
    int best = -1;
    int bestDistance = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].section == section)
            return int(b);
        const int distance = std::abs((blocks[b].x1 + blocks[b].x2) / 2 - x);
        if (best < 0 || distance < bestDistance) {
            best = int(b);
            bestDistance = distance;
        }
    }
    return best;
}

int Grid::pointNear(int track, int x) const
{
    GridController *controller = _controllers[track];
    const auto &points = controller->points();
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        // Point positions are relative to the volume row, while x is in grid coordinates, so the
        // row's own x is added before comparing.
        const int distance = std::abs(controller->x() + controller->pointPosition(points[i]).x() - x);
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

// Turns a block index back into the names that slotClicked expects, so that the Return key takes
// the same path as the mouse, rule feedback included. An index that is out of range does nothing.
void Grid::clickBlock(int track, int block)
{
    if (!_geometry || track < 0 || track >= _geometry->rows().trackCount() || block < 0)
        return;
    const std::vector<Block> &blocks = _geometry->blocks(track);
    if (size_t(block) >= blocks.size())
        return;
    const Block &b = blocks[size_t(block)];
    const auto &sections = _geometry->snapshot().sections;
    if (b.section < sections.size() && size_t(track) < sections[b.section].parts.size() &&
        b.part < sections[b.section].parts[size_t(track)].size())
        slotClicked(_geometry->snapshot().trackNames[size_t(track)], b.section,
                    sections[b.section].parts[size_t(track)][b.part].name);
}

// Decides which keys the grid takes from the window. event and keyPressEvent both ask here, so
// that a key claimed from the shortcuts is also the one handled.
bool Grid::ownsKey(const QKeyEvent *e) const
{
    if (!_geometry || _cursor.track < 0)
        return false;
    // Keys on the keypad carry an extra modifier, which would otherwise make its arrows and Enter
    // count as modified.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && isCursorKey(e->key()))
        return true;
    if (!_cursor.onVolume)
        return false;
    switch (e->key()) {
    case Qt::Key_Insert:
        return mods == Qt::NoModifier;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        // With no point to delete, the key is left to the window.
        return mods == Qt::NoModifier && _cursor.point >= 0;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        return mods == Qt::ShiftModifier;
    default:
        return false;
    }
}

bool Grid::event(QEvent *event)
{
    // Asked by the window before its key table acts; only while the grid has the focus.
    if (event->type() == QEvent::ShortcutOverride && hasFocus() && ownsKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press to keyPressEvent
        // instead of triggering a shortcut.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void Grid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Depending on how the focus arrived the cursor may stay hidden at first; keyPressEvent then
    // spends the first key on showing it.
    _cursorShown = showsFocusFrom(event->reason());
    // The first focus puts the cursor on the first track; placeCursor then brings the block into
    // range.
    if (_cursor.track < 0 && _geometry)
        _cursor.track = 0;
    placeCursor(true);
    announceGridCursor(this);
    emit cursorMoved();
}

void Grid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    _cursorShown = false;
    _cursorFrame->hide();
}

// Edits the volume line at the cursor: Insert adds a point, Delete and Backspace remove one, Shift
// with an arrow moves one. It works on a copy of the points and hands the whole list back. The
// return value tells keyPressEvent whether the key is used up; false lets it go on to cursor
// movement.
bool Grid::editVolume(QKeyEvent *event)
{
    const int t = _cursor.track;
    GridController *controller = _controllers[t];
    std::vector<MSPoint> points = controller->points();
    int selected = _cursor.point;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const int count = int(points.size());
    // The neighbours limit how far a point may move in time; the first and the last point are
    // limited by the song's ends, 0 and 1.
    auto left = [&](int i) { return i > 0 ? points[size_t(i - 1)].x() : 0.0; };
    auto right = [&](int i) { return i + 1 < count ? points[size_t(i + 1)].x() : 1.0; };
    switch (event->key()) {
    case Qt::Key_Insert: {
        // After the point under the cursor, half-way to the next, on the line.
        double x = 0.5;
        // On an empty line the first point goes to the middle of the song at full level.
        double y = 1.0;
        if (selected >= 0) {
            const MSPoint &p = points[size_t(selected)];
            const double to = right(selected);
            // Between (0.2, 1.0) and (0.6, 0.5) the new point is (0.4, 0.75). After a last point
            // at (0.6, 0.5) it is (0.8, 0.5), since the level is held to the end.
            x = (p.x() + to) / 2;
            y = selected + 1 < count ? (p.y() + points[size_t(selected + 1)].y()) / 2 : p.y();
        }
        // With nothing selected the index is -1, so the point goes in at the beginning.
        points.insert(points.begin() + (selected + 1), MSPoint(x, y));
        selected += 1;
        break;
    }
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (selected < 0)
            return false;
        points.erase(points.begin() + selected);
        // The cursor stays at the same index, which is now the next point. Removing the last of
        // three moves it from 2 to 1, and removing the sole point gives -1, meaning none.
        selected = std::min(selected, int(points.size()) - 1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (!shift || selected < 0)
            return false;
        const MSPoint p = points[size_t(selected)];
        double x = p.x();
        double y = p.y();
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            const double step = event->key() == Qt::Key_Left ? -POINT_TIME_STEP : POINT_TIME_STEP;
            // Clamping keeps the points in time order, so the selected index stays valid: a point
            // at 0.5 with a neighbour at 0.505 stops at 0.505.
            x = std::clamp(x + step, left(selected), right(selected));
        } else {
            const double step = event->key() == Qt::Key_Down ? -POINT_LEVEL_STEP : POINT_LEVEL_STEP;
            y = std::clamp(y + step, 0.0, 1.0);
        }
        // At a limit, such as Shift and Up at full level, the key still counts as used, so the
        // cursor does not move instead, and no change is reported.
        if (x == p.x() && y == p.y())
            return true;
        points[size_t(selected)] = MSPoint(x, y);
        break;
    }
    default:
        return false;
    }
    // The controller gets the points before placeCursor runs, because that clamps the cursor to
    // the controller's list; in the other order a newly inserted last point could not be selected.
    controller->setPoints(points);
    _cursor.point = selected;
    placeCursor(true);
    emit levelsChanged(controller);
    return true;
}

void Grid::keyPressEvent(QKeyEvent *event)
{
    if (!_geometry || _cursor.track < 0 || !ownsKey(event)) {
        // The base class ignores the key, which lets it travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!_cursorShown) {
        // The first key shows where the cursor is; it moves with the next.
        _cursorShown = true;
        placeCursor(true);
        return;
    }
    const int tracks = std::min<int>(_lanes.size(), _geometry->rows().trackCount());
    Cursor c = _cursor;
    const int t = c.track;
    // The pixel column the cursor stands on, to land near it in another row.
    const int x = cursorRect().center().x();
    const std::vector<Block> &blocks = _geometry->blocks(t);
    // Without a block the search in another row looks for section 0 first.
    const U32 section = c.block >= 0 ? blocks[size_t(c.block)].section : 0;
    // Editing has the first say on a volume row; plain arrows come back as false and move the
    // cursor below.
    if (c.onVolume && editVolume(event))
        return;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        if (c.onVolume) {
            // Movement stops at either end and does not wrap round.
            if (c.point >= 0)
                c.point = std::clamp(c.point + step, 0, int(_controllers[t]->points().size()) - 1);
        } else if (c.block >= 0) {
            c.block = std::clamp(c.block + step, 0, int(blocks.size()) - 1);
        }
        break;
    }
    case Qt::Key_Home:
    case Qt::Key_End:
        if (c.onVolume && c.point >= 0)
            c.point = event->key() == Qt::Key_Home ? 0 : int(_controllers[t]->points().size()) - 1;
        else if (!c.onVolume && c.block >= 0)
            c.block = event->key() == Qt::Key_Home ? 0 : int(blocks.size()) - 1;
        break;
    case Qt::Key_Down:
        // Down visits the rows as they appear: from a lane to its own volume row if that is open,
        // otherwise to the next track's lane. The block is kept on the volume row, so that Up
        // returns to it.
        if (!c.onVolume && isExpanded(t))
            c = {t, c.block, true, pointNear(t, x)};
        else if (t + 1 < tracks)
            c = {t + 1, blockNear(t + 1, section, x), false, -1};
        break;
    case Qt::Key_Up:
        // The reverse of Down: from a volume row to its own lane, and from a lane to the volume
        // row of the track above if that is open, else to that track's lane.
        if (c.onVolume)
            c = {t, c.block, false, -1};
        else if (t > 0 && isExpanded(t - 1))
            c = {t - 1, blockNear(t - 1, section, x), true, pointNear(t - 1, x)};
        else if (t > 0)
            c = {t - 1, blockNear(t - 1, section, x), false, -1};
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // On a volume row Return is claimed but does nothing.
        if (!c.onVolume)
            clickBlock(t, c.block);
        return;
    case Qt::Key_E:
        // Merely a request: the row opens or closes when setExpanded is called, and the cursor
        // stays where it is.
        emit expandRequested(_lanes[t]->track()->name(), !isExpanded(t));
        return;
    default:
        return;
    }
    // The movement keys end here, so that clamping, scrolling into view and announcing happen in
    // one place.
    moveCursor(c);
}
