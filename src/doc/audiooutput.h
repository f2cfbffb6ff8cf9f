#pragma once

#include "base/types.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>

class Logger;

// What the audio callback reported, delivered to the document on the GUI thread, which turns
// it into signals.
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
    // The Player's position in frames after the buffer was rendered.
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

// What the output stream plays: called on the stream's callback thread for each buffer.
class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // Fills frames × 2 interleaved samples; false ends the stream after this buffer.
    virtual bool audioCallback(std::int16_t *output, unsigned long frames) = 0;
};

// The sound card's output stream (16-bit stereo, 44,100 frames a second, buffers of
// BUFFER_SIZE frames), the check that the callbacks keep pace with it, and the hand-over of
// what the callback reports to the GUI thread. Reports arrive at the receiver as AudioEvents
// sent on the GUI thread, in the order they were made: "too slow", ticks, then the end of the
// stream (end of song or playback error).
//
// Threads: open, start, stop, resetGlitchHistory and the delivery run on the GUI thread. The
// callback thread calls checkTiming and the report functions, which allocate, free, log and
// wait on nothing: the timer and the glitch history belong to the thread that records
// intervals, and the GUI thread only asks for a restart or a reset through flags that the next
// interval carries out. Reports go through preallocated slots and one preallocated wake-up
// event, so at most one event is in flight. Ticks beyond TICK_SLOTS not yet delivered are
// dropped (the GUI is seconds behind).
//
// At the end of the song the stream is not stopped before it has played out: the callback's
// last buffer ends the stream (the device plays what it holds), and the end is reported only
// once the stream has finished, so that the GUI thread's stop never cuts the tail off.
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

    // Reports go to receiver, which must outlive this object.
    explicit AudioOutput(QObject *receiver);
    // Aborts and closes the stream; reports not yet delivered are dropped.
    ~AudioOutput() override;

    // Opens the default output device once, to play source; throws a message on failure.
    void open(AudioSource *source);
    // What play() renders from; open() sets it (tests that drive play() themselves too).
    void setSource(AudioSource *source) { _source = source; }
    bool isOpen() const { return _stream != nullptr; }
    // Throw "Unable to start audio stream: " / "Unable to stop audio stream: " with the
    // device's reason. Stopping without an open stream does nothing.
    void start();
    void stop();

    void resetGlitchHistory();
    // The slow-system check for one callback interval in milliseconds; true when the last
    // GLITCH_HISTORY intervals sum to more than GLITCH_LIMIT_MS. Callback thread.
    bool recordCallbackInterval(int milliseconds);
    // Measures the time since the previous callback and records it. Callback thread.
    bool checkTiming();

    // Callback thread. Positions are frames of the mix timeline.
    void reportTooSlow();
    void reportTick(U32 positionFrames, float left, float right);
    void reportEndOfSong(U32 positionFrames);
    // The receiver asks the source for the message.
    void reportError(U32 positionFrames);
    // A buffer played as silence because the source could not render it without waiting;
    // counted, and logged on the GUI thread.
    void reportSkipped();

    // GUI thread: sends every report made so far to the receiver. Called by the wake-up event.
    void deliver();

    // The stream's callback: renders through the source, and after the song's end plays
    // silence until the device has played the last frame (times in seconds on the stream's
    // clock; 0 when the device gives none). False ends the stream after this buffer.
    bool play(std::int16_t *output, unsigned long frames, double now, double dacTime);
    // The stream has finished (played out, stopped or aborted). Called by the stream.
    void streamFinished();

protected:
    bool event(QEvent *e) override;

private:
    struct Tick
    {
        U32 positionFrames;
        float left;
        float right;
    };

    void reportFinish(int kind, U32 positionFrames);
    // Posts the spare wake-up event, if the previous one was delivered. Callback thread.
    void wake();
    void armWake();

    QObject *_receiver;
    Logger &_log;
    AudioSource *_source = nullptr;
    void *_stream = nullptr;
    bool _paInitialised = false;

    // Asked for by the GUI thread, carried out by the next recorded interval.
    std::atomic<bool> _restartTimer{false};
    std::atomic<bool> _resetHistory{false};
    // Owned by the thread that records intervals.
    QElapsedTimer _timer;
    // The stream's callback thread only: set while the source renders (its end reports wait
    // for the stream to finish), and the stream clock's time until which the device still
    // plays the song's last buffer, or below 0. start() asks for a fresh state.
    bool _inStream = false;
    double _drainUntil = -1.0;
    std::atomic<bool> _newStart{false};
    int _skipCount = GLITCH_SKIP;
    int _glitchHistory[GLITCH_HISTORY] = {};
    int _historyIndex = 0;

    // Ticks: a ring written by the callback thread (_tickHead) and read by the GUI thread
    // (_tickTail); both count up without wrapping back.
    std::array<Tick, TICK_SLOTS> _ticks{};
    std::atomic<U32> _tickHead{0};
    std::atomic<U32> _tickTail{0};
    std::atomic<bool> _tooSlow{false};
    std::atomic<U32> _skipped{0};
    // 0, or the AudioEvent kind that ended the stream; _finishFrames is written before it is
    // set and read after, and only while it is 0 does the callback write it.
    std::atomic<int> _finish{0};
    U32 _finishFrames = 0;
    // The finish came from the stream's callback and waits for the stream to finish.
    std::atomic<bool> _finishHeld{false};
    // The one wake-up event, made on the GUI thread; null while it is in flight.
    std::atomic<QEvent *> _wake{nullptr};
};
