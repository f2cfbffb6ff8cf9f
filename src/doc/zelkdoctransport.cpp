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
        // The device drops what it still holds: playback goes on from the frame heard, not
        // from where the render had got to.
        U32 heard = 0;
        const bool known = _output->heardPosition(&heard);
        _output->stop();
        _playing = false;
        if (known) {
            placePlayer(std::min(heard, _song->length()));
            emit positionChanged(position());
        }
        return;
    }
    // The export drives the same Player; it lets events through while it runs.
    if (_exporting) {
        _log.warn("Playback does not start while audio is being exported");
        return;
    }
    _log.debug("Starting Stream");
    if (position() >= _song->length())
        setPosition(0);
    _output->start();
    _playing = true;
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
    // The first stretcher is made outside the render lock (that takes a while); no render
    // uses it before it is there.
    const bool stretching = !_tempoPitch.isPlain();
    std::unique_ptr<Stretcher> made;
    if (stretching && !_stretcher)
        made = std::make_unique<Stretcher>(BUFFER_SIZE, SAMPLE_RATE);
    // A reset under the lock holds the render up for a few milliseconds; the render thread
    // tries again meanwhile, well within the buffer it has rendered ahead.
    std::lock_guard guard(_renderLock);
    _player->setPosition(frame);
    _stretching = stretching;
    if (made)
        _stretcher = std::move(made);
    if (_stretching)
        _stretcher->reset(_tempoPitch, frame);
    _stretchedPosition.store(frame, std::memory_order_relaxed);
}

U32 ZelkDoc::position() const
{
    if (!_player)
        return 0;
    U32 heard = 0;
    if (_playing && _output->heardPosition(&heard))
        return heard;
    return renderedPosition();
}

U32 ZelkDoc::renderedPosition() const
{
    return _stretching ? _stretchedPosition.load(std::memory_order_relaxed) : _player->position();
}

void ZelkDoc::setTempoPitch(const TempoPitch &tempoPitch)
{
    const TempoPitch wanted = tempoPitch.clamped();
    if (wanted == _tempoPitch)
        return;
    const bool restart = _tempoPitch.isPlain() != wanted.isPlain() || _tempoPitch.pitch != wanted.pitch;
    // The restart goes on from where the render got to: what is queued for the device still
    // plays, and nothing is heard twice or lost.
    const U32 rendered = _player ? renderedPosition() : 0;
    _tempoPitch = wanted;
    _callbackTempo.store(wanted.tempo, std::memory_order_relaxed);
    if (_player && restart)
        placePlayer(rendered);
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
        // render is then tried again or, driven by hand, silent instead of late (see tryRender).
        std::unique_lock guard(_renderLock, std::try_to_lock);
        if (guard.owns_lock()) {
            if (!_player) {
                std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
                return false;
            }
            const int tempo = _stretching ? _callbackTempo.load(std::memory_order_relaxed) : 100;
            _output->reportStart(renderedPosition(), U32(std::uint64_t(BUFFER_SIZE) * U32(tempo) / 100));
            if (_stretching) {
                status = renderStretched(output, &left, &right);
                afterFrames = _stretchedPosition.load(std::memory_order_relaxed);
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
        if (_output->reportSkipped())
            _skippedBuffers.fetch_add(1, std::memory_order_relaxed);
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
        _stretchedPosition.store(_player->renderedLength(), std::memory_order_relaxed);
        break;
    case Stretcher::Fill::Full:
        _stretchedPosition.store(std::min(_stretcher->songPosition(), _player->renderedLength()),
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
