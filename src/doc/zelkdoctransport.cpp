#include "doc/zelkdoc.h"

#include "doc/listeningstate.h"
#include "doc/zelkdocguards.h"

#include "audio/player.h"
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/zelkassert.h"
#include "model/song.h"

#include <algorithm>
#include <cstdlib>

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
    _listening->seeking(frame);
    placePlayer(frame);
    resetGlitchHistory();
    emit positionChanged(frame);
}

void ZelkDoc::placePlayer(U32 frame)
{
    std::lock_guard guard(_renderLock);
    _player->setPosition(frame);
    _stretching = !_tempoPitch.isPlain();
    if (_stretching) {
        if (!_stretcher)
            _stretcher = std::make_unique<Stretcher>(BUFFER_SIZE, SAMPLE_RATE);
        _stretcher->reset(_tempoPitch, frame);
    }
    _heardPosition.store(frame, std::memory_order_relaxed);
}

U32 ZelkDoc::position() const
{
    if (!_player)
        return 0;
    return _stretching ? _heardPosition.load(std::memory_order_relaxed) : _player->position();
}

void ZelkDoc::setTempoPitch(const TempoPitch &tempoPitch)
{
    const TempoPitch wanted = tempoPitch.clamped();
    if (wanted == _tempoPitch)
        return;
    const bool restart = _tempoPitch.isPlain() != wanted.isPlain() || _tempoPitch.pitch != wanted.pitch;
    const U32 heard = position();
    _tempoPitch = wanted;
    _callbackTempo.store(wanted.tempo, std::memory_order_relaxed);
    // The Player goes on from what is heard, not from where it rendered ahead for the
    // stretcher.
    if (_player && restart)
        placePlayer(heard);
    emit tempoPitchChanged(wanted.tempo, wanted.pitch);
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
            if (_stretching) {
                status = renderStretched(output, &left, &right);
                afterFrames = _heardPosition.load(std::memory_order_relaxed);
            } else {
                status = _player->tryRender(output, volume(), &left, &right);
                afterFrames = _player->position();
            }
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

Player::Status ZelkDoc::renderStretched(std::int16_t *output, float *left, float *right)
{
    // The Player's buffers as the stretcher asks for them; the first that is not played
    // stops the fill, and its status is the buffer's.
    struct PlayerSource : Stretcher::Source
    {
        Player *player;
        float volume;
        Player::Status status = Player::Status::Played;

        PlayerSource(Player *p, float v) : player(p), volume(v) {}
        U32 pull(std::int16_t *samples, U32 *songStart, bool *last) override
        {
            const U32 from = player->position();
            *songStart = from;
            status = player->tryRender(samples, volume, nullptr, nullptr);
            *last = status == Player::Status::End;
            if (status == Player::Status::Played)
                return BUFFER_SIZE;
            // The mix's last frames, without the silence after them.
            const U32 length = player->renderedLength();
            return *last ? std::min(BUFFER_SIZE, length > from ? length - from : 0) : 0;
        }
    } source(_player, volume());

    const TempoPitch wanted{_callbackTempo.load(std::memory_order_relaxed), _stretcher->tempoPitch().pitch};
    if (wanted.isValid())
        _stretcher->setTempoPitch(wanted);
    U32 frames = 0;
    switch (_stretcher->fill(output, source, &frames)) {
    case Stretcher::Fill::Starved:
        std::fill(output, output + size_t(BUFFER_SIZE) * 2, std::int16_t(0));
        return source.status;
    case Stretcher::Fill::Ended:
        _heardPosition.store(_player->renderedLength(), std::memory_order_relaxed);
        break;
    case Stretcher::Fill::Full:
        _heardPosition.store(std::min(_stretcher->songPosition(), _player->renderedLength()),
                             std::memory_order_relaxed);
        break;
    }
    int peakLeft = 0;
    int peakRight = 0;
    for (U32 i = 0; i < frames; ++i) {
        peakLeft = std::max(peakLeft, std::abs(int(output[2 * i])));
        peakRight = std::max(peakRight, std::abs(int(output[2 * i + 1])));
    }
    *left = std::min(1.0f, float(peakLeft) / 32767.0f);
    *right = std::min(1.0f, float(peakRight) / 32767.0f);
    return frames == BUFFER_SIZE ? Player::Status::Played : Player::Status::End;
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
