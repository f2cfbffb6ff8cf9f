#pragma once

#include "base/types.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class Logger;
class QTimer;

// What the audio side reported, delivered to the document on the GUI thread, which turns it
// into signals.
class AudioEvent : public QEvent
{
public:
    static constexpr QEvent::Type TYPE = QEvent::Type(1000);
    enum Kind { TICK = 0, END_OF_SONG = 1, PLAYBACK_ERROR = 2, SYSTEM_TOO_SLOW = 3 };

    AudioEvent(int kind, U32 positionFrames, float left = 0.0f, float right = 0.0f,
               const QString &message = QString())
        : QEvent(TYPE), _kind(kind), _positionFrames(positionFrames), _left(left), _right(right),
          _message(message)
    {}

    int kind() const { return _kind; }
    // Ticks: the frame being heard while a stream plays, else the position after the buffer
    // was rendered. The end: the position after the last buffer.
    U32 position() const { return _positionFrames; }
    // Peak levels of the buffer, 0 to 1 (ticks only).
    float left() const { return _left; }
    float right() const { return _right; }
    // The render's failure (playback errors only).
    const QString &message() const { return _message; }

private:
    int _kind;
    U32 _positionFrames;
    float _left;
    float _right;
    QString _message;
};

// What the output stream plays: one buffer rendered at a time, in order.
class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // Fills frames × 2 interleaved samples; false ends the stream after this buffer. Called by
    // the output's render thread while a stream plays (and by tests directly).
    virtual bool audioCallback(std::int16_t *output, unsigned long frames) = 0;
};

// The sound card's output stream (16-bit stereo, 44,100 frames a second, buffers of
// BUFFER_SIZE frames), the thread that renders ahead of it, the check that the renders keep
// pace, and the hand-over of what happens there to the GUI thread.
//
// While a stream plays, a render thread of its own (real-time scheduled where the system
// grants it) renders the source one buffer ahead of the stream's callback (at the start as
// many as the device takes at once to fill its queue), and the callback only copies the
// rendered buffer out: a render that takes long has a whole buffer's time, and one
// that is late costs a buffer of silence without losing anything (the buffer plays next). A
// render the source skips because the GUI thread holds what it needs is tried again a
// millisecond later instead of being played as silence.
//
// The callback keeps a record of the song frames each queued buffer holds and when it reaches
// the speaker (the stream's output latency), so that the frame being heard is known, also
// across a loop's wrap or a seek made within the latency.
//
// Threads: open, start, stop, the positions heard and the delivery run on the GUI thread. The
// stream's callback allocates, frees, logs, posts and waits on nothing: it copies, writes
// atomics and wakes the render thread. The render thread calls the source (which waits on
// nothing the GUI thread holds for long) and takes its reports into the buffer rendered; it
// posts nothing either. The GUI thread
// polls every POLL_MS while a stream plays and sends what it finds to the receiver: "too
// slow", a tick with the frame heard when a new buffer was queued, then the end of the stream
// (end of song or playback error) once the stream has played out. A source driven by hand
// without a stream (tests) reports through one preallocated wake-up event instead, in the
// same order; ticks beyond TICK_SLOTS not yet delivered are then dropped.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    static constexpr U32 BUFFER_SIZE = 4096;
    static constexpr int SAMPLE_RATE = 44100;
    // Callback intervals kept by the slow-system check, and the first callbacks after a
    // reset that it ignores.
    static constexpr int GLITCH_HISTORY = 40;
    static constexpr int GLITCH_SKIP = 8;
    // Milliseconds that GLITCH_HISTORY intervals may sum to before the system is too slow.
    static constexpr int GLITCH_LIMIT_MS = 3956;
    static constexpr U32 TICK_SLOTS = 32;
    static constexpr int POLL_MS = 20;
    // Queued buffers remembered for the position heard: more than a sound server queues.
    static constexpr U32 RECORDS = 16;

    // Reports go to receiver, which must outlive this object.
    explicit AudioOutput(QObject *receiver);
    // Aborts and closes the stream and ends the render thread; reports not yet delivered
    // are dropped.
    ~AudioOutput() override;

    // Opens the default output device once, to play source, and starts the render thread;
    // throws a message on failure.
    void open(AudioSource *source);
    // What is rendered; open() sets it (tests that drive the output themselves too).
    void setSource(AudioSource *source) { _source = source; }
    bool isOpen() const { return _stream != nullptr; }
    // start renders the first buffer, then starts the stream; stop drops what the device
    // still holds (the frame heard is taken first) and waits for a render in progress.
    // Throw "Unable to start audio stream: " / "Unable to stop audio stream: " with the
    // device's reason. Stopping without an open stream does nothing.
    void start();
    void stop();
    // The render-ahead without a device, for tests: start and stop as above, without the
    // stream; the test calls play() as the device would.
    void startRendering();
    void stopRendering();
    // Whether the render thread has real-time scheduling.
    bool isRealTime() const { return _realTime; }

    // GUI thread, while a stream plays: the song frame at the speaker now, with the levels of
    // its buffer; false before the first buffer was queued. heardAt takes a time of the
    // stream's clock in seconds.
    bool heardPosition(U32 *frame, float *left = nullptr, float *right = nullptr) const;
    bool heardAt(double streamTime, U32 *frame, float *left = nullptr, float *right = nullptr) const;

    void resetGlitchHistory();
    // The slow-system check for one render interval in milliseconds; true when the last
    // GLITCH_HISTORY intervals sum to more than GLITCH_LIMIT_MS. Rendering thread.
    bool recordCallbackInterval(int milliseconds);
    // Measures the time since the previous render and records it. Rendering thread.
    bool checkTiming();

    // The source's reports, on the thread that renders. Positions are frames of the mix
    // timeline; songFrames is how far the buffer is meant to move the song (its tempo).
    void reportStart(U32 positionFrames, U32 songFrames);
    void reportTooSlow();
    void reportTick(U32 positionFrames, float left, float right);
    void reportEndOfSong(U32 positionFrames);
    // The receiver asks the source for the message.
    void reportError(U32 positionFrames);
    // The source could not render without waiting for the GUI thread. True when the buffer is
    // played as silence (counted, and logged on the GUI thread); false when it is rendered
    // again (the render thread's).
    bool reportSkipped();

    // The render thread's step (tests call it): renders the next buffer when none waits.
    enum class Ahead { Rendered, Waiting, Skipped, Idle };
    Ahead renderAhead();

    // GUI thread: sends every report made so far to the receiver. Called by the wake-up event
    // and the poll.
    void deliver();
    // GUI thread: deliver, and a tick with the frame heard when a buffer was queued since.
    void poll();

    // The stream's callback: copies the buffer rendered ahead out (silence when it is late),
    // and after the song's end plays silence until the device has played the last frame
    // (times in seconds on the stream's clock; 0 when the device gives none). False ends the
    // stream after this buffer.
    bool play(std::int16_t *output, unsigned long frames, double now, double dacTime);
    // The stream has finished (played out, stopped or aborted). Called by the stream.
    void streamFinished();
    // Buffers the callback played as silence because the render was late.
    U32 lateBuffers() const { return _lateTotal.load(std::memory_order_relaxed); }

protected:
    bool event(QEvent *e) override;

private:
    struct Tick
    {
        U32 positionFrames;
        float left;
        float right;
    };
    // A buffer rendered ahead. Written by the thread that renders while it is not ready,
    // read by the callback once it is (_rendered and _played order them).
    struct Slot
    {
        std::unique_ptr<std::int16_t[]> samples;
        U32 start = 0;
        U32 songFrames = 0;
        U32 after = 0;
        float left = 0.0f;
        float right = 0.0f;
        // 0 (a buffer to go on from), or the AudioEvent kind that ends the stream after it.
        int finish = 0;
        bool skipped = false;
    };
    // A buffer queued for the device: its song frames and when its first frame reaches the
    // speaker (stream clock). Written by the callback, read by the GUI thread; seq is odd
    // while it is written and tells which buffer it holds.
    struct Record
    {
        std::atomic<U32> seq{0};
        std::atomic<double> dac{0.0};
        std::atomic<U32> start{0};
        std::atomic<U32> songFrames{0};
        std::atomic<U32> after{0};
        std::atomic<float> left{0.0f};
        std::atomic<float> right{0.0f};
    };
    // Buffers rendered ahead at most: those the device takes at the start.
    static constexpr U32 SLOTS = 4;

    void reportFinish(int kind, U32 positionFrames);
    void record(const Slot &s, double dac);
    void renderLoop();
    void joinRenderer();
    // Asks for real-time scheduling of the render thread; logs what it got.
    void raisePriority();
    // Posts the spare wake-up event, if the previous one was delivered (hand-driven only).
    void wake();
    void armWake();

    QObject *_receiver;
    Logger &_log;
    AudioSource *_source = nullptr;
    void *_stream = nullptr;
    bool _paInitialised = false;
    // The stream's output latency in seconds, for devices that give no times.
    double _latency = 0.0;
    QTimer *_poll;

    // Asked for by the GUI thread, carried out by the next recorded interval.
    std::atomic<bool> _restartTimer{false};
    std::atomic<bool> _resetHistory{false};
    // Owned by the thread that records intervals.
    QElapsedTimer _timer;
    // The stream's callback thread only: set while it reports the end (which then waits for
    // the stream to finish), and the stream clock's time until which the device still plays
    // the song's last buffer, or below 0. start() asks for a fresh state.
    bool _inStream = false;
    double _drainUntil = -1.0;
    std::atomic<bool> _newStart{false};
    int _skipCount = GLITCH_SKIP;
    int _glitchHistory[GLITCH_HISTORY] = {};
    int _historyIndex = 0;

    // Rendering ahead. The render thread (or start(), or a test) renders under _renderMutex;
    // the GUI thread takes it to start or stop rendering, so it waits at most for one render.
    std::mutex _renderMutex;
    std::thread _renderer;
    std::atomic<bool> _quit{false};
    // Counts wake-ups of the render thread; it waits for a change.
    std::atomic<U32> _renderWake{0};
    bool _realTime = false;
    std::atomic<long> _rendererTid{0};
    // Under _renderMutex: renders go on; the last rendered buffer ended the stream; the slot
    // the source's reports go to (null: a source driven by hand).
    bool _rendering = false;
    bool _ended = false;
    Slot *_filling = nullptr;
    // How many buffers may wait rendered: one, more while the stream starts.
    U32 _ahead = 1;
    std::array<Slot, SLOTS> _slots;
    // Buffers rendered (written under _renderMutex) and played (by the callback); both count
    // up without wrapping back. Rendered minus played is at most _ahead.
    std::atomic<U32> _rendered{0};
    std::atomic<U32> _played{0};
    // While a stream plays (GUI thread).
    bool _streaming = false;

    // The queue's records, the number written, and the stream clock minus the steady clock
    // (seconds) at the last callback.
    std::array<Record, RECORDS> _records;
    std::atomic<U32> _recordCount{0};
    std::atomic<double> _clockOffset{0.0};
    // GUI thread: the record count when rendering last started, and when it last sent a tick.
    U32 _firstRecord = 0;
    U32 _tickedRecords = 0;

    // Ticks of a source driven by hand: a ring written by the thread that renders (_tickHead)
    // and read by the GUI thread (_tickTail); both count up without wrapping back.
    std::array<Tick, TICK_SLOTS> _ticks{};
    std::atomic<U32> _tickHead{0};
    std::atomic<U32> _tickTail{0};
    std::atomic<bool> _tooSlow{false};
    std::atomic<U32> _skipped{0};
    std::atomic<U32> _late{0};
    std::atomic<U32> _lateTotal{0};
    // 0, or the AudioEvent kind that ended the stream; _finishFrames is written before it is
    // set and read after, and only while it is 0 does anyone write it.
    std::atomic<int> _finish{0};
    U32 _finishFrames = 0;
    // The finish came from the stream's callback and waits for the stream to finish.
    std::atomic<bool> _finishHeld{false};
    // The one wake-up event, made on the GUI thread; null while it is in flight.
    std::atomic<QEvent *> _wake{nullptr};
};
