#include "output/audiooutput.h"
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

namespace {

constexpr U32 B = AudioOutput::BUFFER_SIZE;
constexpr double BUFFER_SECONDS = double(B) / AudioOutput::SAMPLE_RATE;

// Plays a given number of buffers, buffer n all of the sample n + 1, then reports the end of
// the song; positions move a buffer a buffer.
class CountingSource : public AudioSource
{
public:
    CountingSource(AudioOutput *output, int buffers) : _output(output), _buffers(buffers) {}

    bool audioCallback(std::int16_t *output, unsigned long frames) override
    {
        const int n = calls++;
        _output->reportStart(U32(n) * B, B);
        std::fill(output, output + frames * 2, std::int16_t(n + 1));
        if (n + 1 < _buffers) {
            _output->reportTick(U32(n + 1) * B, 0.5f, 0.5f);
            return true;
        }
        _output->reportEndOfSong(U32(n + 1) * B);
        return false;
    }

    int calls = 0;

private:
    AudioOutput *_output;
    int _buffers;
};

// The AudioEvents that reached the receiver, in order.
class Receiver : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != AudioEvent::TYPE)
            return QObject::event(e);
        kinds.push_back(static_cast<AudioEvent *>(e)->kind());
        positions.push_back(static_cast<AudioEvent *>(e)->position());
        return true;
    }
    std::vector<int> kinds;
    std::vector<U32> positions;
};

bool allOf(const std::vector<std::int16_t> &block, std::int16_t v)
{
    return std::all_of(block.begin(), block.end(), [v](std::int16_t s) { return s == v; });
}

// Waits until the buffer after the one just played is rendered (the render thread's, or
// rendered here), as a device's next callback would find it.
void awaitRendered(AudioOutput &output)
{
    while (output.renderAhead() == AudioOutput::Ahead::Skipped)
        std::this_thread::yield();
}

// At the song's end the stream goes on with silence until the device has played the last
// buffer (by the stream's clock), and the end reaches the GUI thread only when the stream has
// finished: a stop made on that report would otherwise cut off what the device still holds.
TEST(AudioOutputTest, TheEndIsReportedOnlyOnceTheStreamHasPlayedOut)
{
    docfixture::ensureApplication();
    const struct
    {
        const char *what;
        double dacAhead;   // how far ahead of now the last buffer starts to play; 0: unknown
        int silentBuffers; // buffers of silence after the last one before the stream ends
    } cases[] = {
        {"about two buffers queued", 1.9 * BUFFER_SECONDS, 3},
        {"half a buffer queued", 0.5 * BUFFER_SECONDS, 2},
        {"a device that gives no times ends at once", 0.0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Receiver receiver;
        AudioOutput output(&receiver);
        CountingSource source(&output, 3);
        // play() is the stream's callback, driven here without a device.
        output.setSource(&source);
        output.startRendering();
        std::vector<std::int16_t> block(B * 2);
        double now = 10.0;
        int silent = 0;
        bool going = true;
        for (int call = 0; going && call < 20; ++call) {
            awaitRendered(output);
            std::fill(block.begin(), block.end(), std::int16_t(7));
            const double dac = c.dacAhead > 0.0 ? now + c.dacAhead : 0.0;
            going = output.play(block.data(), B, c.dacAhead > 0.0 ? now : 0.0, dac);
            if (call < 3) {
                EXPECT_TRUE(allOf(block, std::int16_t(call + 1))) << "buffer " << call << " as rendered";
            } else {
                ++silent;
                EXPECT_TRUE(allOf(block, 0));
            }
            output.poll();
            now += BUFFER_SECONDS;
        }
        EXPECT_EQ(source.calls, 3);
        EXPECT_EQ(silent, c.silentBuffers);
        EXPECT_EQ(output.lateBuffers(), 0u);

        output.poll();
        ASSERT_FALSE(receiver.kinds.empty());
        EXPECT_TRUE(std::all_of(receiver.kinds.begin(), receiver.kinds.end(),
                                [](int kind) { return kind == AudioEvent::TICK; }));
        output.streamFinished();
        output.poll();
        EXPECT_EQ(receiver.kinds.back(), AudioEvent::END_OF_SONG);
        EXPECT_EQ(receiver.positions.back(), 3 * B);
        output.stopRendering();
    }
}

// The frame heard is the frame at the speaker: the records of the queued buffers map a time
// of the stream's clock to the song frame playing then, across a seek or a loop's wrap made
// while earlier buffers were still queued, and at a tempo.
TEST(AudioOutputTest, TheFrameHeardIsTheOneAtTheSpeaker)
{
    docfixture::ensureApplication();
    // Each buffer: where it starts and ends in the song, and its song frames at the tempo.
    struct Buffer
    {
        U32 start;
        U32 after;
        U32 songFrames;
    };
    const std::vector<Buffer> buffers = {
        {0, B, B},                          // buffer 0
        {B, 2 * B, B},                      // 1
        {100000, 100000 + B, B},            // 2: a seek
        {100000 + B, 20000, B},             // 3: a loop's wrap back to 20,000 - B / 4
        {20000, 20000 + 3277, 3277},        // 4: 80 % tempo
        {20000 + 3277, 20000 + 4000, 3277}, // 5: the song's end
    };
    class Source : public AudioSource
    {
    public:
        Source(AudioOutput *output, const std::vector<Buffer> &buffers) : _output(output), _buffers(buffers)
        {}
        bool audioCallback(std::int16_t *out, unsigned long frames) override
        {
            const Buffer &b = _buffers[std::min(_next++, _buffers.size() - 1)];
            std::fill(out, out + frames * 2, std::int16_t(1));
            _output->reportStart(b.start, b.songFrames);
            _output->reportTick(b.after, 0.1f, 0.2f);
            return true;
        }

    private:
        AudioOutput *_output;
        const std::vector<Buffer> &_buffers;
        size_t _next = 0;
    };
    Receiver receiver;
    AudioOutput output(&receiver);
    Source source(&output, buffers);
    output.setSource(&source);
    output.startRendering();
    U32 frame = 0;
    EXPECT_FALSE(output.heardAt(1.0, &frame)) << "nothing queued yet";

    // Buffer n is handed over at 10 + n buffers and reaches the speaker 2.5 buffers later.
    const double latency = 2.5 * BUFFER_SECONDS;
    std::vector<std::int16_t> block(B * 2);
    for (size_t n = 0; n < buffers.size(); ++n) {
        awaitRendered(output);
        const double now = 10.0 + double(n) * BUFFER_SECONDS;
        output.play(block.data(), B, now, now + latency);
    }
    auto at = [&](size_t n, U32 offset) { return 10.0 + latency + (double(n) * B + offset) / 44100.0; };
    const struct
    {
        const char *what;
        double time;
        U32 frame;
    } cases[] = {
        {"before the first buffer reaches the speaker", at(0, 0) - 0.05, 0},
        {"into the first buffer", at(0, 1000), 1000},
        {"into the second", at(1, 4000), B + 4000},
        {"after the seek", at(2, 10), 100010},
        {"before the wrap", at(3, 100), 100000 + B + 100},
        {"after the wrap", at(3, B - 96), 20000 - 96},
        {"at 80 %", at(4, 2048), 20000 + 1638},
        {"the end's silence", at(5, 2000), 20000 + 4000},
        {"after everything played", at(5, 0) + 1.0, 20000 + 4000},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(output.heardAt(c.time, &frame)) << c.what;
        EXPECT_NEAR(double(frame), double(c.frame), 1.0) << c.what;
    }
    float left = 0.0f;
    float right = 0.0f;
    ASSERT_TRUE(output.heardAt(at(1, 0), &frame, &left, &right));
    EXPECT_FLOAT_EQ(left, 0.1f);
    EXPECT_FLOAT_EQ(right, 0.2f);
    output.stopRendering();
}

// A render slower than the stream never holds the callback up: the callback plays silence
// for the buffer it has not got and plays the rendered one next, losing nothing. The source
// here waits for the test, which would never come if the callback waited for it.
TEST(AudioOutputTest, TheCallbackNeverWaitsForTheRender)
{
    docfixture::ensureApplication();
    class SlowSource : public AudioSource
    {
    public:
        explicit SlowSource(AudioOutput *output) : _output(output) {}
        bool audioCallback(std::int16_t *out, unsigned long frames) override
        {
            const int n = calls++;
            if (n == 1)
                release.get_future().wait();
            _output->reportStart(U32(n) * B, B);
            std::fill(out, out + frames * 2, std::int16_t(n + 1));
            _output->reportTick(U32(n + 1) * B, 0.0f, 0.0f);
            return true;
        }
        std::atomic<int> calls{0};
        std::promise<void> release;

    private:
        AudioOutput *_output;
    };
    Receiver receiver;
    AudioOutput output(&receiver);
    SlowSource source(&output);
    output.setSource(&source);
    output.startRendering();

    // The device's thread: four callbacks while the second render waits.
    std::vector<std::int16_t> played;
    auto device = std::async(std::launch::async, [&] {
        std::vector<std::int16_t> block(B * 2);
        for (int i = 0; i < 4; ++i) {
            output.play(block.data(), B, 0.0, 0.0);
            played.insert(played.end(), block.begin(), block.end());
        }
    });
    ASSERT_EQ(device.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the callback waited";
    device.get();
    EXPECT_TRUE(std::all_of(played.begin(), played.begin() + B * 2, [](std::int16_t v) { return v == 1; }));
    EXPECT_TRUE(std::all_of(played.begin() + B * 2, played.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_EQ(output.lateBuffers(), 3u);

    source.release.set_value();
    awaitRendered(output);
    std::vector<std::int16_t> block(B * 2);
    output.play(block.data(), B, 0.0, 0.0);
    EXPECT_TRUE(allOf(block, 2)) << "the late buffer plays next";
    output.stopRendering();
}

} // namespace
