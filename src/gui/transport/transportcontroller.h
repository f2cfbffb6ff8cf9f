#pragma once

#include "base/types.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;
class ZelkDoc;

// Playback as the window drives and shows it: play, pause and stop, winding, dragging the
// position, jumps to a frame or a section, the position to show and the end of the song. The
// window's buttons, keys, slider and counter and the desktop's media controls all act through
// one controller, so that a jump or a pause means the same whoever asked for it.
//
// The shown position is the document's last report while playing, moved on by the clock between
// reports (the document reports once a buffer); while winding or dragging it is where the wind or
// the drag is, and the document moves there on release.
//
// Threads: GUI thread only; the document's signals arrive there.
class TransportController : public QObject
{
    Q_OBJECT
public:
    enum State { NORMAL = 0, SCROLLING = 1, FAST_FORWARD = 2, REWIND = 3 };
    static constexpr int TIMER_MS = 20;
    // Frames the shown position moves per timer tick while winding.
    static constexpr U32 WIND_STEP = 4100;

    // doc must not be null and must outlive the controller.
    explicit TransportController(ZelkDoc *doc, QObject *parent = nullptr);

    State state() const { return _state; }
    bool isPlaying() const;
    // A song with an active mix: the controls act only then.
    bool hasSong() const;
    // In frames; 0 without a song.
    U32 length() const;
    U32 shownPosition() const { return _shown; }
    // Whether the clock ticks (playing, or winding while paused).
    bool isTicking() const;

    // Plays or pauses; a failure to start is reported through error().
    void togglePlayback();
    void play();
    void pause();
    // Pauses and returns to the start.
    void stop();
    void toStart();
    void toEnd();
    // Moves playback to frame (clamped into the song); announced as a jump.
    void seek(U32 frame);
    // The start of arranged section (ignored past the arrangement's end).
    void jumpToSection(U32 section);

    // A wind button's press and release; direction is REWIND or FAST_FORWARD. A release
    // without its press (a box took the press's release) changes nothing.
    void startWinding(State direction);
    void stopWinding(State direction);
    // The position is dragged (the slider or the grid's position line): shown, not played,
    // until the release moves playback there.
    void startScrolling();
    void scrollTo(U32 frame);
    void endScrolling(U32 frame);

    // One step of the clock; the timer calls it (tests too).
    void tick();

signals:
    // Where the counter, the slider and the position line are to be.
    void positionShown(U32 frame);
    void playingChanged(bool playing);
    // Playback moved to frame at someone's request (not by playing on).
    void jumped(U32 frame);
    void error(const QString &title, const QString &text);

private:
    void slotPositionChanged(U32 frame);
    void slotReachedEnd();
    void slotSongChanged();
    void show(U32 frame);
    void moveTo(U32 frame);
    void updateTimer();

    ZelkDoc *_doc;
    QTimer *_timer;
    State _state = NORMAL;
    U32 _shown = 0;
    // The last report and when it came, for the clock between reports.
    U32 _reported = 0;
    QElapsedTimer _sinceReport;
};
