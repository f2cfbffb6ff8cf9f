/*
 * Turns transport requests into calls on the document and the document's signals into a position
 * to show. Requests that move playback end in moveTo, which sets the document's position and
 * announces a jump, while positions that are merely displayed go through show. One timer drives
 * both winding and the estimate between two position reports; _state decides which of them a tick
 * performs. Whatever changes the playing or winding state must call updateTimer afterwards, or the
 * clock keeps running idle or never starts.
 */
#include "gui/transport/transportcontroller.h"

#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "model/song.h"

#include <QTimer>

#include <algorithm>
#include <cstdint>

TransportController::TransportController(ZelkDoc *doc, QObject *parent)
    : QObject(parent), _doc(doc), _timer(new QTimer(this))
{
    ZELK_ASSERT(doc != nullptr);
    _timer->setInterval(TIMER_MS);
    connect(_timer, &QTimer::timeout, this, &TransportController::tick);
    connect(_doc, &ZelkDoc::positionChanged, this, &TransportController::slotPositionChanged);
    connect(_doc, &ZelkDoc::reachedEnd, this, &TransportController::slotReachedEnd);
    // The playing state is sent before the error, so a listener that blocks on the message already
    // shows the right buttons.
    connect(_doc, &ZelkDoc::playbackError, this, [this](const QString &message) {
        updateTimer();
        emit playingChanged(isPlaying());
        emit error(tr("Audio device playback error"), message);
    });
    _sinceReport.start();
}

bool TransportController::isPlaying() const
{
    return _doc->isPlaying();
}

bool TransportController::hasSong() const
{
    return _doc->song() != nullptr && _doc->song()->activeMix() != nullptr;
}

U32 TransportController::length() const
{
    return hasSong() ? _doc->song()->length() : 0;
}

bool TransportController::isTicking() const
{
    return _timer->isActive();
}

void TransportController::togglePlayback()
{
    if (!hasSong())
        return;
    try {
        _doc->togglePlayback();
    } catch (const ZelkError &e) {
        emit error(tr("Audio device error"), e.message());
    }
    // The estimate in tick starts again from here; otherwise the time spent paused would count as
    // time played.
    _reported = _doc->position();
    _sinceReport.restart();
    updateTimer();
    emit playingChanged(isPlaying());
}

void TransportController::play()
{
    if (!isPlaying())
        togglePlayback();
}

void TransportController::pause()
{
    // togglePlayback flips whatever state it finds, so without this check a second pause would
    // start playback again.
    if (isPlaying())
        togglePlayback();
}

void TransportController::stop()
{
    pause();
    toStart();
}

void TransportController::toStart()
{
    pause();
    moveTo(0);
}

void TransportController::toEnd()
{
    pause();
    moveTo(length());
}

void TransportController::seek(U32 frame)
{
    moveTo(std::min(frame, length()));
}

void TransportController::jumpToSection(U32 section)
{
    if (!hasSong() || section >= _doc->song()->activeMix()->mixSections()->size())
        return;
    U32 start = 0;
    U32 end = 0;
    _doc->song()->sectionRange(section, &start, &end);
    moveTo(start);
}

void TransportController::startWinding(State direction)
{
    ZELK_ASSERT(direction == REWIND || direction == FAST_FORWARD);
    _state = direction;
    updateTimer();
}

void TransportController::stopWinding(State direction)
{
    if (_state != direction)
        return;
    _state = NORMAL;
    // The wind stops at the end; playback goes on from the song's last frame.
    const U32 last = length() > 0 ? length() - 1 : 0;
    // With a length of 1000, a wind that reached 1000 resumes at frame 999.
    moveTo(std::min(_shown, last));
    updateTimer();
}

void TransportController::startScrolling()
{
    _state = SCROLLING;
}

void TransportController::scrollTo(U32 frame)
{
    if (_state != SCROLLING || frame > length())
        return;
    show(frame);
}

void TransportController::endScrolling(U32 frame)
{
    _state = NORMAL;
    const U32 songLength = length();
    if (songLength == 0)
        return;
    moveTo(std::min(frame, songLength - 1));
}

void TransportController::tick()
{
    const U32 songLength = length();
    switch (_state) {
    case FAST_FORWARD:
        // The sum is taken in 64 bits, so that a position near the top of U32 is capped at the
        // length instead of wrapping round to the start.
        show(U32(std::min<std::uint64_t>(std::uint64_t(_shown) + WIND_STEP, songLength)));
        break;
    case REWIND:
        // Frames are unsigned: from 4000, subtracting 4100 would wrap, so the position becomes 0.
        show(_shown > WIND_STEP ? _shown - WIND_STEP : 0);
        break;
    case NORMAL:
        if (isPlaying()) {
            // At most one buffer past the report: the next report is due by then. Song time
            // moves at the tempo.
            const std::uint64_t tempo = std::uint64_t(_doc->tempoPitch().tempo);
            // The divisor joins milliseconds and percent: 1000 ms at tempo 100 give exactly
            // SAMPLE_RATE frames, at tempo 50 half as many.
            const std::uint64_t moved = std::min<std::uint64_t>(std::uint64_t(_sinceReport.elapsed()) *
                                                                    ZelkDoc::SAMPLE_RATE * tempo / 100000,
                                                                ZelkDoc::BUFFER_SIZE * tempo / 100);
            show(U32(std::min<std::uint64_t>(_reported + moved, songLength)));
        }
        break;
    case SCROLLING:
        break;
    }
}

void TransportController::slotPositionChanged(U32 frame)
{
    // Recorded during a wind or a drag too, although not shown then, so that the estimate is up to
    // date afterwards.
    _reported = frame;
    _sinceReport.restart();
    if (_state == NORMAL)
        show(frame);
}

void TransportController::slotReachedEnd()
{
    updateTimer();
    emit playingChanged(isPlaying());
}

void TransportController::show(U32 frame)
{
    _shown = frame;
    emit positionShown(frame);
}

void TransportController::moveTo(U32 frame)
{
    if (!hasSong())
        return;
    _doc->setPosition(frame);
    emit jumped(frame);
}

void TransportController::updateTimer()
{
    // A drag while paused needs no ticks, because scrollTo shows each position itself.
    if (isPlaying() || _state == FAST_FORWARD || _state == REWIND)
        _timer->start();
    else
        _timer->stop();
}
