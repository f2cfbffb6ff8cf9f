#include "doc/audiooutput.h"
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Plays a given number of buffers of a constant sample, then reports the end of the song.
class CountingSource : public AudioSource
{
public:
    CountingSource(AudioOutput *output, int buffers) : _output(output), _buffers(buffers) {}

    bool audioCallback(std::int16_t *output, unsigned long frames) override
    {
        ++calls;
        std::fill(output, output + frames * 2, std::int16_t(1000));
        if (calls < _buffers) {
            _output->reportTick(U32(calls) * AudioOutput::BUFFER_SIZE, 0.5f, 0.5f);
            return true;
        }
        _output->reportEndOfSong(U32(calls) * AudioOutput::BUFFER_SIZE);
        return false;
    }

    int calls = 0;

private:
    AudioOutput *_output;
    int _buffers;
};

// The AudioEvent kinds that reached the receiver, in order.
class Receiver : public QObject
{
public:
    bool event(QEvent *e) override
    {
        if (e->type() != AudioEvent::TYPE)
            return QObject::event(e);
        kinds.push_back(static_cast<AudioEvent *>(e)->kind());
        return true;
    }
    std::vector<int> kinds;
};

// At the song's end the stream goes on with silence until the device has played the last
// buffer (by the stream's clock), and the end reaches the GUI thread only when the stream has
// finished: a stop made on that report would otherwise cut off what the device still holds.
TEST(AudioOutputTest, TheEndIsReportedOnlyOnceTheStreamHasPlayedOut)
{
    docfixture::ensureApplication();
    constexpr double BUFFER_SECONDS = double(AudioOutput::BUFFER_SIZE) / AudioOutput::SAMPLE_RATE;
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
        std::vector<std::int16_t> block(AudioOutput::BUFFER_SIZE * 2);
        double now = 10.0;
        int silent = 0;
        bool going = true;
        for (int call = 0; going && call < 20; ++call) {
            std::fill(block.begin(), block.end(), std::int16_t(7));
            const double dac = c.dacAhead > 0.0 ? now + c.dacAhead : 0.0;
            going = output.play(block.data(), AudioOutput::BUFFER_SIZE, c.dacAhead > 0.0 ? now : 0.0, dac);
            if (call >= 3) {
                ++silent;
                EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::int16_t v) { return v == 0; }));
            }
            now += BUFFER_SECONDS;
        }
        EXPECT_EQ(source.calls, 3);
        EXPECT_EQ(silent, c.silentBuffers);

        QCoreApplication::processEvents();
        EXPECT_EQ(receiver.kinds, (std::vector<int>{AudioEvent::TICK, AudioEvent::TICK}));
        output.streamFinished();
        QCoreApplication::processEvents();
        EXPECT_EQ(receiver.kinds,
                  (std::vector<int>{AudioEvent::TICK, AudioEvent::TICK, AudioEvent::END_OF_SONG}));
    }
}

} // namespace
