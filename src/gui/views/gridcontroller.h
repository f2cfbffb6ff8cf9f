#pragma once

#include "base/types.h"
#include "gui/widgets/multistage.h"

class Levels;
class QMouseEvent;
class Song;
class Track;

// A track's volume line in the grid, under its lane while the track list has it expanded:
// points at x = the fraction of the song's length, y = the level. Each move of a dragged
// point is reported as levelsDragged(this), so that playback can follow the drag; the drag is
// committed once, when the point is let go, as levelsChanged(this). A point added, removed or
// deleted is committed at once. The window reads levels() and hands them to the document.
//
// Threads: GUI thread only.
class GridController : public MultiStage
{
    Q_OBJECT

public:
    static constexpr int HEIGHT = 38;

    // track is borrowed and must not be null.
    explicit GridController(Track *track, QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    Track *track() const { return _track; }
    // Takes the points from the active mix's volume line of the track, and the snap step
    // (one beat) from the song's "bpm". song must not be null.
    void setSong(const Song *song);
    // The line as the mix stores it; a new object owned by the caller.
    Levels *levels() const;

signals:
    // An edit to keep (one step of the undo history).
    void levelsChanged(GridController *gc);
    // A dragged point moved; a levelsChanged follows when it is let go.
    void levelsDragged(GridController *gc);

protected:
    void changedHook() override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    const Song *_song = nullptr;
    Track *_track;
    // Frames of the song's timeline when the points were taken.
    U32 _length = 0;
    bool _releasing = false;
};
