#pragma once

#include "base/types.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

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
// wait on nothing but the glitch history's lock (held briefly by either side): reports go
// through preallocated slots and one preallocated wake-up event, so at most one event is in
// flight. Ticks beyond TICK_SLOTS not yet delivered are dropped (the GUI is seconds behind).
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

    // Opens the default output device once; throws a message on failure.
    void open(AudioSource *source);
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
    // The message's text is shared, not copied.
    void reportError(U32 positionFrames, const QString &message);

    // GUI thread: sends every report made so far to the receiver. Called by the wake-up event.
    void deliver();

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
    void *_stream = nullptr;
    bool _paInitialised = false;

    // Guards the timer and the glitch history.
    std::mutex _lock;
    QElapsedTimer _timer;
    int _skipCount = GLITCH_SKIP;
    int _glitchHistory[GLITCH_HISTORY] = {};
    int _historyIndex = 0;

    // Ticks: a ring written by the callback thread (_tickHead) and read by the GUI thread
    // (_tickTail); both count up without wrapping back.
    std::array<Tick, TICK_SLOTS> _ticks{};
    std::atomic<U32> _tickHead{0};
    std::atomic<U32> _tickTail{0};
    std::atomic<bool> _tooSlow{false};
    // 0, or the AudioEvent kind that ended the stream; _finishFrames and _failure are written
    // before it is set and read after, and only while it is 0 does the callback write them.
    std::atomic<int> _finish{0};
    U32 _finishFrames = 0;
    QString _failure;
    // The one wake-up event, made on the GUI thread; null while it is in flight.
    std::atomic<QEvent *> _wake{nullptr};
};
