#include "doc/audiooutput.h"

#include "base/logger.h"
#include "base/zelkerror.h"

#include <QCoreApplication>

#include <portaudio.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

int streamCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *time,
                   PaStreamCallbackFlags, void *self)
{
    const double now = time ? time->currentTime : 0.0;
    const double dac = time ? time->outputBufferDacTime : 0.0;
    return static_cast<AudioOutput *>(self)->play(static_cast<std::int16_t *>(output), frames, now, dac)
               ? paContinue
               : paComplete;
}

void streamFinished(void *self)
{
    static_cast<AudioOutput *>(self)->streamFinished();
}

QString paText(PaError code)
{
    return QString::fromLatin1(Pa_GetErrorText(code));
}

// Asks the output to deliver its reports; only ever one exists at a time.
const QEvent::Type WAKE_EVENT = QEvent::Type(QEvent::registerEventType());

} // namespace

AudioOutput::AudioOutput(QObject *receiver)
    : QObject(nullptr), _receiver(receiver), _log(Logger::getLogger("zelk.doc"))
{
    armWake();
}

AudioOutput::~AudioOutput()
{
    if (_stream) {
        if (Pa_IsStreamStopped(_stream) == 0)
            Pa_AbortStream(_stream);
        Pa_CloseStream(_stream);
    }
    if (_paInitialised)
        Pa_Terminate();
    // Deletes the wake-up event if it is queued.
    QCoreApplication::removePostedEvents(this);
    delete _wake.exchange(nullptr);
}

void AudioOutput::open(AudioSource *source)
{
    if (_stream)
        return;
    if (!_paInitialised) {
        const PaError code = Pa_Initialize();
        if (code != paNoError) {
            const ZelkError error("Port Audio error initialising device: " + paText(code));
            _log.error(error.message());
            throw error;
        }
        _paInitialised = true;
    }
    PaStream *stream = nullptr;
    _source = source;
    const PaError code =
        Pa_OpenDefaultStream(&stream, 0, 2, paInt16, double(SAMPLE_RATE), BUFFER_SIZE, streamCallback, this);
    if (code != paNoError) {
        const ZelkError error("Port Audio error creating audio stream: " + paText(code));
        _log.error(error.message());
        throw error;
    }
    if (!stream)
        throw ZelkError(QCoreApplication::translate("AudioOutput", "Port Audio error: null stream"));
    Pa_SetStreamFinishedCallback(stream, ::streamFinished);
    _stream = stream;
}

bool AudioOutput::play(std::int16_t *output, unsigned long frames, double now, double dacTime)
{
    if (_newStart.exchange(false, std::memory_order_acquire))
        _drainUntil = -1.0;
    if (_drainUntil >= 0.0) {
        // The song is over; silence until the device has played its last frame.
        std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
        return now < _drainUntil;
    }
    _inStream = true;
    const bool more = _source->audioCallback(output, frames);
    _inStream = false;
    if (more || _finish.load(std::memory_order_relaxed) != AudioEvent::END_OF_SONG)
        return more;
    // Ending the stream at once loses what the device has not played yet on some servers
    // (through ALSA's pulse plugin the last 8,758 frames, about 200 ms, even when the GUI
    // waited for the stream to finish): go on with silence until the frames just given have
    // reached the output, when the device tells when that is. Both are needed: the padding
    // alone was cut off by the GUI thread's stop.
    if (dacTime > 0.0 && now > 0.0 && dacTime >= now) {
        _drainUntil = dacTime + double(frames) / SAMPLE_RATE;
        return true;
    }
    return false;
}

void AudioOutput::streamFinished()
{
    // The end held back while the stream played out goes to the GUI thread now.
    _finishHeld.store(false, std::memory_order_release);
    if (_finish.load(std::memory_order_acquire) != 0)
        wake();
}

void AudioOutput::start()
{
    _newStart.store(true, std::memory_order_release);
    _restartTimer.store(true, std::memory_order_relaxed);
    resetGlitchHistory();
    // Without an open stream the device's own error says why.
    const PaError code = Pa_StartStream(_stream);
    if (code != paNoError) {
        _log.error("Port Audio error: %s", Pa_GetErrorText(code));
        throw ZelkError(
            QCoreApplication::translate("AudioOutput", "Unable to start audio stream: %1").arg(paText(code)));
    }
}

void AudioOutput::stop()
{
    if (!_stream)
        return;
    // A stream that ended itself must still be stopped before it can start again.
    const PaError code = Pa_StopStream(_stream);
    if (code != paNoError) {
        _log.error("Port Audio error: %s", Pa_GetErrorText(code));
        throw ZelkError(
            QCoreApplication::translate("AudioOutput", "Unable to stop audio stream: %1").arg(paText(code)));
    }
}

void AudioOutput::resetGlitchHistory()
{
    _log.debug("Resetting Glitch History");
    _resetHistory.store(true, std::memory_order_relaxed);
}

bool AudioOutput::recordCallbackInterval(int milliseconds)
{
    if (_resetHistory.exchange(false, std::memory_order_relaxed)) {
        _skipCount = GLITCH_SKIP;
        _historyIndex = 0;
        std::fill(std::begin(_glitchHistory), std::end(_glitchHistory), 0);
    }
    if (_skipCount > 0) {
        --_skipCount;
        return false;
    }
    _glitchHistory[_historyIndex] = milliseconds;
    _historyIndex = (_historyIndex + 1) % GLITCH_HISTORY;
    int sum = 0;
    for (int interval : _glitchHistory)
        sum += interval;
    return sum > GLITCH_LIMIT_MS;
}

bool AudioOutput::checkTiming()
{
    int interval = 0;
    if (_restartTimer.exchange(false, std::memory_order_relaxed) || !_timer.isValid())
        _timer.start();
    else
        interval = int(std::min<qint64>(_timer.restart(), INT_MAX / GLITCH_HISTORY));
    return recordCallbackInterval(interval);
}

void AudioOutput::reportTooSlow()
{
    _tooSlow.store(true, std::memory_order_release);
    wake();
}

void AudioOutput::reportTick(U32 positionFrames, float left, float right)
{
    const U32 head = _tickHead.load(std::memory_order_relaxed);
    if (head - _tickTail.load(std::memory_order_acquire) < TICK_SLOTS) {
        _ticks[head % TICK_SLOTS] = Tick{positionFrames, left, right};
        _tickHead.store(head + 1, std::memory_order_release);
    }
    wake();
}

void AudioOutput::reportEndOfSong(U32 positionFrames)
{
    reportFinish(AudioEvent::END_OF_SONG, positionFrames);
}

void AudioOutput::reportError(U32 positionFrames)
{
    reportFinish(AudioEvent::PLAYBACK_ERROR, positionFrames);
}

void AudioOutput::reportSkipped()
{
    _skipped.fetch_add(1, std::memory_order_relaxed);
    wake();
}

void AudioOutput::reportFinish(int kind, U32 positionFrames)
{
    // From the stream's callback the report waits for the stream to finish (streamFinished):
    // the GUI thread's stop would cut off what the device still has to play.
    if (_finish.load(std::memory_order_acquire) == 0) {
        _finishFrames = positionFrames;
        _finishHeld.store(_inStream, std::memory_order_relaxed);
        _finish.store(kind, std::memory_order_release);
    }
    if (!_inStream)
        wake();
}

void AudioOutput::wake()
{
    if (QEvent *e = _wake.exchange(nullptr, std::memory_order_acq_rel))
        QCoreApplication::postEvent(this, e);
}

void AudioOutput::armWake()
{
    delete _wake.exchange(new QEvent(WAKE_EVENT), std::memory_order_acq_rel);
}

bool AudioOutput::event(QEvent *e)
{
    if (e->type() != WAKE_EVENT)
        return QObject::event(e);
    // A new event first: a report made from here on posts it, so none waits unseen.
    armWake();
    deliver();
    return true;
}

void AudioOutput::deliver()
{
    if (const U32 skipped = _skipped.exchange(0, std::memory_order_relaxed))
        _log.warn("Played %u buffers of silence: the song was being changed", skipped);
    if (_tooSlow.exchange(false, std::memory_order_acquire)) {
        _log.warn("SYSTEM TOO SLOW!");
        AudioEvent slow(AudioEvent::SYSTEM_TOO_SLOW, 0);
        QCoreApplication::sendEvent(_receiver, &slow);
    }
    U32 tail = _tickTail.load(std::memory_order_relaxed);
    const U32 head = _tickHead.load(std::memory_order_acquire);
    for (; tail != head; ++tail) {
        const Tick tick = _ticks[tail % TICK_SLOTS];
        _tickTail.store(tail + 1, std::memory_order_release);
        AudioEvent e(AudioEvent::TICK, tick.positionFrames, tick.left, tick.right);
        QCoreApplication::sendEvent(_receiver, &e);
    }
    const int kind = _finish.load(std::memory_order_acquire);
    if (kind != 0 && !_finishHeld.load(std::memory_order_acquire)) {
        AudioEvent e(kind, _finishFrames);
        _finish.store(0, std::memory_order_release);
        QCoreApplication::sendEvent(_receiver, &e);
    }
}
