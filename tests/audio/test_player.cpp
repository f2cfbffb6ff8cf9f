#include "audio/loadermanager.h"
#include "audio/offlinerenderer.h"
#include "audio/player.h"
#include "audio/vorbisloader.h"
#include "base/refcountbuffer.h"
#include "base/zelkerror.h"
#include "model/song.h"
#include "support/allocationcount.h"
#include "support/audiofixtures.h"
#include "support/modelfixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace modelfixture;

// A track's "recording" given as a function of the source frame: lets a test tell from the
// output exactly which frame of which section was played.
class SignalLoader : public Loader
{
public:
    using Signal = std::function<float(U32 frame, int channel)>;
    explicit SignalLoader(Signal signal) : _signal(std::move(signal)) {}

    void addTrack(Track *) override {}
    bool readFrames(U32 position, U32 length, float *buffer) override
    {
        for (U32 i = 0; i < length; ++i) {
            buffer[2 * i] = _signal(position + i, 0);
            buffer[2 * i + 1] = _signal(position + i, 1);
        }
        return true;
    }

private:
    Signal _signal;
};

// A one-mix song built in code; every part starts switched on.
struct TestSong
{
    explicit TestSong(float floor = 1.0f) : song("test song", "", "uuid", "", "", floor) {}

    Section *section(const char *name, U32 position, U32 length)
    {
        return addSection(song, name, position, length);
    }
    void track(const char *name) { addTrack(song, name, song.tracks()->size()); }

    // Completes the song with a mix playing the arrangement.
    Mix *arrange(std::initializer_list<const char *> arrangement)
    {
        Mix *m = addMix(song, "mix", true, arrangement);
        song.complete();
        song.setActiveMix("mix");
        for (MixSection *entry : m->mixSections()->items())
            for (ZelkMap<MixPart> *states : entry->parts()->items())
                for (MixPart *state : states->items())
                    state->setOn(true);
        return m;
    }

    void setOn(U32 entry, const QString &track, const QString &part, bool on)
    {
        song.activeMix()->mixSections()->at(entry)->parts()->find(track)->find(part)->setOn(on);
    }

    void setPoints(const QString &track, std::initializer_list<std::pair<U32, float>> points)
    {
        auto *levels = new Levels;
        for (const auto &[position, value] : points)
            levels->add(position, value);
        volumeOf(song.activeMix(), track)->setLevels(levels);
    }

    Song song;
};

// Renders `frames` frames from `from` on, buffer after buffer; the end results of the calls
// go to ends when given.
std::vector<std::int16_t> renderFrames(Player &player, U32 from, U32 frames, float volume = 1.0f,
                                       std::vector<bool> *ends = nullptr)
{
    const U32 n = player.bufferSize();
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(size_t(n) * 2);
    player.setPosition(from);
    while (out.size() < size_t(frames) * 2) {
        const bool end = player.render(buffer.data(), volume, nullptr, nullptr);
        if (ends)
            ends->push_back(end);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    out.resize(size_t(frames) * 2);
    return out;
}

std::int16_t sample(double v)
{
    return std::int16_t(std::trunc(32767.0 * v));
}

// Compares one channel of the output with expected 16-bit values, frame by frame, allowing
// `tolerance` steps for float rounding; reports the first few differences.
void expectChannel(const std::vector<std::int16_t> &out, int channel,
                   const std::function<double(U32)> &expected, double tolerance, const char *what)
{
    int failures = 0;
    for (U32 t = 0; t < out.size() / 2 && failures < 5; ++t) {
        const double want = expected(t);
        const double got = out[2 * t + channel];
        if (std::fabs(got - want) > tolerance) {
            ADD_FAILURE() << what << ": frame " << t << " channel " << channel << ": expected " << want
                          << ", got " << got;
            ++failures;
        }
    }
}

const int BUFFER_SIZES[] = {4096, 333, 64};

// The timeline as laid out by the parts: gaps are silent, a pick-up plays before its section
// (making the lead-in), a ringing part makes the tail, and each part plays the frames of its
// own section of the recording.
TEST(PlayerTest, LaysPartsOutAlongTheArrangement)
{
    TestSong t;
    t.track("t");
    addPart(t.section("A", 2000, 1000), "t", "pickup", -300, 400);
    addPart(t.song.sections()->find("A"), "t", "late", 600, 900);
    addPart(t.section("B", 5000, 1000), "t", "long", 100, 1500);
    t.arrange({"A", "B"});
    t.setOn(0, "t", "late", false);
    ASSERT_EQ(2800u, t.song.length());

    auto left = [](U32 f) { return 0.1f + float(f % 1000) * 0.0005f; };
    auto right = [](U32 f) { return -0.05f - float(f % 997) * 0.0003f; };
    // Lead-in 300: section A starts at 300 and B at 1300.
    struct Span
    {
        U32 from, to;
        qint64 shift; // source frame = timeline frame + shift
    };
    const std::vector<Span> spans{{0, 700, 2000 - 300}, {1400, 2800, 5000 - 1300}};
    auto expected = [&](U32 frame, int channel) -> double {
        for (const Span &s : spans) {
            if (frame >= s.from && frame < s.to) {
                const U32 source = U32(frame + s.shift);
                return sample(channel == 0 ? left(source) : right(source));
            }
        }
        return 0;
    };

    for (const int n : BUFFER_SIZES) {
        SCOPED_TRACE(testing::Message() << "buffer size " << n);
        Player player(&t.song, U32(n));
        player.loaders()->adopt("t",
                                new SignalLoader([&](U32 f, int c) { return c == 0 ? left(f) : right(f); }));
        std::vector<bool> ends;
        const std::vector<std::int16_t> out = renderFrames(player, 0, 2800 + 700, 1.0f, &ends);
        expectChannel(
            out, 0, [&](U32 f) { return expected(f, 0); }, 1, "left");
        expectChannel(
            out, 1, [&](U32 f) { return expected(f, 1); }, 1, "right");
        for (size_t i = 0; i < ends.size(); ++i)
            EXPECT_EQ((i + 1) * n >= 2800, ends[i]) << "render " << i;
    }
}

TEST(PlayerTest, PastTheEndRendersSilenceAndReportsTheEnd)
{
    TestSong t;
    t.track("t");
    addPart(t.section("A", 0, 1000), "t", "p", 0, 1000);
    t.arrange({"A"});
    Player player(&t.song, 256);
    player.loaders()->adopt("t", new SignalLoader([](U32, int) { return 0.5f; }));
    std::vector<std::int16_t> out(512);
    float left = -1, right = -1;

    player.setPosition(0);
    EXPECT_FALSE(player.render(out.data(), 1.0f, &left, &right));
    EXPECT_FLOAT_EQ(16383.0f / 32767.0f, left);
    EXPECT_FLOAT_EQ(16383.0f / 32767.0f, right);

    // Volume 0: silent, but time goes on.
    EXPECT_FALSE(player.render(out.data(), 0.0f, &left, &right));
    EXPECT_EQ(std::vector<std::int16_t>(512, 0), out);
    EXPECT_EQ(0.0f, left);
    EXPECT_EQ(512u, player.position());

    for (const U32 position : {1000u, 5000u}) {
        player.setPosition(position);
        EXPECT_TRUE(player.render(out.data(), 1.0f, &left, &right));
        EXPECT_EQ(std::vector<std::int16_t>(512, 0), out);
        EXPECT_EQ(0.0f, left);
        EXPECT_EQ(0.0f, right);
        EXPECT_EQ(position + 256, player.position());
    }
}

// A song file may carry no mix: the Player plays silence and reports the end at once.
TEST(PlayerTest, ASongWithoutAMixIsSilentAndOver)
{
    TestSong t;
    t.track("t");
    addPart(t.section("A", 0, 1000), "t", "p", 0, 1000);
    Player player(&t.song, 128);
    player.loaders()->adopt("t", new SignalLoader([](U32, int) { return 0.5f; }));
    std::vector<std::int16_t> out(256, 7);
    float left = -1, right = -1;
    EXPECT_TRUE(player.render(out.data(), 1.0f, &left, &right));
    EXPECT_EQ(std::vector<std::int16_t>(256, 0), out);
    EXPECT_EQ(0.0f, left);
    EXPECT_EQ(0.0f, right);
    EXPECT_EQ(128u, player.position());
}

// Crossfades between the last part of one section (recording frames playing 0.25) and the
// first part of the next (playing 0.75).
TEST(PlayerTest, CrossfadesWhereATrackOverlapsASectionBoundary)
{
    struct Row
    {
        const char *what;
        U32 firstLength;
        std::int32_t pEnd;   // p = [0, pEnd) in the first section
        std::int32_t qStart; // q = [qStart, 3000) in the second
        U32 fadeStart, fadeFrames;
    };
    // B is the boundary: the first section's length.
    const std::vector<Row> rows{
        {"1000 frames around B", 10000, 10500, -500, 10000 - 200, 400},
        {"300 frames around B", 10000, 10150, -150, 10000 - 150, 300},
        {"1000 frames from B + 100", 10000, 11100, 100, 10000 + 100, 400},
        {"1000 frames ending before B", 10000, 9900, -1100, 9900 - 400, 400},
        {"ending 100 after B", 10000, 10100, -900, 10100 - 400, 400},
        {"starting 100 before B", 10000, 10900, -100, 10000 - 100, 400},
        // A boundary less than 200 frames into the timeline keeps the crossfade inside it.
        {"boundary at 100", 100, 1000, -100, 0, 400},
    };
    auto signal = [](U32 f, int) { return f < 150000 ? 0.25f : 0.75f; };
    for (const Row &row : rows) {
        for (const int onOff : {0, 1, 2}) { // both on, p off, q off
            const bool pOn = onOff != 1;
            const bool qOn = onOff != 2;
            TestSong t;
            t.track("t");
            addPart(t.section("X", 0, row.firstLength), "t", "p", 0, row.pEnd);
            addPart(t.section("Y", 200000, 3000), "t", "q", row.qStart, 3000);
            t.arrange({"X", "Y"});
            t.setOn(0, "t", "p", pOn);
            t.setOn(1, "t", "q", qOn);
            const U32 B = row.firstLength;
            const U32 QE = B + 3000;
            const U32 J = U32(row.pEnd);
            const U32 C = row.fadeStart, X = row.fadeFrames;
            auto expected = [&](U32 f) -> double {
                const double p = pOn && f < J ? 0.25 : 0.0;
                const double q = qOn ? 0.75 : 0.0;
                if (f < C)
                    return sample(p);
                if (f < C + X) {
                    const double w = 1.0 - double(f - C) / X;
                    return sample((1 - w) * q + w * p);
                }
                return f < QE ? sample(q) : 0;
            };
            for (const int n : BUFFER_SIZES) {
                SCOPED_TRACE(testing::Message() << row.what << ", p " << (pOn ? "on" : "off") << ", q "
                                                << (qOn ? "on" : "off") << ", buffer size " << n);
                Player player(&t.song, U32(n));
                player.loaders()->adopt("t", new SignalLoader(signal));
                const std::vector<std::int16_t> out = renderFrames(player, 0, QE + 500);
                expectChannel(out, 0, expected, 1, "left");
                expectChannel(out, 1, expected, 1, "right");
            }
        }
    }
}

// A part that rings on past the end of the next section's first part: once that part has
// ended, nothing of it may play, however the buffers fall.
TEST(PlayerTest, NothingOfTheNextPartPlaysAfterItsEnd)
{
    TestSong t;
    t.track("t");
    addPart(t.section("X", 0, 10000), "t", "p", 0, 15000);
    addPart(t.section("Y", 200000, 5000), "t", "q", 0, 2000);
    t.arrange({"X", "Y"});
    ASSERT_EQ(15000u, t.song.length());
    for (const int n : {4096, 1000, 77}) {
        SCOPED_TRACE(testing::Message() << "buffer size " << n);
        Player player(&t.song, U32(n));
        player.loaders()->adopt("t", new SignalLoader([](U32 f, int) { return f < 150000 ? 0.25f : 0.75f; }));
        const std::vector<std::int16_t> out = renderFrames(player, 0, 16384);
        auto expected = [](U32 f) -> double {
            if (f < 10000)
                return sample(0.25);
            if (f < 10400) {
                const double w = 1.0 - double(f - 10000) / 400;
                return sample((1 - w) * 0.75 + w * 0.25);
            }
            return f < 12000 ? sample(0.75) : 0;
        };
        expectChannel(out, 0, expected, 1, "left");
    }
}

// The next section's first part reaches back before the boundary but ends before the ringing
// part even starts: the two never sound together, so there is nothing to crossfade.
TEST(PlayerTest, PartsThatNeverMeetAreNotCrossfaded)
{
    TestSong t;
    t.track("t");
    addPart(t.section("X", 0, 10000), "t", "p", 5000, 10500);
    addPart(t.section("Y", 200000, 3000), "t", "q", -8000, -6000);
    t.arrange({"X", "Y"});
    for (const int n : {4096, 300}) {
        SCOPED_TRACE(testing::Message() << "buffer size " << n);
        Player player(&t.song, U32(n));
        player.loaders()->adopt("t", new SignalLoader([](U32 f, int) { return f < 150000 ? 0.25f : 0.75f; }));
        const std::vector<std::int16_t> out = renderFrames(player, 0, 14000);
        expectChannel(
            out, 0, [](U32 f) -> double { return f >= 5000 && f < 10500 ? sample(0.25) : 0; }, 0, "left");
    }
}

TEST(PlayerTest, AppliesTheVolumeLineAboveTheFloor)
{
    struct Row
    {
        const char *what;
        float floor;
        std::vector<std::pair<U32, float>> points;
        std::function<double(U32)> gain;
    };
    const std::vector<Row> rows{
        {"no points, floor 0.25", 0.25f, {}, [](U32) { return 0.85; }},
        {"no points, floor 0", 0.0f, {}, [](U32) { return 0.8; }},
        {"a line from 100 to 200",
         0.0f,
         {{100, 0.0f}, {200, 1.0f}},
         [](U32 f) { return f < 100   ? 0.0
                            : f < 200 ? (f - 100) / 100.0
                                      : 1.0; }},
        {"a line above floor 0.5",
         0.5f,
         {{1000, 1.0f}, {3000, 0.0f}},
         [](U32 f) { return f < 1000   ? 1.0
                            : f < 3000 ? 1.0 - 0.5 * (f - 1000) / 2000.0
                                       : 0.5; }},
        {"two points at one frame",
         0.0f,
         {{100, 0.2f}, {100, 0.6f}, {300, 1.0f}},
         [](U32 f) { return f < 100   ? 0.2
                            : f < 300 ? 0.6 + 0.4 * (f - 100) / 200.0
                                      : 1.0; }},
    };
    for (const Row &row : rows) {
        TestSong t(row.floor);
        t.track("t");
        addPart(t.section("A", 0, 5000), "t", "p", 0, 5000);
        t.arrange({"A"});
        t.setPoints("t", {});
        if (!row.points.empty()) {
            auto *levels = new Levels;
            for (const auto &[position, value] : row.points)
                levels->add(position, value);
            volumeOf(t.song.activeMix(), "t")->setLevels(levels);
        }
        for (const int n : {4096, 37}) {
            SCOPED_TRACE(testing::Message() << row.what << ", buffer size " << n);
            Player player(&t.song, U32(n));
            player.loaders()->adopt("t", new SignalLoader([](U32, int) { return 0.5f; }));
            const std::vector<std::int16_t> out = renderFrames(player, 0, 5000);
            expectChannel(
                out, 0, [&](U32 f) { return sample(0.5 * row.gain(f)); }, 1, "left");
        }
    }
}

// Two tracks summing to a peak of 2.0 in one frame: that frame comes out at full scale and
// the gain climbs back to unity over the next 2000 frames, across render calls.
TEST(PlayerTest, LimiterCatchesAPeakAndRecovers)
{
    TestSong t;
    for (const char *name : {"a", "b"}) {
        t.track(name);
    }
    Section *s = t.section("A", 0, 6000);
    addPart(s, "a", "p", 0, 6000);
    addPart(s, "b", "p", 0, 6000);
    t.arrange({"A"});
    auto signal = [](U32 f, int) { return f == 1000 ? 1.0f : 0.25f; };
    for (const float volume : {1.0f, 0.5f}) {
        for (const int n : {4096, 300}) {
            SCOPED_TRACE(testing::Message() << "volume " << volume << ", buffer size " << n);
            Player player(&t.song, U32(n));
            player.loaders()->adopt("a", new SignalLoader(signal));
            player.loaders()->adopt("b", new SignalLoader(signal));
            const std::vector<std::int16_t> out = renderFrames(player, 0, 6000, volume);
            const double scale = 32767.0 * volume;
            EXPECT_EQ(std::int16_t(std::trunc(scale)), out[2 * 1000]);
            auto expected = [&](U32 f) -> double {
                if (f < 1000)
                    return std::trunc(scale * 0.5);
                if (f == 1000)
                    return std::trunc(scale);
                // Recovery ends 2000 frames on; a frame's slack for the float steps.
                if (f > 3001)
                    return std::trunc(scale * 0.5);
                return std::trunc(scale * 0.5 * std::min(1.0, 0.5 + 0.5 * (f - 1000) / 2000.0));
            };
            expectChannel(out, 0, expected, 1, "left");
            expectChannel(out, 1, expected, 1, "right");
        }
    }
}

// Full scale itself is no peak: nothing after it is turned down. A NaN from a broken stream
// comes out as silence and is no peak either.
TEST(PlayerTest, FullScaleIsNotLimitedAndANaNIsSilent)
{
    TestSong t;
    t.track("a");
    addPart(t.section("A", 0, 3000), "a", "p", 0, 3000);
    t.arrange({"A"});
    auto signal = [](U32 f, int channel) {
        if (f == 100)
            return channel == 0 ? 1.0f : -1.0f;
        if (f == 200)
            return std::numeric_limits<float>::quiet_NaN();
        return 0.5f;
    };
    for (const int n : {4096, 150}) {
        SCOPED_TRACE(testing::Message() << "buffer size " << n);
        Player player(&t.song, U32(n));
        player.loaders()->adopt("a", new SignalLoader(signal));
        const std::vector<std::int16_t> out = renderFrames(player, 0, 3000);
        for (const int channel : {0, 1}) {
            expectChannel(
                out, channel,
                [&](U32 f) -> double {
                    if (f == 100)
                        return channel == 0 ? 32767 : -32767;
                    return f == 200 ? 0 : sample(0.5);
                },
                0, channel == 0 ? "left" : "right");
        }
    }
}

// A long arrangement, sections of many parts, pick-ups, ringing parts and switched-off parts:
// a render finds its place by binary search after a seek and goes on where the previous one
// stopped otherwise. Either way every buffer is the same.
TEST(PlayerTest, LongArrangementsRenderTheSameFromAnyStart)
{
    TestSong t(0.0f);
    t.track("x");
    t.track("y");
    Section *a = t.section("A", 1000, 50);
    addPart(a, "x", "p", -7, 30);
    addPart(a, "x", "q", 35, 58);
    for (int i = 0; i < 18; ++i)
        addPart(a, "y", QString("y%1").arg(i, 2, 10, QChar('0')), 10 + 2 * i, 11 + 2 * i);
    Section *b = t.section("B", 5000, 40);
    addPart(b, "x", "whole", 0, 40);
    addPart(b, "y", "w", -5, 45);
    Section *c = t.section("C", 9000, 2000);
    for (int i = 0; i < 390; ++i)
        addPart(c, "x", QString("c%1").arg(i, 3, 10, QChar('0')), 10 + 5 * i, 14 + 5 * i);
    auto *m = new Mix("mix", "tester", true, nullptr);
    const char *pattern[] = {"A", "B", "A", "C", "B"};
    for (int i = 0; i < 300; ++i)
        m->mixSections()->append(new MixSection(pattern[i % 5]));
    t.song.mixes()->add(m);
    t.song.complete();
    t.song.setActiveMix("mix");
    for (MixSection *entry : m->mixSections()->items())
        for (ZelkMap<MixPart> *states : entry->parts()->items())
            for (MixPart *state : states->items())
                state->setOn(true);
    // Some parts of some entries off (C has no parts of y).
    for (U32 entry = 0; entry < 300; entry += 7) {
        const bool isB = entry % 5 == 1 || entry % 5 == 4;
        if (entry % 5 == 3) {
            t.setOn(entry, "x", "c100", false);
            continue;
        }
        t.setOn(entry, "x", isB ? "whole" : "q", false);
        t.setOn(entry, "y", isB ? "w" : "y03", false);
    }
    const U32 length = t.song.length();
    ASSERT_GT(length, 130000u);
    // Volume lines that slope (a gain worked out frame by frame) and stay level.
    t.setPoints("x", {{0, 0.2f}, {60000, 1.0f}, {60000, 0.5f}, {length, 0.5f}});
    t.setPoints("y", {{1000, 0.9f}, {41000, 0.3f}, {99000, 0.3f}, {length - 10, 1.0f}});

    auto makePlayer = [&](U32 n) {
        auto player = std::make_unique<Player>(&t.song, n);
        player->loaders()->adopt("x", new SignalLoader([](U32 f, int ch) {
                                     return 0.1f + float(f % 1000) * 1e-4f * float(ch + 1);
                                 }));
        player->loaders()->adopt("y", new SignalLoader([](U32 f, int ch) {
                                     return -0.05f - float(f % 997) * 1e-4f * float(ch + 1);
                                 }));
        return player;
    };
    for (const int n : BUFFER_SIZES) {
        SCOPED_TRACE(testing::Message() << "buffer size " << n);
        std::unique_ptr<Player> player = makePlayer(U32(n));
        const std::vector<std::int16_t> goingOn = renderFrames(*player, 0, length);
        ASSERT_NE(std::vector<std::int16_t>(goingOn.size(), 0), goingOn);
        // Buffer by buffer backwards, every render has to search.
        std::vector<std::int16_t> buffer(size_t(n) * 2);
        for (U32 from = (length - 1) / U32(n) * U32(n);; from -= U32(n)) {
            player->setPosition(from);
            player->render(buffer.data(), 1.0f, nullptr, nullptr);
            const size_t samples = std::min(buffer.size(), goingOn.size() - 2 * size_t(from));
            if (!std::equal(buffer.begin(), buffer.begin() + std::ptrdiff_t(samples),
                            goingOn.begin() + 2 * std::ptrdiff_t(from))) {
                ADD_FAILURE() << "the buffer from frame " << from << " differs";
                break;
            }
            if (from == 0)
                break;
        }
        // Seeks, to buffer boundaries of the first render and between them (where the volume
        // lines' gains still fall on the same frames).
        for (const U32 at : {length - 100, 123457u, 7u, 99999u, 50000u, 100001u}) {
            for (const U32 from : {at / U32(n) * U32(n), at}) {
                const U32 frames = std::min<U32>(3000, length - from);
                const std::vector<std::int16_t> part = renderFrames(*player, from, frames);
                EXPECT_TRUE(std::equal(part.begin(), part.end(), goingOn.begin() + 2 * std::ptrdiff_t(from)))
                    << "from frame " << from;
            }
        }
    }
}

// A track's "recording" that fails from a given frame on.
class FailingLoader : public Loader
{
public:
    FailingLoader(QString name, U32 failAt) : _name(std::move(name)), _failAt(failAt) {}
    void addTrack(Track *) override {}
    bool readFrames(U32 position, U32 length, float *buffer) override
    {
        const bool ok = position + length <= _failAt;
        std::fill(buffer, buffer + size_t(length) * 2, ok ? 0.25f : 0.0f);
        return ok;
    }
    QString failure() const override { return _name + " failed"; }

private:
    QString _name;
    U32 _failAt;
};

// The offline render passes on the failure the Player's own render would have met first (the
// earliest buffer, then track order), stops where it would have stopped, and gives every
// buffer back.
TEST(PlayerTest, OfflineRenderFailsAsThePlayersOwnRenderWould)
{
    constexpr U32 NEVER = UINT32_MAX;
    const struct
    {
        U32 failAt[3];
        const char *message;
    } cases[] = {
        {{NEVER, 1000, 1000}, "b failed"},
        {{1500, 700, NEVER}, "b failed"},
        {{3000, NEVER, 2900}, "a failed"},
        {{10, 10, 10}, "a failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        TestSong t;
        const char *names[] = {"a", "b", "c"};
        Section *s = t.section("S", 0, 10000);
        for (const char *name : names) {
            t.track(name);
            addPart(s, name, "all", 0, 10000);
        }
        t.arrange({"S"});
        auto makePlayer = [&] {
            auto player = std::make_unique<Player>(&t.song, 256);
            for (int i = 0; i < 3; ++i)
                player->loaders()->adopt(names[i], new FailingLoader(names[i], c.failAt[i]));
            return player;
        };
        std::unique_ptr<Player> serial = makePlayer();
        QString expected;
        try {
            renderFrames(*serial, 0, 10000);
        } catch (const ZelkError &error) {
            expected = error.message();
        }
        EXPECT_EQ(expected, c.message);

        for (const unsigned workers : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            std::unique_ptr<Player> player = makePlayer();
            OfflineRenderer renderer(player.get(), workers);
            std::vector<std::int16_t> out(256 * 2 * 8);
            QString message;
            try {
                bool end = false;
                while (!end)
                    renderer.render(out.data(), 8, 1.0f, &end);
            } catch (const ZelkError &error) {
                message = error.message();
            }
            EXPECT_EQ(message, expected);
            EXPECT_EQ(player->position(), serial->position());
            EXPECT_EQ(player->bufferPool().current(), 0u) << "every track's buffer went back";
        }
    }
}

// The audio callback's render waits on no lock the GUI thread may hold (the Player's for an
// edit, the song's for a whole song operation): it plays silence and keeps the position, so
// that what it plays next is the mix from where it paused. A loader's failure is a status, not
// an exception, and names the first failing track.
TEST(PlayerTest, TryRenderNeitherWaitsNorThrows)
{
    constexpr U32 NEVER = UINT32_MAX;
    TestSong t;
    const char *names[] = {"a", "b", "c"};
    const U32 failAt[] = {NEVER, 600, 600};
    Section *s = t.section("S", 0, 10000);
    for (const char *name : names) {
        t.track(name);
        addPart(s, name, "all", 0, 10000);
    }
    t.arrange({"S"});
    Player player(&t.song, 256);
    for (int i = 0; i < 3; ++i)
        player.loaders()->adopt(names[i], new FailingLoader(names[i], failAt[i]));
    std::vector<std::int16_t> buffer(256 * 2);
    float left = -1.0f;

    const std::function<std::unique_lock<std::recursive_mutex>()> holders[] = {
        [&] { return player.lock(); },
        [&] { return t.song.lock(); },
    };
    for (const auto &hold : holders) {
        auto held = hold();
        std::fill(buffer.begin(), buffer.end(), std::int16_t(5));
        Player::Status status = Player::Status::Played;
        // On another thread: the locks are recursive, so this one would pass.
        std::thread audio([&] { status = player.tryRender(buffer.data(), 1.0f, &left, nullptr); });
        audio.join();
        EXPECT_EQ(status, Player::Status::Skipped);
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::int16_t v) { return v == 0; }));
        EXPECT_EQ(left, 0.0f);
        EXPECT_EQ(player.position(), 0u);
    }

    EXPECT_EQ(player.tryRender(buffer.data(), 1.0f, nullptr, nullptr), Player::Status::Played);
    EXPECT_EQ(buffer[0], std::int16_t(0.75f * 32767.0f));
    EXPECT_EQ(player.tryRender(buffer.data(), 1.0f, nullptr, nullptr), Player::Status::Played);
    EXPECT_EQ(player.failureMessage(), "");
    EXPECT_EQ(player.tryRender(buffer.data(), 1.0f, nullptr, nullptr), Player::Status::Failed);
    EXPECT_EQ(player.position(), 512u);
    EXPECT_EQ(player.failureMessage(), "b failed");
    EXPECT_THROW(player.render(buffer.data(), 1.0f, nullptr, nullptr), ZelkError);
}

// Stems encoded with Ogg Vorbis, decoded by the loaders, rendered through the whole chain,
// and compared with the same song worked out frame by frame from the decoded stems.
class PlayerSongTest : public testing::Test
{
protected:
    struct Stems
    {
        std::vector<float> lead = audiofixtures::stereoSine(90000, 330.0, 0.3f);
        std::vector<float> bass = audiofixtures::noise(90000, 2, 21, 0.2f);
        QByteArray leadOgg = audiofixtures::encode(lead);
        QByteArray bassOgg = audiofixtures::encode(bass);
        std::vector<float> leadDecoded = audiofixtures::decode(leadOgg);
        std::vector<float> bassDecoded = audiofixtures::decode(bassOgg);
    };

    static const Stems &stems()
    {
        static const Stems s;
        return s;
    }

    // Both stems in one file, as a song file holds them.
    void SetUp() override
    {
        const Stems &s = stems();
        const QString path = _dir.filePath("song.zlk");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, '\0'));
        file.write(s.leadOgg);
        file.write(s.bassOgg);
        file.close();
        addStreamTrack("lead", path, 100, s.leadOgg.size(), 0);
        addStreamTrack("bass", path, 100 + U32(s.leadOgg.size()), s.bassOgg.size(), 1);

        Section *a = addSection(_song, "A", 4410, 22050);
        Section *b = addSection(_song, "B", 30000, 22050);
        Section *c = addSection(_song, "C", 60000, 20000);
        addPart(a, "lead", "intro", -2205, 10000);
        addPart(a, "lead", "ring", 12000, 22050 + 3000);
        addPart(b, "lead", "verse", -1000, 15000);
        addPart(a, "bass", "a", 0, 22050);
        addPart(b, "bass", "b", 5000, 20000);
        addPart(c, "bass", "c", 0, 25000);
    }

    void addStreamTrack(const char *name, const QString &path, U32 offset, qint64 length, U32 order)
    {
        auto *track = new Track(name, path, "vorbis", offset, order);
        track->options()->set("file_length", QString::number(length));
        _song.tracks()->add(track);
    }

    Mix *arrange(std::initializer_list<const char *> arrangement)
    {
        Mix *m = addMix(_song, "mix", true, arrangement);
        _song.complete();
        _song.setActiveMix("mix");
        for (MixSection *entry : m->mixSections()->items())
            for (ZelkMap<MixPart> *states : entry->parts()->items())
                for (MixPart *state : states->items())
                    state->setOn(true);
        return m;
    }

    QTemporaryDir _dir;
    Song _song{"song", "", "uuid", "", "", 0.1f};
};

TEST_F(PlayerSongTest, RendersTheSongAsWorkedOutFromTheStems)
{
    Mix *m = arrange({"A", "B", "C"});
    m->mixSections()->at(1)->parts()->find("bass")->find("b")->setOn(false);
    auto *levels = new Levels;
    levels->add(1000, 0.2f);
    levels->add(30000, 1.0f);
    volumeOf(m, "bass")->setLevels(levels);

    // Lead-in 2205 (the pick-up); A, B, C start at 2205, 24255 and 46305; C's last bass part
    // rings 5000 frames past its end.
    const U32 SA = 2205, SB = SA + 22050, SC = SB + 22050, END = SC + 20000 + 5000;
    ASSERT_EQ(END, _song.length());
    const Stems &s = stems();
    auto at = [](const std::vector<float> &frames, qint64 frame, int channel) -> double {
        return frame >= 0 && size_t(frame) * 2 < frames.size() ? frames[size_t(frame) * 2 + channel] : 0.0;
    };
    auto lead = [&](U32 t, int ch) -> double {
        const double fromA = at(s.leadDecoded, 4410 + qint64(t) - SA, ch);
        const double fromB = at(s.leadDecoded, 30000 + qint64(t) - SB, ch);
        if (t < SA + 10000)
            return fromA;
        if (t < SA + 12000)
            return 0;
        // The ringing part overlaps B's first part over [SB - 1000, SB + 3000): a 400-frame
        // crossfade centred on the boundary.
        if (t < SB - 200)
            return fromA;
        if (t < SB + 200) {
            const double w = 1.0 - double(t - (SB - 200)) / 400;
            return (1 - w) * fromB + w * fromA;
        }
        return t < SB + 15000 ? fromB : 0;
    };
    auto bass = [&](U32 t, int ch) -> double {
        if (t >= SA && t < SB)
            return at(s.bassDecoded, 4410 + qint64(t) - SA, ch);
        if (t >= SC && t < SC + 25000)
            return at(s.bassDecoded, 60000 + qint64(t) - SC, ch);
        return 0; // B's bass part is switched off
    };
    auto bassGain = [](U32 t) {
        const double x = t < 1000 ? 0.2 : t < 30000 ? 0.2 + 0.8 * (t - 1000) / 29000.0 : 1.0;
        return x * 0.9 + 0.1;
    };
    auto expected = [&](U32 t, int ch) {
        return std::trunc(32767.0 * (lead(t, ch) * (0.8 * 0.9 + 0.1) + bass(t, ch) * bassGain(t)));
    };

    Player player(&_song, 4096);
    player.init(nullptr);
    const std::vector<std::int16_t> out = renderFrames(player, 0, END + 1000);
    expectChannel(
        out, 0, [&](U32 t) { return expected(t, 0); }, 1, "left");
    expectChannel(
        out, 1, [&](U32 t) { return expected(t, 1); }, 1, "right");
}

// Where a part rings into the next section and that section follows in the recording, both
// parts play the same frames of the stem: with both on the stem plays straight through the
// crossfade; with one of them off it fades out or in.
TEST_F(PlayerSongTest, CrossfadeBetweenSectionsThatFollowInTheRecording)
{
    // D starts where A ends in the recording; A's "ring" part plays 3000 frames into D, whose
    // part picks up 1000 frames before it.
    Section *d = addSection(_song, "D", 4410 + 22050, 22050);
    addPart(d, "lead", "d", -1000, 15000);
    const U32 SA = 2205, SD = SA + 22050;
    const Stems &s = stems();
    auto stem = [&](U32 t, int ch) -> double { return s.leadDecoded[size_t(4410 + t - SA) * 2 + ch]; };

    for (const auto &[ringOn, dOn] :
         {std::pair(true, true), std::pair(true, false), std::pair(false, true)}) {
        SCOPED_TRACE(std::string("ring ") + (ringOn ? "on" : "off") + ", d " + (dOn ? "on" : "off"));
        _song.mixes()->remove("mix");
        Mix *m = arrange({"A", "D"});
        m->mixSections()->at(0)->parts()->find("bass")->find("a")->setOn(false);
        m->mixSections()->at(0)->parts()->find("lead")->find("ring")->setOn(ringOn);
        m->mixSections()->at(1)->parts()->find("lead")->find("d")->setOn(dOn);

        auto lead = [&](U32 t, int ch) -> double {
            if (t < SA + 10000)
                return stem(t, ch); // the intro
            if (t < SA + 12000)
                return 0;
            const double w = t < SD - 200 ? 1.0 : t < SD + 200 ? 1.0 - double(t - (SD - 200)) / 400 : 0.0;
            const double ring = ringOn && t < SD + 3000 ? w : 0.0;
            const double fromD = dOn && t >= SD - 1000 && t < SD + 15000 ? 1.0 - w : 0.0;
            return (ring + fromD) * stem(t, ch);
        };
        Player player(&_song, 4096);
        player.init(nullptr);
        const std::vector<std::int16_t> out = renderFrames(player, 0, _song.length());
        for (const int ch : {0, 1}) {
            expectChannel(
                out, ch, [&](U32 t) { return std::trunc(32767.0 * lead(t, ch) * (0.8 * 0.9 + 0.1)); }, 1,
                ch == 0 ? "left" : "right");
        }
    }
}

// Leaving out the seek when the decoder already stands at the frame wanted must not change
// a single sample, across section jumps, crossfades and repositioning.
TEST_F(PlayerSongTest, OutputIsTheSameWithAndWithoutTheSeekShortcut)
{
    arrange({"A", "C", "B", "A", "B", "C"});
    std::vector<std::int16_t> outputs[2];
    for (const bool skip : {true, false}) {
        VorbisLoader::setSkipRedundantSeeks(skip);
        Player player(&_song, 4096);
        player.init(nullptr);
        std::vector<std::int16_t> &out = outputs[skip];
        std::vector<std::int16_t> all = renderFrames(player, 0, _song.length());
        out.insert(out.end(), all.begin(), all.end());
        for (const U32 from : {50000u, 12345u, 24000u, 0u}) {
            std::vector<std::int16_t> part = renderFrames(player, from, 20000);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    VorbisLoader::setSkipRedundantSeeks(true);
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    EXPECT_TRUE(outputs[0] == outputs[1]);
    EXPECT_NE(std::vector<std::int16_t>(outputs[0].size(), 0), outputs[0]);
}

// The offline render gives the Player's own render's samples, with any number of workers and
// however many buffers it is asked for at a time.
TEST_F(PlayerSongTest, OfflineRenderIsTheSameWithAnyNumberOfWorkers)
{
    Mix *m = arrange({"A", "C", "B", "A", "B", "C"});
    m->mixSections()->at(3)->parts()->find("bass")->find("a")->setOn(false);
    auto *levels = new Levels;
    levels->add(1000, 0.2f);
    levels->add(60000, 1.0f);
    volumeOf(m, "lead")->setLevels(levels);
    const U32 length = _song.length();
    const U32 buffers = (length + 4095) / 4096;

    Player serial(&_song, 4096);
    serial.init(nullptr);
    const std::vector<std::int16_t> expected = renderFrames(serial, 0, buffers * 4096);

    for (const unsigned workers : {1u, 2u, 8u}) {
        for (const U32 block : {1u, 5u, 16u}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << block << " buffers at a time");
            Player player(&_song, 4096);
            player.init(nullptr);
            OfflineRenderer renderer(&player, workers);
            EXPECT_EQ(renderer.workers(), std::min(workers, 2u));
            std::vector<std::int16_t> out;
            std::vector<std::int16_t> chunk(size_t(block) * 4096 * 2);
            bool end = false;
            while (!end) {
                const U32 n = renderer.render(chunk.data(), block, 1.0f, &end);
                ASSERT_GT(n, 0u);
                out.insert(out.end(), chunk.begin(), chunk.begin() + std::ptrdiff_t(n) * 4096 * 2);
            }
            EXPECT_TRUE(out == expected);
            EXPECT_EQ(player.position(), buffers * 4096);
        }
    }
}

// Blocks are handed on in order while the workers render ahead; a sink that stops the render
// leaves the Player where the blocks handed on end, and a later render goes on from there
// with the same samples, although the tracks were rendered further ahead meanwhile.
TEST_F(PlayerSongTest, OfflineRenderHandsOnBlocksInOrderAndStopsWhenAsked)
{
    Mix *m = arrange({"A", "C", "B", "A", "B", "C"});
    auto *levels = new Levels;
    levels->add(1000, 0.2f);
    levels->add(60000, 1.0f);
    volumeOf(m, "lead")->setLevels(levels);
    const U32 buffers = (_song.length() + 4095) / 4096;
    ASSERT_GT(buffers, 3 * OfflineRenderer::JOB_FRAMES / 4096) << "the song spans several jobs";
    Player serial(&_song, 4096);
    serial.init(nullptr);
    const std::vector<std::int16_t> expected = renderFrames(serial, 0, buffers * 4096);

    for (const unsigned workers : {1u, 2u}) {
        for (const U32 block : {1u, 3u, 7u}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, blocks of " << block);
            Player player(&_song, 4096);
            player.init(nullptr);
            OfflineRenderer renderer(&player, workers);
            std::vector<std::int16_t> out;
            std::vector<U32> sizes;
            bool ended = false;
            auto collect = [&](std::int16_t *samples, U32 n, bool end) {
                EXPECT_FALSE(ended) << "nothing after the end";
                out.insert(out.end(), samples, samples + size_t(n) * 4096 * 2);
                sizes.push_back(n);
                ended = end;
                return true;
            };
            // Stopped after two blocks, then on to the end.
            U32 handedOn = 0;
            const U32 first = renderer.renderBlocks(block, 1.0f, [&](std::int16_t *samples, U32 n, bool end) {
                collect(samples, n, end);
                return ++handedOn < 2;
            });
            EXPECT_EQ(first, 2 * block);
            EXPECT_EQ(player.position(), 2 * block * 4096);
            EXPECT_EQ(player.bufferPool().current(), 0u) << "the buffers rendered ahead went back";
            EXPECT_EQ(renderer.renderBlocks(block, 1.0f, collect), buffers - 2 * block);
            EXPECT_TRUE(ended);
            EXPECT_TRUE(out == expected);
            for (size_t i = 0; i + 1 < sizes.size(); ++i)
                EXPECT_EQ(sizes[i], block) << "block " << i;
            EXPECT_EQ(player.position(), buffers * 4096);
        }
    }
}

TEST_F(PlayerSongTest, RenderingAllocatesNothingOnceWarm)
{
    if (!ZELK_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted in builds without sanitizers";
    Mix *m = arrange({"A", "B", "C", "A"});
    auto *levels = new Levels;
    levels->add(1000, 0.2f);
    levels->add(30000, 1.0f);
    volumeOf(m, "bass")->setLevels(levels);
    Player player(&_song, 4096);
    player.init(nullptr);
    std::vector<std::int16_t> out(4096 * 2);
    float left, right;
    for (int i = 0; i < 3; ++i)
        player.render(out.data(), 1.0f, &left, &right);
    player.setPosition(0);
    allocationCount = 0;
    freeCount = 0;
    countAllocations = true;
    for (U32 i = 0; i < 25; ++i)
        player.render(out.data(), 0.7f, &left, &right);
    countAllocations = false;
    EXPECT_EQ(0, allocationCount);
    EXPECT_EQ(0, freeCount);

    // Listening changes: a loop wrapping, a track ramping out and in, a flip to another mix
    // and back (the GUI thread's calls outside the count).
    Mix *other = addMix(_song, "other", false, {"C", "A"});
    _song.complete();
    player.setAlternateMix(other);
    ASSERT_TRUE(player.setLoop(1, 2));
    player.setPosition(0);
    allocationCount = 0;
    freeCount = 0;
    countAllocations = true;
    for (U32 i = 0; i < 40; ++i) {
        player.setTrackAudible(i % 2, i % 8 < 4);
        player.setPlayingAlternate(i % 10 >= 7);
        player.render(out.data(), 0.7f, &left, &right);
    }
    countAllocations = false;
    EXPECT_EQ(0, allocationCount);
    EXPECT_EQ(0, freeCount);
    EXPECT_EQ(player.bufferPool().current(), 0u) << "every track's buffer went back to the pool";
    EXPECT_GT(player.bufferPool().total(), 0u) << "the render's buffers come from the Player's own pool";
}

// With the song's own decoders, a looped run plays the arrangement with the run repeated,
// and the buffers at a wrap (with the one before it, where a pick-up may start) seek in no
// stream: each loader was primed at the run's start. One section with a pick-up into itself,
// one ringing into itself (a crossfade at the wrap), and two where the last rings out until
// the first's part starts.
TEST_F(PlayerSongTest, ALoopWrapsWithoutASeekAndPlaysTheRunRepeated)
{
    const std::vector<const char *> arrangement = {"A", "B", "C"};
    const std::pair<U32, U32> runs[] = {{1, 1}, {2, 2}, {1, 2}};
    for (const U32 n : {4096u, 1024u}) {
        for (const auto &[first, last] : runs) {
            SCOPED_TRACE(testing::Message() << "loop " << first << "-" << last << ", buffer size " << n);
            // The arrangement with the run played more often than the looped render reaches.
            Mix *repeated = addMix(_song, "repeated", false, {});
            for (U32 i = 0; i < arrangement.size(); ++i) {
                for (int copy = 0; copy < (i == last ? 7 : 0); ++copy)
                    for (U32 j = first; j <= last; ++j)
                        repeated->mixSections()->append(new MixSection(arrangement[j]));
                if (i < first || i > last)
                    repeated->mixSections()->append(new MixSection(arrangement[i]));
            }
            arrange({"A", "B", "C"});
            for (MixSection *entry : repeated->mixSections()->items())
                for (ZelkMap<MixPart> *states : entry->parts()->items())
                    for (MixPart *state : states->items())
                        state->setOn(true);

            Player looping(&_song, n);
            looping.init(nullptr);
            ASSERT_TRUE(looping.setLoop(first, last));
            U32 runStart = U32(_song.leadIn());
            U32 run = 0;
            for (U32 i = 0; i <= last; ++i)
                (i < first ? runStart : run) += _song.sections()->find(arrangement[i])->length();
            auto seeks = [&looping] {
                U32 total = 0;
                for (const char *track : {"lead", "bass"})
                    total += dynamic_cast<VorbisLoader *>(looping.loaders()->loaderFor(track))->readSeeks();
                return total;
            };
            std::vector<std::int16_t> looped;
            std::vector<std::int16_t> buffer(size_t(n) * 2);
            const U32 frames = runStart + 5 * run;
            U32 wraps = 0;
            U32 previous = 0;
            while (looped.size() < size_t(frames) * 2) {
                const U32 from = looping.position();
                const U32 before = seeks();
                looping.render(buffer.data(), 1.0f, nullptr, nullptr);
                const U32 made = seeks() - before;
                if (looping.position() < from) {
                    ++wraps;
                    EXPECT_EQ(0u, made + previous) << "wrap " << wraps;
                }
                previous = made;
                looped.insert(looped.end(), buffer.begin(), buffer.end());
            }
            looped.resize(size_t(frames) * 2);
            EXPECT_GE(wraps, 4u);

            _song.setActiveMix("repeated");
            Player plain(&_song, n);
            plain.init(nullptr);
            const std::vector<std::int16_t> expected = renderFrames(plain, 0, frames);
            const auto [a, b] = std::mismatch(looped.begin(), looped.end(), expected.begin());
            EXPECT_TRUE(a == looped.end()) << "first difference at frame " << (a - looped.begin()) / 2;
            _song.setActiveMix("mix");
            _song.mixes()->remove("mix");
            _song.mixes()->remove("repeated");
        }
    }
}

TEST_F(PlayerSongTest, LoaderFailuresLeaveThePlayerUnusedAndPassOut)
{
    auto *track = new Track("broken", _dir.filePath("song.zlk"), "vorbis", 0, 2);
    track->options()->set("file_length", "2000000000");
    _song.tracks()->add(track);
    arrange({"A"});
    Player player(&_song, 4096);
    try {
        player.init(nullptr);
        ADD_FAILURE() << "init succeeded";
    } catch (const ZelkError &error) {
        EXPECT_TRUE(error.message().startsWith("Unable to load ogg data from file: "))
            << error.message().toStdString();
    }
}

// One thread renders without pause while another switches parts, replaces volume lines,
// moves the position and, under the Player's lock, changes the arrangement.
TEST_F(PlayerSongTest, RendersWhileTheSongIsEdited)
{
    arrange({"A", "B", "C"});
    Player player(&_song, 4096);
    player.init(nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> renders{0};
    std::thread audio([&] {
        std::vector<std::int16_t> out(4096 * 2);
        float left, right;
        while (!done.load()) {
            if (player.render(out.data(), 0.8f, &left, &right))
                player.setPosition(0);
            renders.fetch_add(1);
            // A device asks again only once a buffer has played; rendering back to back, this
            // thread would take the (unfair) lock again at once and keep the editor waiting.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; (i < 300 || renders.load() < 50) && i < 100000; ++i) {
        _song.setPartOn("lead", 0, "ring", i % 2 == 0);
        _song.setPartOn("bass", 0, "a", i % 3 == 0);
        auto *levels = new Levels;
        levels->add(U32(i * 100), float(i % 10) / 10);
        levels->add(U32(i * 100 + 5000), 1.0f);
        volumeOf(_song.activeMix(), i % 2 ? "lead" : "bass")->setLevels(levels);
        if (i % 25 == 0)
            player.setPosition(U32(i * 97) % _song.length());
        if (i % 40 == 10) {
            auto guard = player.lock();
            _song.insertSection("C", 1);
        } else if (i % 40 == 30) {
            auto guard = player.lock();
            _song.removeSection(1);
        }
    }
    done = true;
    audio.join();
    EXPECT_GE(renders.load(), 50);
}

// ---- Listening state: loops, audible tracks, a second mix

// Sections with pick-ups and ring-outs on two tracks, each source frame traceable; a mix is
// made from any arrangement, every part on.
struct ListeningSong
{
    explicit ListeningSong(float floor = 1.0f) : t(floor)
    {
        t.track("x");
        t.track("y");
        Section *a = t.section("A", 10000, 3000);
        addPart(a, "x", "a", -500, 2000);
        addPart(a, "x", "ring", 2200, 3900);
        addPart(a, "y", "pad", 0, 3000);
        Section *b = t.section("B", 20000, 2500);
        addPart(b, "x", "pickup", -700, 2500);
        addPart(b, "y", "b", 100, 2400);
        Section *c = t.section("C", 30000, 1800);
        addPart(c, "x", "c", 0, 1800);
        addPart(c, "y", "long", -300, 2600);
        Section *d = t.section("D", 40000, 3300);
        addPart(d, "x", "d", -1000, 3300);
        addPart(d, "y", "d", 0, 1200);
    }

    // Makes (or remakes) the mix name with this arrangement, every part on.
    Mix *mix(const QString &name, const std::vector<QString> &arrangement)
    {
        t.song.mixes()->remove(name);
        auto *m = new Mix(name, "tester", true, nullptr);
        for (const QString &section : arrangement)
            m->mixSections()->append(new MixSection(section));
        t.song.mixes()->add(m);
        t.song.complete();
        for (MixSection *entry : m->mixSections()->items())
            for (ZelkMap<MixPart> *states : entry->parts()->items())
                for (MixPart *state : states->items())
                    state->setOn(true);
        return m;
    }

    std::unique_ptr<Player> player(U32 bufferSize)
    {
        auto p = std::make_unique<Player>(&t.song, bufferSize);
        p->loaders()->adopt("x", new SignalLoader([](U32 f, int ch) {
                                return 0.2f + float(f % 1009) * 1e-4f * float(ch + 1);
                            }));
        p->loaders()->adopt("y", new SignalLoader([](U32 f, int ch) {
                                return -0.1f - float(f % 991) * 1e-4f * float(ch + 1);
                            }));
        return p;
    }

    TestSong t;
};

// Looping a run plays what the arrangement with that run repeated plays, sample for sample:
// the pick-ups into the run's first section and the ring-outs of its last one play at every
// wrap as they would between two copies. Runs shorter and longer than a buffer, at the start,
// the end and in the middle; the position stays inside the run.
TEST(PlayerListeningTest, ALoopedRunPlaysTheArrangementWithTheRunRepeated)
{
    const std::vector<QString> arrangement = {"A", "B", "C", "D", "B"};
    struct Case
    {
        U32 first;
        U32 last;
        const char *what;
    };
    const Case cases[] = {
        {1, 2, "two sections in the middle"},      {0, 0, "the first section, lead-in before it"},
        {4, 4, "the last section, tail after it"}, {2, 2, "a section shorter than a buffer"},
        {0, 4, "the whole arrangement"},           {3, 4, "a pick-up section ringing into itself"},
    };
    for (const U32 n : {4096u, 333u}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", buffer size " << n);
            ListeningSong s;
            std::vector<QString> repeated(arrangement.begin(), arrangement.begin() + c.last + 1);
            for (int copy = 0; copy < 6; ++copy)
                repeated.insert(repeated.end(), arrangement.begin() + c.first,
                                arrangement.begin() + c.last + 1);
            repeated.insert(repeated.end(), arrangement.begin() + c.last + 1, arrangement.end());
            s.mix("repeated", repeated);
            s.mix("mix", arrangement);

            s.t.song.setActiveMix("mix");
            U32 runStart = U32(s.t.song.leadIn());
            U32 run = 0;
            for (U32 i = 0; i <= c.last; ++i)
                (i < c.first ? runStart : run) += s.t.song.sections()->find(arrangement[i])->length();
            const U32 runEnd = runStart + run;
            const U32 frames = runStart + 5 * run;

            std::unique_ptr<Player> looping = s.player(n);
            ASSERT_TRUE(looping->setLoop(c.first, c.last));
            const std::vector<std::int16_t> looped = renderFrames(*looping, 0, frames);
            EXPECT_GE(looping->position(), runStart);
            EXPECT_LT(looping->position(), runEnd);

            s.t.song.setActiveMix("repeated");
            std::unique_ptr<Player> plain = s.player(n);
            const std::vector<std::int16_t> expected = renderFrames(*plain, 0, frames);
            ASSERT_EQ(looped.size(), expected.size());
            const auto [a, b] = std::mismatch(looped.begin(), looped.end(), expected.begin());
            EXPECT_TRUE(a == looped.end()) << "first difference at frame " << (a - looped.begin()) / 2
                                           << " (run " << runStart << " to " << runEnd << ")";
        }
    }
}

// Every pass of a loop sounds as its run does in the song, volume lines included: each pass
// after the first equals the one before, wraps included, and away from the wraps (where the
// run's end rings into its start) each pass equals the run's frames of the plain mix. The
// lines move after the run, inside it, or both.
TEST(PlayerListeningTest, EveryPassOfALoopPlaysTheRunsOwnVolumeLines)
{
    const std::vector<QString> arrangement = {"A", "B", "C", "D"};
    using Points = std::vector<std::pair<U32, float>>;
    struct Case
    {
        U32 first;
        U32 last;
        // The x and y lines, given the run's start and end.
        std::function<Points(U32, U32)> x;
        std::function<Points(U32, U32)> y;
        const char *what;
    };
    const Case cases[] = {
        {1, 1,
         [](U32, U32 e) {
             return Points{{0, 0.5f}, {e + 300, 0.5f}, {e + 1300, 1.0f}};
         },
         [](U32, U32 e) {
             return Points{{e + 100, 0.9f}, {e + 900, 0.1f}};
         },
         "the lines move after the run"},
        {1, 2,
         [](U32 s, U32 e) {
             return Points{{s + 400, 0.3f}, {s + 2000, 1.0f}, {e - 300, 0.2f}};
         },
         [](U32 s, U32) {
             return Points{{0, 0.4f}, {s + 1000, 0.4f}, {s + 1100, 0.7f}};
         },
         "the lines move inside the run"},
        {1, 1,
         [](U32 s, U32 e) {
             return Points{{s + 1200, 1.0f}, {s + 1400, 0.1f}, {e + 200, 0.9f}};
         },
         [](U32 s, U32 e) {
             return Points{{s - 300, 0.2f}, {e + 50, 0.6f}};
         },
         "inside the run and after it"},
    };
    // Pick-ups reach up to 1,000 frames before a section, ring-outs 900 after one.
    constexpr U32 MARGIN = 1100;
    for (const U32 n : {4096u, 333u}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", buffer size " << n);
            ListeningSong s(0.0f);
            s.mix("mix", arrangement);
            s.t.song.setActiveMix("mix");
            U32 runStart = U32(s.t.song.leadIn());
            U32 run = 0;
            for (U32 i = 0; i <= c.last; ++i)
                (i < c.first ? runStart : run) += s.t.song.sections()->find(arrangement[i])->length();
            const U32 runEnd = runStart + run;
            for (const auto &[track, line] : {std::pair{"x", c.x}, std::pair{"y", c.y}}) {
                auto *levels = new Levels;
                for (const auto &[position, value] : line(runStart, runEnd))
                    levels->add(position, value);
                volumeOf(s.t.song.activeMix(), track)->setLevels(levels);
            }
            std::unique_ptr<Player> plain = s.player(n);
            const std::vector<std::int16_t> song = renderFrames(*plain, 0, s.t.song.length());
            std::unique_ptr<Player> looping = s.player(n);
            ASSERT_TRUE(looping->setLoop(c.first, c.last));
            const std::vector<std::int16_t> out = renderFrames(*looping, 0, runStart + 5 * run);

            const auto at = [](const std::vector<std::int16_t> &v, U32 frame) {
                return v.begin() + std::ptrdiff_t(frame) * 2;
            };
            for (U32 pass = 0; pass < 5; ++pass) {
                const U32 start = runStart + pass * run;
                const auto [a, b] = std::mismatch(at(out, start + MARGIN), at(out, start + run - MARGIN),
                                                  at(song, runStart + MARGIN));
                EXPECT_TRUE(a == at(out, start + run - MARGIN))
                    << "pass " << pass << " differs from the song at frame " << (a - at(out, start)) / 2
                    << " of the run";
                if (pass >= 2) {
                    const auto [d, e] =
                        std::mismatch(at(out, start), at(out, start + run), at(out, start - run));
                    EXPECT_TRUE(d == at(out, start + run))
                        << "pass " << pass << " differs from the one before at frame "
                        << (d - at(out, start)) / 2;
                }
            }
        }
    }
}

// The loop moves and ends while playing: from where playback stands it goes on through the
// arrangement as it is; a run out of range is refused.
TEST(PlayerListeningTest, TheLoopEndsAndMovesWhilePlaying)
{
    ListeningSong s;
    s.mix("mix", {"A", "B", "C", "D"});
    s.t.song.setActiveMix("mix");
    std::unique_ptr<Player> plain = s.player(512);
    const U32 length = s.t.song.length();
    const std::vector<std::int16_t> whole = renderFrames(*plain, 0, length);

    std::unique_ptr<Player> player = s.player(512);
    EXPECT_FALSE(player->setLoop(2, 4));
    EXPECT_FALSE(player->setLoop(2, 1));
    EXPECT_FALSE(player->hasLoop());
    ASSERT_TRUE(player->setLoop(1, 1));
    renderFrames(*player, 0, 20000);
    std::vector<std::int16_t> buffer(512 * 2);
    // Ended: on from the position through the rest of the arrangement.
    player->clearLoop();
    const U32 at = player->position();
    std::vector<std::int16_t> rest;
    while (!player->render(buffer.data(), 1.0f, nullptr, nullptr))
        rest.insert(rest.end(), buffer.begin(), buffer.end());
    rest.insert(rest.end(), buffer.begin(), buffer.end());
    rest.resize(size_t(length - at) * 2);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), whole.begin() + 2 * std::ptrdiff_t(at)));

    // Moved to a later run: playback goes on to it and stays there.
    ASSERT_TRUE(player->setLoop(1, 1));
    renderFrames(*player, 0, 8000);
    ASSERT_TRUE(player->setLoop(3, 3));
    U32 start = 0;
    U32 end = 0;
    s.t.song.sectionRange(3, &start, &end);
    for (int i = 0; i < 60; ++i)
        EXPECT_FALSE(player->render(buffer.data(), 1.0f, nullptr, nullptr));
    EXPECT_GE(player->position(), start);
    EXPECT_LT(player->position(), end);
}

// A track made inaudible fades out over the ramp and then equals the mix with its parts off;
// solo is the caller's choice of inaudible tracks. From a position set with the track
// inaudible there is no ramp at all.
TEST(PlayerListeningTest, AnInaudibleTrackRampsOutAndThenIsTheMixWithoutIt)
{
    ListeningSong s;
    s.mix("mix", {"A", "B", "C", "D"});
    s.t.song.setActiveMix("mix");
    const U32 length = s.t.song.length();
    std::unique_ptr<Player> withoutX = s.player(1024);
    for (U32 entry = 0; entry < 4; ++entry) {
        for (MixPart *state : s.t.song.activeMix()->mixSections()->at(entry)->parts()->find("x")->items())
            state->setOn(false);
    }
    const std::vector<std::int16_t> expected = renderFrames(*withoutX, 0, length);
    s.mix("mix", {"A", "B", "C", "D"});
    s.t.song.setActiveMix("mix");
    std::unique_ptr<Player> full = s.player(1024);
    const std::vector<std::int16_t> all = renderFrames(*full, 0, length);

    std::unique_ptr<Player> player = s.player(1024);
    player->setTrackAudible(0, false);
    EXPECT_FALSE(player->isTrackAudible(0));
    EXPECT_TRUE(player->isTrackAudible(1));
    EXPECT_TRUE(player->isTrackAudible(7)) << "beyond the song's tracks";
    EXPECT_TRUE(renderFrames(*player, 0, length) == expected) << "set before the position: no ramp";

    // Made inaudible while playing, at frame 4096: the buffer before is the full mix, from
    // the ramp's end on the mix without x, and within the ramp no step is larger than x's
    // level over the ramp allows.
    player->setTrackAudible(0, true);
    std::vector<std::int16_t> out = renderFrames(*player, 0, 4096);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin()));
    player->setTrackAudible(0, false);
    std::vector<std::int16_t> buffer(1024 * 2);
    while (out.size() < size_t(length) * 2) {
        player->render(buffer.data(), 1.0f, nullptr, nullptr);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    out.resize(size_t(length) * 2);
    const size_t after = size_t(4096 + Player::RAMP_FRAMES) * 2;
    EXPECT_TRUE(
        std::equal(out.begin() + std::ptrdiff_t(after), out.end(), expected.begin() + std::ptrdiff_t(after)));
    // x is at most about 0.33 full scale: over 256 frames a step of at most 43 levels, plus
    // y's own change from frame to frame.
    int largest = 0;
    for (size_t f = 4096; f < 4096 + Player::RAMP_FRAMES; ++f) {
        const int xStep = (out[2 * f] - expected[2 * f]) - (out[2 * f - 2] - expected[2 * f - 2]);
        largest = std::max(largest, std::abs(xStep));
    }
    EXPECT_LE(largest, 45);
    EXPECT_GT(largest, 0);
}

// The loop holds whichever mix is heard: flipped inside the loop, the other mix plays on from
// the same frame and wraps within its entries that cover the run's frames; flipped back, the
// active mix's run loops again.
TEST(PlayerListeningTest, FlippingInsideALoopKeepsLooping)
{
    ListeningSong s;
    Mix *other = s.mix("other", {"B", "D", "A", "C", "C"});
    s.mix("mix", {"A", "B", "C", "D"});
    s.t.song.setActiveMix("mix");
    // The run (B) and, in the other mix, the entry that covers its frames (D).
    U32 runStart = 0;
    U32 runEnd = 0;
    s.t.song.sectionRange(1, &runStart, &runEnd);
    const U32 otherStart = U32(s.t.song.mixLeadIn(other)) + 2500;
    const U32 otherEnd = otherStart + 3300;
    ASSERT_LE(otherStart, runStart);
    ASSERT_GE(otherEnd, runEnd);
    for (const U32 n : {1024u, 333u}) {
        SCOPED_TRACE(testing::Message() << "buffer size " << n);
        std::unique_ptr<Player> player = s.player(n);
        player->setAlternateMix(other);
        ASSERT_TRUE(player->setLoop(1, 1));
        std::vector<std::int16_t> buffer(size_t(n) * 2);
        renderFrames(*player, runStart, 2 * (runEnd - runStart));
        player->setPlayingAlternate(true);
        for (U32 played = 0; played < 3 * (otherEnd - otherStart); played += n) {
            player->render(buffer.data(), 1.0f, nullptr, nullptr);
            EXPECT_GE(player->position(), otherStart);
            EXPECT_LT(player->position(), otherEnd);
        }
        player->setPlayingAlternate(false);
        // Before the active mix's run it plays into it; from there on it stays.
        for (U32 played = 0; played < runStart - otherStart; played += n)
            player->render(buffer.data(), 1.0f, nullptr, nullptr);
        for (U32 played = 0; played < 3 * (runEnd - runStart); played += n) {
            player->render(buffer.data(), 1.0f, nullptr, nullptr);
            EXPECT_GE(player->position(), runStart);
            EXPECT_LT(player->position(), runEnd);
        }
    }
}

// Flipping to the other mix while playing crossfades from the buffer boundary on, over
// RAMP_FRAMES (across buffers when they are shorter): before it the output is the active mix,
// after the fade the other mix from the same position, sample for sample, and back. Within a
// fade no step is larger than the two mixes' own steps and their distance over the ramp allow;
// a cut would step by the whole distance.
TEST(PlayerListeningTest, FlippingToTheOtherMixCrossfadesAtTheSamePosition)
{
    ListeningSong s;
    Mix *other = s.mix("other", {"B", "D", "A", "C", "C"});
    other->mixSections()->at(1)->parts()->find("y")->find("d")->setOn(false);
    s.mix("mix", {"A", "B", "C", "D"});
    s.t.song.setActiveMix("mix");
    const U32 frames = 6 * 1024 * 4;
    const U32 flip = 5 * 1024;
    const U32 back = 12 * 1024;
    for (const U32 n : {1024u, 64u}) {
        SCOPED_TRACE(testing::Message() << "buffer size " << n);
        std::unique_ptr<Player> a = s.player(n);
        const std::vector<std::int16_t> mixA = renderFrames(*a, 0, frames);
        s.t.song.setActiveMix("other");
        std::unique_ptr<Player> b = s.player(n);
        const std::vector<std::int16_t> mixB = renderFrames(*b, 0, frames);
        s.t.song.setActiveMix("mix");
        for (const U32 at : {flip, back})
            ASSERT_GT(std::abs(mixB[2 * at] - mixA[2 * at]), 3000) << "the mixes differ strongly at " << at;

        std::unique_ptr<Player> player = s.player(n);
        player->setAlternateMix(other);
        std::vector<std::int16_t> out = renderFrames(*player, 0, flip);
        player->setPlayingAlternate(true);
        std::vector<std::int16_t> buffer(size_t(n) * 2);
        while (out.size() < size_t(back) * 2) {
            player->render(buffer.data(), 1.0f, nullptr, nullptr);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
        player->setPlayingAlternate(false);
        while (out.size() < size_t(frames) * 2) {
            player->render(buffer.data(), 1.0f, nullptr, nullptr);
            out.insert(out.end(), buffer.begin(), buffer.end());
        }
        const auto from = [](U32 frame) { return std::ptrdiff_t(frame) * 2; };
        const U32 ramp = Player::RAMP_FRAMES;
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + from(flip), mixA.begin()));
        EXPECT_TRUE(std::equal(out.begin() + from(flip + ramp), out.begin() + from(back),
                               mixB.begin() + from(flip + ramp)));
        EXPECT_TRUE(std::equal(out.begin() + from(back + ramp), out.begin() + from(frames),
                               mixA.begin() + from(back + ramp)));
        for (const auto &[at, before, after] :
             {std::tuple{flip, &mixA, &mixB}, std::tuple{back, &mixB, &mixA}}) {
            for (U32 f = at; f < at + ramp + 1; ++f) {
                for (U32 ch = 0; ch < 2; ++ch) {
                    const auto step = [&](const std::vector<std::int16_t> &v) {
                        return std::abs(v[2 * f + ch] - v[2 * (f - 1) + ch]);
                    };
                    const int distance =
                        std::max(std::abs((*after)[2 * f + ch] - (*before)[2 * f + ch]),
                                 std::abs((*after)[2 * f - 2 + ch] - (*before)[2 * f - 2 + ch]));
                    EXPECT_LE(step(out), std::max(step(*before), step(*after)) + distance / int(ramp) + 2)
                        << "frame " << f << " channel " << ch;
                }
            }
        }
        // Set aside, the other mix is never rendered.
        player->setAlternateMix(nullptr);
        player->setPlayingAlternate(true);
        EXPECT_TRUE(renderFrames(*player, 0, 2048) ==
                    std::vector<std::int16_t>(mixA.begin(), mixA.begin() + 4096));
        player->setPlayingAlternate(false);
    }
}

} // namespace
