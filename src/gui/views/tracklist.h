#pragma once

#include "gui/geometry/rowlayout.h"

#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class LetterButton;
class Song;
class Track;
class TrackLane;

// The caption beside a track's volume row in the grid ("Volume"), shown while the track is
// expanded. As high as the grid's volume-line editor.
//
// Threads: GUI thread only.
class TrackController : public QWidget
{
    Q_OBJECT

public:
    explicit TrackController(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    QString text() const { return _text; }
    Track *track() const { return _track; }
    void setTrack(Track *track) { _track = track; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    Track *_track = nullptr;
};

// The column left of the grid: per track a lane with its name or label picture and an expand
// button, the track's "Volume" caption while it is expanded, and a separator. The rows are
// placed from the same RowLayout as the grid's, so each name stands beside its lane.
//
// A press on a track's name emits clicked(track); a press on the list outside any lane
// emits clicked(). Expanding or collapsing a track emits expanded(track, is_expanded), which
// the window passes to the grid. Each lane has a mute (M) and a solo (S) button left of its
// expand button: a click emits muteToggled or soloToggled for the window to pass to the
// document, which reports back through setListening (the buttons show what it says).
//
// Threads: GUI thread only. The song is not owned; the rows keep pointers to its tracks and
// are rebuilt whenever the song, or its set of tracks, changes.
class TrackList : public QWidget
{
    Q_OBJECT

public:
    explicit TrackList(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Rebuilds the rows unless song is the song shown, with the same tracks: then the rows
    // and their expanded states stay. Rebuilt for the same song (by identifier, as after a
    // save reads the mix back), the tracks of the names expanded before are expanded again;
    // for another song every track starts collapsed.
    void setSong(const Song *song);
    const Song *song() const { return _song; }

    // The widest lane's minimum width; the height of all rows.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    const RowLayout &rowLayout() const { return _layout; }
    const std::vector<TrackLane *> &lanes() const { return _lanes; }
    const std::vector<TrackController *> &controllers() const { return _controllers; }
    // Track t's buttons, in track order.
    LetterButton *muteButton(size_t t) const { return _muteButtons.at(t); }
    LetterButton *soloButton(size_t t) const { return _soloButtons.at(t); }

    // Shows which tracks are muted and soloed; kept for the rows of a new song.
    void setListening(const QSet<QString> &muted, const QSet<QString> &soloed);

public slots:
    // Opens or closes a track's volume row as its expand button does (the grid's keyboard
    // asks this way), emitting expanded() when the state changes.
    void setExpanded(QString track, bool is_expanded);

signals:
    void clicked();
    void clicked(QString track);
    void expanded(QString track, bool is_expanded);
    void muteToggled(QString track, bool muted);
    void soloToggled(QString track, bool soloed);

private slots:
    void handleClicked(QString track);
    void handleExpanded(QString track, bool is_expanded);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool showsTracksOf(const Song *song) const;
    // Places lanes and captions from the row layout at the current width.
    void placeRows();

    const Song *_song = nullptr;
    QString _songId;
    QSet<QString> _expandedTracks;
    QPixmap _background;
    std::vector<TrackRow> _rows;
    RowLayout _layout;
    std::vector<TrackLane *> _lanes;
    std::vector<TrackController *> _controllers;
    std::vector<LetterButton *> _muteButtons;
    std::vector<LetterButton *> _soloButtons;
    QSet<QString> _muted;
    QSet<QString> _soloed;
};
