/*
 * Builds and places the column of track rows and keeps its expanded, muted and soloed states by
 * track name. setSong() gives each track one entry in _lanes, _controllers, _muteButtons,
 * _soloButtons and _rows, in the same order, so that one index serves them all. placeRows() then
 * turns _rows into the layout that geometry, size hints and separators are read from; it must run
 * again after a row or the width changes. Expansions from a lane's button and from setExpanded()
 * meet in handleExpanded().
 */
#include "gui/views/tracklist.h"

#include "gui/views/tracklane.h"
#include "gui/widgets/letterbutton.h"
#include "model/song.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

TrackController::TrackController(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _text(text)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(RowLayout::CONTROLLER_HEIGHT);
}

void TrackController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::gray);
    // The corner points are inclusive: at a width of 100 the text ends in column 96, which leaves
    // 3 px free on the right.
    painter.drawText(QRect(QPoint(0, 0), QPoint(width() - 4, height() - 1)),
                     Qt::AlignRight | Qt::AlignVCenter, _text);
}

TrackList::TrackList(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

bool TrackList::showsTracksOf(const Song *song) const
{
    if (song != _song)
        return false;
    if (!song)
        return true;
    // The same address may hold a new song after the old one was deleted: compare the
    // tracks too, so that no lane keeps a pointer to a track that is gone.
    const auto tracks = song->tracks()->items();
    // Checked before the loop, which uses one index for both lists.
    if (tracks.size() != _lanes.size())
        return false;
    for (size_t i = 0; i < _lanes.size(); ++i) {
        if (tracks[i] != _lanes[i]->track())
            return false;
    }
    return true;
}

void TrackList::setSong(const Song *song)
{
    if (showsTracksOf(song))
        return;
    // The same song installed again (a saved mix is read back) keeps the tracks that are
    // still there expanded; another song starts collapsed.
    if (!song || song->uuid() != _songId)
        _expandedTracks.clear();
    // The identifier is copied because the next call compares songs by it, when _song may already
    // point to a deleted one.
    _songId = song ? song->uuid() : QString();
    _song = song;
    for (TrackLane *lane : _lanes)
        delete lane;
    for (TrackController *controller : _controllers)
        delete controller;
    _lanes.clear();
    _controllers.clear();
    // The buttons are the lanes' children, gone with them.
    _muteButtons.clear();
    _soloButtons.clear();
    _rows.clear();
    _background = QPixmap();

    if (song) {
        for (Track *track : song->tracks()->items()) {
            auto *lane = new TrackLane(this);
            lane->setTrack(song, track);
            connect(lane, &TrackLane::clicked, this, &TrackList::handleClicked);
            connect(lane, &TrackLane::expanded, this, &TrackList::handleExpanded);
            lane->show();
            _lanes.push_back(lane);
            const QString name = track->name();
            auto *mute = new LetterButton("M", QColor(200, 60, 40), lane);
            mute->setToolTip(tr("Mute %1").arg(name));
            // Set before the signal is connected, so that restoring the state cannot come out as
            // muteToggled().
            mute->setChecked(_muted.contains(name));
            connect(mute, &LetterButton::clicked, this,
                    [this, name](bool on) { emit muteToggled(name, on); });
            auto *solo = new LetterButton("S", QColor(220, 170, 20), lane);
            solo->setToolTip(tr("Solo %1").arg(name));
            solo->setChecked(_soloed.contains(name));
            // The name is captured by value, as the local one ends with this pass of the loop. The
            // connection goes when the button is deleted with its lane.
            connect(solo, &LetterButton::clicked, this,
                    [this, name](bool on) { emit soloToggled(name, on); });
            // Children added to a lane already on screen stay hidden unless shown.
            mute->show();
            solo->show();
            _muteButtons.push_back(mute);
            _soloButtons.push_back(solo);

            auto *controller = new TrackController(tr("Volume"), this);
            controller->setTrack(track);
            controller->hide();
            _controllers.push_back(controller);

            const bool expanded = _expandedTracks.contains(track->name());
            // This call emits nothing, so a rebuild does not announce expansions; the row below
            // takes the same flag, which keeps button and layout in step.
            lane->expandButton()->setExpanded(expanded);
            // The lane fixed its own height with the same function and label size in setTrack().
            // If the two differed, the lane would not fill the rectangle the layout gives it.
            _rows.push_back({laneHeight(lane->label().size()), expanded});
        }
        if (const Image *image = song->imageNamed(song->options()->get("TrackListBackgroundImage")))
            _background = QPixmap::fromImage(image->toImage());
    }
    placeRows();
    update();
}

void TrackList::placeRows()
{
    _layout = RowLayout(_rows);
    for (size_t t = 0; t < _lanes.size(); ++t) {
        // The lane gets its width first, because controlsLeft() below is computed from it.
        _lanes[t]->setGeometry(_layout.laneRect(int(t), width()));
        // Where the lane keeps room for them, clear of its name and its expand button.
        const TrackLane *lane = _lanes[t];
        const int left = lane->controlsLeft();
        const int y = std::max(0, (lane->height() - LetterButton::SIZE) / 2);
        _muteButtons[t]->move(left, y);
        // CONTROLS_WIDTH is two button sizes plus 2, so the solo button starts SIZE + 2 right of
        // the mute button and 2 px stay free between them.
        _soloButtons[t]->move(left + TrackLane::CONTROLS_WIDTH - LetterButton::SIZE, y);
        _muteButtons[t]->raise();
        _soloButtons[t]->raise();
        const QRect controller = _layout.controllerRect(int(t), width());
        _controllers[t]->setGeometry(controller);
        // A null rectangle from the layout means that the track has no caption to show.
        _controllers[t]->setVisible(!controller.isNull());
    }
    setMinimumHeight(_layout.height());
    updateGeometry();
}

QSize TrackList::sizeHint() const
{
    int width = 0;
    // Each lane's minimum width was set by setTrack() from its name or picture; without lanes the
    // width is 0.
    for (const TrackLane *lane : _lanes)
        width = std::max(width, lane->minimumWidth());
    return QSize(width, _layout.height());
}

QSize TrackList::minimumSizeHint() const
{
    return sizeHint();
}

void TrackList::setListening(const QSet<QString> &muted, const QSet<QString> &soloed)
{
    // Kept as well as shown, since setSong() reads both sets when it creates new buttons.
    _muted = muted;
    _soloed = soloed;
    for (size_t t = 0; t < _lanes.size(); ++t) {
        const QString name = _lanes[t]->track()->name();
        _muteButtons[t]->setChecked(muted.contains(name));
        _soloButtons[t]->setChecked(soloed.contains(name));
    }
}

void TrackList::handleClicked(QString track)
{
    emit clicked(track);
}

void TrackList::setExpanded(QString track, bool is_expanded)
{
    for (size_t t = 0; t < _lanes.size(); ++t) {
        if (_lanes[t]->track()->name() != track)
            continue;
        if (_rows[t].expanded == is_expanded)
            return;
        // The button is set without a signal and the handler called directly, so expanded() goes
        // out once. An unknown name falls through the loop, and a state already reached returns
        // above; neither emits.
        _lanes[t]->expandButton()->setExpanded(is_expanded);
        handleExpanded(track, is_expanded);
        return;
    }
}

void TrackList::handleExpanded(QString track, bool is_expanded)
{
    for (size_t t = 0; t < _controllers.size(); ++t) {
        if (_controllers[t]->track()->name() == track) {
            _rows[t].expanded = is_expanded;
            if (is_expanded)
                _expandedTracks.insert(track);
            else
                _expandedTracks.remove(track);
            placeRows();
            update();
            // Emitted last, so that a receiver that reads rowLayout() finds the rows already
            // moved.
            emit expanded(track, is_expanded);
            return;
        }
    }
}

void TrackList::mousePressEvent(QMouseEvent *)
{
    // Lanes handle their own presses. A press on a "Volume" caption does arrive here, because
    // QWidget's default handler ignores it and Qt passes it on to the parent.
    emit clicked();
}

void TrackList::resizeEvent(QResizeEvent *)
{
    placeRows();
}

void TrackList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!_background.isNull())
        painter.drawPixmap(rect(), _background);
    else
        painter.fillRect(event->rect(), Qt::white);
    painter.setPen(QPen(QColor(192, 192, 192), 1));
    for (int t = 0; t < _layout.trackCount(); ++t) {
        const int y = _layout.separatorRect(t, width()).top();
        painter.drawLine(0, y, width() - 1, y);
    }
}
