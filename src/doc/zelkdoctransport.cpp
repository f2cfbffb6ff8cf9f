#include "doc/zelkdoc.h"

#include "doc/zelkdocguards.h"

#include "audio/player.h"
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/zelkassert.h"
#include "model/song.h"

#include <algorithm>

void ZelkDoc::initAudio()
{
    _output->open(this);
}

void ZelkDoc::togglePlayback()
{
    ZELK_ASSERT(_song);
    theBufferPool.logStats();
    if (_playing) {
        _log.debug("Stopping Stream\n");
        _output->stop();
    } else {
        // The export drives the same Player; it lets events through while it runs.
        if (_exporting) {
            _log.warn("Playback does not start while audio is being exported");
            return;
        }
        _log.debug("Starting Stream");
        if (position() >= _song->length())
            setPosition(0);
        _output->start();
    }
    _playing = !_playing;
}

void ZelkDoc::setPosition(U32 frame)
{
    ZELK_ASSERT(_song);
    _player->setPosition(frame);
    resetGlitchHistory();
    emit positionChanged(frame);
}

U32 ZelkDoc::position() const
{
    return _player ? _player->position() : 0;
}

void ZelkDoc::setVolume(float volume)
{
    // A NaN would reach the limiter's range check.
    if (!(volume >= 0.0f))
        volume = 0.0f;
    _volume.store(std::min(volume, 1.0f), std::memory_order_relaxed);
}

void ZelkDoc::resetGlitchHistory()
{
    _output->resetGlitchHistory();
}

bool ZelkDoc::recordCallbackInterval(int milliseconds)
{
    return _output->recordCallbackInterval(milliseconds);
}

bool ZelkDoc::audioCallback(std::int16_t *output, unsigned long frames)
{
    ZELK_ASSERT(frames == BUFFER_SIZE);
    const bool tooSlow = _output->checkTiming();

    float left = 0.0f;
    float right = 0.0f;
    Player::Status status = Player::Status::Skipped;
    U32 afterFrames = 0;
    {
        // An edit that replaces what a render holds keeps this lock for its length: the
        // buffer is then silent instead of late (see tryRender).
        std::unique_lock guard(_renderLock, std::try_to_lock);
        if (guard.owns_lock()) {
            if (!_player) {
                std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
                return false;
            }
            status = _player->tryRender(output, volume(), &left, &right);
            afterFrames = _player->position();
        } else {
            std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
        }
    }

    if (tooSlow)
        _output->reportTooSlow();
    switch (status) {
    case Player::Status::Failed:
        _output->reportError(afterFrames);
        return false;
    case Player::Status::End:
        _output->reportEndOfSong(afterFrames);
        return false;
    case Player::Status::Skipped:
        _skippedBuffers.fetch_add(1, std::memory_order_relaxed);
        _output->reportSkipped();
        return true;
    case Player::Status::Played:
        break;
    }
    _output->reportTick(afterFrames, left, right);
    return true;
}

void ZelkDoc::handleAudioEvent(const AudioEvent *e)
{
    switch (e->kind()) {
    case AudioEvent::TICK:
        emit positionChanged(e->position());
        emit levelsChanged(e->left(), e->right());
        break;
    case AudioEvent::END_OF_SONG:
        _log.debug("End of Song: stopping automatically");
        streamEnded();
        emit reachedEnd();
        break;
    case AudioEvent::PLAYBACK_ERROR: {
        _log.debug("Error in playback: stopping automatically");
        streamEnded();
        // The callback reports that a loader failed; the message is made here.
        QString message = e->message();
        if (message.isEmpty() && _player)
            message = _player->failureMessage();
        emit playbackError(message);
        break;
    }
    case AudioEvent::SYSTEM_TOO_SLOW:
        if (_dialogs)
            _dialogs->showSlowWarning();
        break;
    default:
        ZELK_ASSERT(false);
    }
}

void ZelkDoc::streamEnded()
{
    _playing = false;
    // Already logged; the stream is over either way.
    try {
        _output->stop();
    } catch (const ZelkError &) {
    }
}
