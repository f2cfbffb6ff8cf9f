#include "gui/views/gridcontroller.h"

#include "base/zelkassert.h"
#include "gui/geometry/blockcolours.h"
#include "gui/geometry/rowlayout.h"
#include "gui/geometry/timescale.h"
#include "model/mix.h"
#include "model/song.h"

#include <QMouseEvent>

GridController::GridController(Track *track, QWidget *parent, Qt::WindowFlags flags)
    : MultiStage(parent, flags), _track(track)
{
    ZELK_ASSERT(track);
    setFixedHeight(HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setLineColour(volumeLineColour(*track->options()));
    setPointOutlineColour(volumePointColour(*track->options()));
}

void GridController::setSong(const Song *song)
{
    ZELK_ASSERT(song);
    _song = song;
    _length = song->length();
    setSnap(snapStep(song->options()->getFloat("bpm", 0.0f), _length));

    // A completed song has a volume line for every track of every mix; without one (a song
    // still being built) the line is simply empty.
    std::vector<MSPoint> points;
    const Mix *mix = song->activeMix();
    const MixTrack *mixTrack = mix ? mix->mixTracks()->find(_track->name()) : nullptr;
    const Automation *volume = mixTrack ? mixTrack->automations()->find("Volume") : nullptr;
    if (const Levels *levels = volume ? volume->levels() : nullptr) {
        auto lock = levels->lock();
        for (U32 i = 0; i < levels->size(); ++i)
            points.push_back(MSPoint::clamped(fractionOf(levels->position(i), _length), levels->value(i)));
    }
    setPoints(points);
}

Levels *GridController::levels() const
{
    auto *levels = new Levels;
    for (const MSPoint &point : points())
        levels->add(frameOfFraction(point.x(), _length), float(point.y()));
    return levels;
}

void GridController::mouseReleaseEvent(QMouseEvent *event)
{
    _releasing = true;
    MultiStage::mouseReleaseEvent(event);
    _releasing = false;
}

void GridController::changedHook()
{
    // Moves of a dragged point are a preview; the release commits them.
    if (draggedIndex() >= 0 && !_releasing)
        emit levelsDragged(this);
    else
        emit levelsChanged(this);
}
