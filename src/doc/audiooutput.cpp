#include "doc/audiooutput.h"

#include "base/logger.h"
#include "base/zelkerror.h"

#include <QCoreApplication>

#include <portaudio.h>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

int streamCallback(const void *, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *,
                   PaStreamCallbackFlags, void *source)
{
    return static_cast<AudioSource *>(source)->audioCallback(static_cast<std::int16_t *>(output), frames)
               ? paContinue
               : paComplete;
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
    const PaError code =
        Pa_OpenDefaultStream(&stream, 0, 2, paInt16, double(SAMPLE_RATE), BUFFER_SIZE, streamCallback, source);
    if (code != paNoError) {
        const ZelkError error("Port Audio error creating audio stream: " + paText(code));
        _log.error(error.message());
        throw error;
    }
    if (!stream)
        throw ZelkError("Port Audio error: null stream");
    _stream = stream;
}

void AudioOutput::start()
{
    {
        std::lock_guard guard(_lock);
        _timer.start();
    }
    resetGlitchHistory();
    // Without an open stream the device's own error says why.
    const PaError code = Pa_StartStream(_stream);
    if (code != paNoError) {
        _log.error("Port Audio error: %s", Pa_GetErrorText(code));
        throw ZelkError("Unable to start audio stream: " + paText(code));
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
        throw ZelkError("Unable to stop audio stream: " + paText(code));
    }
}

void AudioOutput::resetGlitchHistory()
{
    std::lock_guard guard(_lock);
    _log.debug("Resetting Glitch History");
    _skipCount = GLITCH_SKIP;
    _historyIndex = 0;
    std::fill(std::begin(_glitchHistory), std::end(_glitchHistory), 0);
}

bool AudioOutput::recordCallbackInterval(int milliseconds)
{
    std::lock_guard guard(_lock);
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
    {
        std::lock_guard guard(_lock);
        if (_timer.isValid())
            interval = int(std::min<qint64>(_timer.restart(), INT_MAX / GLITCH_HISTORY));
        else
            _timer.start();
    }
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

void AudioOutput::reportError(U32 positionFrames, const QString &message)
{
    // The stream ends with this report and is not started again before the GUI thread has
    // taken the previous one, so the slot is free here.
    if (_finish.load(std::memory_order_acquire) == 0)
        _failure = message;
    reportFinish(AudioEvent::PLAYBACK_ERROR, positionFrames);
}

void AudioOutput::reportFinish(int kind, U32 positionFrames)
{
    if (_finish.load(std::memory_order_acquire) == 0) {
        _finishFrames = positionFrames;
        _finish.store(kind, std::memory_order_release);
    }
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
    if (const int kind = _finish.load(std::memory_order_acquire)) {
        AudioEvent e(kind, _finishFrames, 0.0f, 0.0f, std::exchange(_failure, QString()));
        _finish.store(0, std::memory_order_release);
        QCoreApplication::sendEvent(_receiver, &e);
    }
}
