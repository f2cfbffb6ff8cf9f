#include "output/audiooutput.h"

#include "base/logger.h"
#include "base/zelkerror.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QFileInfo>
#include <QTimer>

#include <portaudio.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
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

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Asks the output to deliver its reports; only ever one exists at a time.
const QEvent::Type WAKE_EVENT = QEvent::Type(QEvent::registerEventType());

// The real-time priority asked for: above the desktop's own threads, below the sound
// server's (which rtkit gives 20 at most).
constexpr int RT_PRIORITY = 10;
// How long a render that the GUI thread holds up waits before it is tried again.
constexpr auto RETRY = std::chrono::milliseconds(1);

// A queued buffer's record, copied out of its atomics.
struct Queued
{
    double dac = 0.0;
    U32 start = 0;
    U32 songFrames = 0;
    U32 after = 0;
    float left = 0.0f;
    float right = 0.0f;
};

// The song frame at offset frames into a queued buffer.
U32 songFrameAt(const Queued &q, U32 offset)
{
    constexpr U32 B = AudioOutput::BUFFER_SIZE;
    if (offset >= B)
        return q.after;
    const U32 moved = q.after - q.start;
    const U32 frames = std::max(moved, q.songFrames);
    if (q.after >= q.start && moved <= q.songFrames + q.songFrames / 4) {
        // Plays on (at the tempo); the song's last buffer ends early, the rest is silence.
        return std::min<U32>(q.after, q.start + U32(std::uint64_t(frames) * offset / B));
    }
    // Playback jumped inside this buffer (a loop's wrap): the frames before the jump go on
    // from its start, those after lead to where it ended. Where the jump lies is not kept;
    // the buffer's halves stand for the two sides.
    if (offset < B / 2)
        return q.start + U32(std::uint64_t(q.songFrames) * offset / B);
    const U32 back = U32(std::uint64_t(q.songFrames) * (B - offset) / B);
    return q.after >= back ? q.after - back : 0;
}

} // namespace

AudioOutput::AudioOutput(QObject *receiver)
    : QObject(nullptr), _receiver(receiver), _log(Logger::getLogger("zelk.doc")), _poll(new QTimer(this))
{
    for (Slot &s : _slots)
        s.samples.reset(new std::int16_t[size_t(BUFFER_SIZE) * 2]());
    _poll->setInterval(POLL_MS);
    connect(_poll, &QTimer::timeout, this, &AudioOutput::poll);
    armWake();
}

AudioOutput::~AudioOutput()
{
    if (_stream) {
        if (Pa_IsStreamStopped(_stream) == 0)
            Pa_AbortStream(_stream);
        Pa_CloseStream(_stream);
    }
    stopRendering();
    joinRenderer();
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
    if (const PaStreamInfo *info = Pa_GetStreamInfo(stream))
        _latency = std::max(0.0, info->outputLatency);
    _log.info("Output stream open, latency %.0f ms", _latency * 1000.0);
    _stream = stream;
}

void AudioOutput::startRendering()
{
    _firstRecord = _recordCount.load(std::memory_order_acquire);
    _tickedRecords = _firstRecord;
    {
        std::lock_guard guard(_renderMutex);
        _rendering = true;
        _streaming = true;
        _ahead = 1;
        _ended = false;
        _rendered.store(0, std::memory_order_relaxed);
        _played.store(0, std::memory_order_release);
    }
    // The first buffers now, as many as the device takes at once to fill its queue, so that
    // the stream starts with sound and without a gap; from then on one buffer ahead. The GUI
    // thread holds nothing the render needs here.
    {
        std::lock_guard guard(_renderMutex);
        _ahead = std::min<U32>(SLOTS, 1 + U32(std::lround(_latency * SAMPLE_RATE / BUFFER_SIZE)));
    }
    for (int tries = 0; tries < 100;) {
        const Ahead ahead = renderAhead();
        if (ahead == Ahead::Skipped) {
            std::this_thread::sleep_for(RETRY);
            ++tries;
        } else if (ahead != Ahead::Rendered) {
            break;
        }
    }
    {
        std::lock_guard guard(_renderMutex);
        _ahead = 1;
    }
    if (!_renderer.joinable()) {
        _quit.store(false, std::memory_order_relaxed);
        _renderer = std::thread([this] { renderLoop(); });
        raisePriority();
    }
}

void AudioOutput::stopRendering()
{
    std::lock_guard guard(_renderMutex);
    _rendering = false;
    _streaming = false;
}

void AudioOutput::joinRenderer()
{
    if (!_renderer.joinable())
        return;
    _quit.store(true, std::memory_order_release);
    _renderWake.fetch_add(1, std::memory_order_release);
    _renderWake.notify_one();
    _renderer.join();
}

void AudioOutput::renderLoop()
{
    _rendererTid.store(long(syscall(SYS_gettid)), std::memory_order_release);
    U32 seen = _renderWake.load(std::memory_order_acquire);
    for (;;) {
        _renderWake.wait(seen, std::memory_order_acquire);
        seen = _renderWake.load(std::memory_order_acquire);
        if (_quit.load(std::memory_order_acquire))
            return;
        for (;;) {
            const Ahead ahead = renderAhead();
            if (ahead == Ahead::Skipped)
                std::this_thread::sleep_for(RETRY);
            else if (ahead != Ahead::Rendered)
                break;
        }
    }
}

AudioOutput::Ahead AudioOutput::renderAhead()
{
    std::lock_guard guard(_renderMutex);
    if (!_rendering || _ended || !_source)
        return Ahead::Idle;
    const U32 rendered = _rendered.load(std::memory_order_relaxed);
    if (rendered - _played.load(std::memory_order_acquire) >= _ahead)
        return Ahead::Waiting;
    Slot &s = _slots[rendered % SLOTS];
    s.start = 0;
    s.songFrames = BUFFER_SIZE;
    s.after = 0;
    s.left = 0.0f;
    s.right = 0.0f;
    s.finish = 0;
    s.skipped = false;
    _filling = &s;
    const bool more = _source->audioCallback(s.samples.get(), BUFFER_SIZE);
    _filling = nullptr;
    if (s.skipped)
        return Ahead::Skipped;
    if (!more && s.finish == 0)
        s.finish = AudioEvent::END_OF_SONG;
    _ended = !more;
    _rendered.store(rendered + 1, std::memory_order_release);
    return Ahead::Rendered;
}

void AudioOutput::raisePriority()
{
    QString refused;
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0) {
        sched_param param{};
        param.sched_priority = int(std::min<rlim_t>(limit.rlim_cur, RT_PRIORITY));
        const int code = pthread_setschedparam(_renderer.native_handle(), SCHED_FIFO, &param);
        if (code == 0) {
            _realTime = true;
            _log.info("Rendering at real-time priority %d (RLIMIT_RTPRIO)", param.sched_priority);
            return;
        }
        refused = QString("RLIMIT_RTPRIO: %1").arg(QString::fromLocal8Bit(strerror(code)));
    } else {
        refused = "RLIMIT_RTPRIO is 0";
    }

    // rtkit hands out real-time scheduling to threads of desktop programs; it asks for a
    // limit on the CPU time a real-time thread may take without sleeping (200 ms here).
    rlimit rttime{};
    if (getrlimit(RLIMIT_RTTIME, &rttime) == 0 &&
        (rttime.rlim_max == RLIM_INFINITY || rttime.rlim_max > 200000)) {
        rttime.rlim_cur = 200000;
        rttime.rlim_max = 200000;
        setrlimit(RLIMIT_RTTIME, &rttime);
    }
    // The render thread's kernel id, which rtkit wants; the thread writes it first thing.
    long thread = 0;
    for (int i = 0; i < 1000 && (thread = _rendererTid.load(std::memory_order_acquire)) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Without a system bus, not even a connection is tried (it would start a thread).
    const bool hasBus = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS") ||
                        QFileInfo::exists("/run/dbus/system_bus_socket") ||
                        QFileInfo::exists("/var/run/dbus/system_bus_socket");
    QDBusConnection bus = hasBus ? QDBusConnection::systemBus() : QDBusConnection(QString());
    if (hasBus && bus.isConnected()) {
        QDBusInterface rtkit("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                             "org.freedesktop.RealtimeKit1", bus);
        if (rtkit.isValid() && thread > 0) {
            const QDBusMessage reply =
                rtkit.call("MakeThreadRealtime", quint64(thread), quint32(RT_PRIORITY));
            if (reply.type() == QDBusMessage::ReplyMessage) {
                _realTime = true;
                _log.info("Rendering at real-time priority %d (rtkit)", RT_PRIORITY);
                return;
            }
            refused += "; rtkit: " + reply.errorMessage();
        } else {
            refused += "; rtkit: not available";
        }
    } else {
        refused += "; rtkit: no system bus";
    }
    _log.warn("Rendering without real-time scheduling (" + refused +
              "): playback may drop out while other programs keep the processor busy");
}

bool AudioOutput::play(std::int16_t *output, unsigned long frames, double now, double dacTime)
{
    // The stream clock, or the steady clock for a device that gives no times.
    const double steady = steadySeconds();
    const double clock = now > 0.0 ? now : steady;
    _clockOffset.store(clock - steady, std::memory_order_relaxed);
    if (_newStart.exchange(false, std::memory_order_acquire))
        _drainUntil = -1.0;
    if (_drainUntil >= 0.0) {
        // The song is over; silence until the device has played its last frame.
        std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
        return now < _drainUntil;
    }
    const U32 played = _played.load(std::memory_order_relaxed);
    if (frames != BUFFER_SIZE || _rendered.load(std::memory_order_acquire) == played) {
        // The render is late: this buffer is silent, and the rendered one plays next.
        std::fill(output, output + size_t(frames) * 2, std::int16_t(0));
        _late.fetch_add(1, std::memory_order_relaxed);
        _lateTotal.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    const Slot &s = _slots[played % SLOTS];
    std::copy_n(s.samples.get(), size_t(frames) * 2, output);
    record(s, now > 0.0 && dacTime >= now ? dacTime : clock + _latency);
    const int finish = s.finish;
    const U32 after = s.after;
    _played.store(played + 1, std::memory_order_release);
    _renderWake.fetch_add(1, std::memory_order_release);
    _renderWake.notify_one();
    if (finish == 0)
        return true;
    _inStream = true;
    reportFinish(finish, after);
    _inStream = false;
    if (finish != AudioEvent::END_OF_SONG)
        return false;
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

void AudioOutput::record(const Slot &s, double dac)
{
    // A sequence lock on atomics in one total order (sequentially consistent, no fences): a
    // reader that sees the same even seq before and after read one whole record.
    const U32 n = _recordCount.load(std::memory_order_relaxed);
    Record &r = _records[n % RECORDS];
    r.seq.store(2 * n + 1);
    r.dac.store(dac);
    r.start.store(s.start);
    r.songFrames.store(s.songFrames);
    r.after.store(s.after);
    r.left.store(s.left);
    r.right.store(s.right);
    r.seq.store(2 * n + 2);
    _recordCount.store(n + 1, std::memory_order_release);
}

bool AudioOutput::heardPosition(U32 *frame, float *left, float *right) const
{
    return heardAt(steadySeconds() + _clockOffset.load(std::memory_order_relaxed), frame, left, right);
}

bool AudioOutput::heardAt(double streamTime, U32 *frame, float *left, float *right) const
{
    // Records of this start only, and not the one the callback may be writing.
    const U32 count = _recordCount.load(std::memory_order_acquire);
    const U32 first = count - std::min(count - _firstRecord, RECORDS - 1);
    Queued found;
    bool any = false;
    for (U32 i = count; i-- > first;) {
        const Record &r = _records[i % RECORDS];
        const U32 seq = r.seq.load();
        Queued q;
        q.dac = r.dac.load();
        q.start = r.start.load();
        q.songFrames = r.songFrames.load();
        q.after = r.after.load();
        q.left = r.left.load();
        q.right = r.right.load();
        // Overwritten meanwhile: older than anything still queued.
        if (seq != 2 * i + 2 || r.seq.load() != seq)
            break;
        found = q;
        any = true;
        if (q.dac <= streamTime)
            break;
    }
    if (!any)
        return false;
    // Before the earliest queued buffer reaches the speaker its first frame is next.
    const double offset = std::max(0.0, (streamTime - found.dac) * SAMPLE_RATE);
    *frame = songFrameAt(found, offset >= BUFFER_SIZE ? BUFFER_SIZE : U32(offset));
    if (left)
        *left = found.left;
    if (right)
        *right = found.right;
    return true;
}

void AudioOutput::streamFinished()
{
    // The end held back while the stream played out goes to the GUI thread at its next poll.
    _finishHeld.store(false, std::memory_order_release);
}

void AudioOutput::start()
{
    _newStart.store(true, std::memory_order_release);
    _restartTimer.store(true, std::memory_order_relaxed);
    resetGlitchHistory();
    // Without an open stream the device's own error says why.
    if (_stream)
        startRendering();
    const PaError code = Pa_StartStream(_stream);
    if (code != paNoError) {
        stopRendering();
        _log.error("Port Audio error: %s", Pa_GetErrorText(code));
        throw ZelkError(
            QCoreApplication::translate("AudioOutput", "Unable to start audio stream: %1").arg(paText(code)));
    }
    _poll->start();
}

void AudioOutput::stop()
{
    if (!_stream)
        return;
    // What the device holds is dropped: the caller goes on from the frame heard. A stream
    // that ended itself must still be stopped before it can start again.
    const PaError code = Pa_IsStreamActive(_stream) == 1 ? Pa_AbortStream(_stream) : Pa_StopStream(_stream);
    stopRendering();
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

void AudioOutput::reportStart(U32 positionFrames, U32 songFrames)
{
    if (_filling) {
        _filling->start = positionFrames;
        _filling->songFrames = songFrames;
    }
}

void AudioOutput::reportTooSlow()
{
    _tooSlow.store(true, std::memory_order_release);
    if (!_filling)
        wake();
}

void AudioOutput::reportTick(U32 positionFrames, float left, float right)
{
    if (_filling) {
        _filling->after = positionFrames;
        _filling->left = left;
        _filling->right = right;
        return;
    }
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

bool AudioOutput::reportSkipped()
{
    if (_filling) {
        _filling->skipped = true;
        return false;
    }
    _skipped.fetch_add(1, std::memory_order_relaxed);
    wake();
    return true;
}

void AudioOutput::reportFinish(int kind, U32 positionFrames)
{
    // A render ahead ends the stream when the callback plays it.
    if (_filling) {
        _filling->after = positionFrames;
        _filling->finish = kind;
        return;
    }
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

void AudioOutput::poll()
{
    // A buffer queued since the last tick: the frame heard now.
    const U32 count = _recordCount.load(std::memory_order_acquire);
    if (_streaming && count != _tickedRecords) {
        _tickedRecords = count;
        U32 frame = 0;
        float left = 0.0f;
        float right = 0.0f;
        if (heardPosition(&frame, &left, &right)) {
            AudioEvent e(AudioEvent::TICK, frame, left, right);
            QCoreApplication::sendEvent(_receiver, &e);
        }
    }
    deliver();
    if (!_streaming && _finish.load(std::memory_order_acquire) == 0)
        _poll->stop();
}

void AudioOutput::deliver()
{
    if (const U32 skipped = _skipped.exchange(0, std::memory_order_relaxed))
        _log.warn("Played %u buffers of silence: the song was being changed", skipped);
    if (const U32 late = _late.exchange(0, std::memory_order_relaxed))
        _log.warn("Played %u buffers of silence: the render came late", late);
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
