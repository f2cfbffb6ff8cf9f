#include "audio/loadermanager.h"
#include "audio/vorbisloader.h"
#include "base/loadercallback.h"
#include "base/logger.h"
#include "base/virtualfile.h"
#include "model/song.h"
#include "support/audiofixtures.h"
#include "support/songfixtures.h"
#include "support/stderrcapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace {

using audiofixtures::RATE;

// Streams shared by the tests of this file (encoding is the slow part).
struct Streams
{
    std::vector<float> signal = audiofixtures::stereoSine(30000, 330.0, 0.4f);
    QByteArray stereo = audiofixtures::encode(signal);
    QByteArray other = audiofixtures::encode(audiofixtures::noise(20000, 2, 3));
    QByteArray mono = audiofixtures::encode(audiofixtures::noise(12000, 1, 5), 1);
    QByteArray slow = audiofixtures::encode(audiofixtures::noise(5000, 2, 9), 2, 22050);
    std::vector<float> stereoDecoded = audiofixtures::decode(stereo);
};

const Streams &streams()
{
    static const Streams s;
    return s;
}

// A song track over a region of a file; length < 0 leaves "file_length" out.
Track *addTrack(Song &song, const QString &name, const QString &file, U32 offset, qint64 length,
                const QString &type = "vorbis")
{
    auto *track = new Track(name, file, type, offset, song.tracks()->size());
    if (length >= 0)
        track->options()->set("file_length", QString::number(length));
    song.tracks()->add(track);
    return track;
}

class VorbisLoaderTest : public testing::Test
{
protected:
    // Writes prefix bytes of filler, then each stream in turn; returns the path.
    QString writeFile(const QString &name, U32 prefix, const std::vector<QByteArray> &parts)
    {
        const QString path = _dir.filePath(name);
        QByteArray bytes(qsizetype(prefix), 'x');
        for (const QByteArray &part : parts)
            bytes += part;
        songfixtures::writeFile(path, bytes);
        return path;
    }

    // Track "a" over the stereo stream alone in a song file, loaded by the fixture's manager.
    Loader *stereoLoader()
    {
        const QString path = writeFile("song.zlk", 0, {streams().stereo});
        addTrack(_song, "a", path, 0, streams().stereo.size());
        _manager.init(&_song, nullptr);
        return _manager.loaderFor("a");
    }

    static std::vector<float> read(Loader *loader, U32 position, U32 frames)
    {
        std::vector<float> out(size_t(frames) * 2, -9.0f);
        loader->readFrames(position, frames, out.data());
        return out;
    }

    static std::vector<float> slice(const std::vector<float> &frames, U32 position, U32 count)
    {
        std::vector<float> out(size_t(count) * 2, 0.0f);
        for (U32 i = 0; i < count && size_t(position + i) * 2 < frames.size(); ++i) {
            out[2 * i] = frames[size_t(position + i) * 2];
            out[2 * i + 1] = frames[size_t(position + i) * 2 + 1];
        }
        return out;
    }

    QTemporaryDir _dir;
    Song _song{"song", "", "uuid", "", "", 0.0f};
    LoaderManager _manager;
};

struct StepCounter : LoaderCallback
{
    void step() override { ++steps; }
    int steps = 0;
};

TEST_F(VorbisLoaderTest, DecodesEachTracksRegionAtAnyPosition)
{
    const Streams &s = streams();
    // Two streams back to back after some filler: each track must see only its own.
    const QString path = writeFile("song.zlk", 77, {s.stereo, s.other});
    addTrack(_song, "a", path, 77, s.stereo.size());
    addTrack(_song, "b", path, 77 + U32(s.stereo.size()), s.other.size());
    LoaderManager manager;
    StepCounter counter;
    manager.init(&_song, &counter);
    EXPECT_EQ(2, counter.steps);
    EXPECT_EQ(nullptr, manager.loaderFor("c"));

    auto *a = dynamic_cast<VorbisLoader *>(manager.loaderFor("a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(30000, a->totalFrames());
    EXPECT_EQ(0u, a->offset()) << "a disk stream is decoded from its copy in memory";
    const std::vector<float> otherDecoded = audiofixtures::decode(s.other);
    EXPECT_EQ(slice(otherDecoded, 0, 20000), read(manager.loaderFor("b"), 0, 20000));

    // Out of order, overlapping, repeated and continuing reads all give the stream's own
    // frames, bit for bit.
    struct Read
    {
        U32 position, frames;
    };
    for (const Read r : {Read{1000, 500}, Read{0, 4096}, Read{4096, 4096}, Read{8192, 1}, Read{8193, 4000},
                         Read{25000, 100}, Read{1000, 500}, Read{1000, 500}, Read{17, 29000}}) {
        SCOPED_TRACE(testing::Message() << "read " << r.frames << " at " << r.position);
        EXPECT_EQ(slice(s.stereoDecoded, r.position, r.frames), read(a, r.position, r.frames));
    }
}

TEST_F(VorbisLoaderTest, PadsWithZeroesPastTheEnd)
{
    const Streams &s = streams();
    Loader *a = stereoLoader();

    Logger &log = Logger::getLogger("zelk.loader.vorbisloader");
    const int previousLevel = log.level();
    log.setLevel(Logger::DEBUG);
    {
        StderrCapture capture;
        const std::vector<float> frames = read(a, 29900, 300);
        EXPECT_EQ(slice(s.stereoDecoded, 29900, 300), frames) << "decoded frames, then zeroes";
        EXPECT_NE(std::string::npos, capture.text().find("zelk.loader.vorbisloader: padding with zeroes\n"));
    }
    EXPECT_EQ(std::vector<float>(200, 0.0f), read(a, 30000, 100)) << "at the very end";
    for (U32 position : {30001u, 4000000000u}) {
        StderrCapture capture;
        EXPECT_EQ(std::vector<float>(200, 0.0f), read(a, position, 100)) << position;
        EXPECT_NE(std::string::npos,
                  capture.text().find("padding with zeroes after seeking past end of encoded data"))
            << position;
    }
    log.setLevel(previousLevel);
    // Reading on after the end still finds the stream where it is.
    EXPECT_EQ(slice(s.stereoDecoded, 10, 50), read(a, 10, 50));
}

TEST_F(VorbisLoaderTest, OutputDoesNotDependOnTheSeekShortcut)
{
    const Streams &s = streams();
    Loader *a = stereoLoader();

    // Runs of continuing reads broken by jumps, as playback across sections does; some jumps
    // (and some places never read) primed ahead, as a loop primes its wraps.
    std::mt19937 random(11);
    struct Read
    {
        U32 at, frames, prime;
    };
    constexpr U32 NONE = UINT32_MAX;
    std::vector<Read> reads;
    U32 position = 0;
    for (int i = 0; i < 80; ++i) {
        const U32 frames = 1 + random() % 3000;
        const U32 next = random() % 4 == 0 ? random() % 31000 : position + frames;
        const U32 choice = random() % 4;
        const U32 prime = choice == 0 ? next : choice == 1 ? random() % 31000 : NONE;
        reads.push_back({position, frames, prime});
        position = next;
    }
    std::vector<float> with, without;
    for (const bool skip : {true, false}) {
        VorbisLoader::setSkipRedundantSeeks(skip);
        std::vector<float> &out = skip ? with : without;
        for (const Read &r : reads) {
            const std::vector<float> part = read(a, r.at, r.frames);
            out.insert(out.end(), part.begin(), part.end());
            if (r.prime != NONE)
                a->prime(r.prime);
        }
    }
    VorbisLoader::setSkipRedundantSeeks(true);
    EXPECT_EQ(with, without);
    std::vector<float> reference;
    for (const auto &[at, frames, prime] : reads) {
        const std::vector<float> part = slice(s.stereoDecoded, at, frames);
        reference.insert(reference.end(), part.begin(), part.end());
    }
    EXPECT_EQ(reference, with);
}

// A jump to where the other decoder was primed, and back to where the first one stands (as
// the reads of a crossfade go), costs no seek; a priming that cannot land leaves it unprimed.
TEST_F(VorbisLoaderTest, APrimedJumpNeedsNoSeek)
{
    const Streams &s = streams();
    auto *a = dynamic_cast<VorbisLoader *>(stereoLoader());
    ASSERT_TRUE(a);
    EXPECT_EQ(slice(s.stereoDecoded, 0, 3000), read(a, 0, 3000));
    const U32 seeks = a->readSeeks();
    EXPECT_TRUE(a->isReadyAt(3000));
    EXPECT_FALSE(a->isReadyAt(20000));
    a->prime(20000);
    EXPECT_TRUE(a->isReadyAt(20000));
    EXPECT_TRUE(a->isReadyAt(3000)) << "the decoder read last stays where it stopped";
    EXPECT_EQ(slice(s.stereoDecoded, 20000, 1000), read(a, 20000, 1000));
    EXPECT_EQ(slice(s.stereoDecoded, 3000, 400), read(a, 3000, 400));
    EXPECT_EQ(slice(s.stereoDecoded, 21000, 800), read(a, 21000, 800));
    EXPECT_EQ(slice(s.stereoDecoded, 3400, 400), read(a, 3400, 400));
    EXPECT_EQ(seeks, a->readSeeks());

    a->prime(4000000000u);
    EXPECT_FALSE(a->isReadyAt(4000000000u));
    EXPECT_EQ(std::vector<float>(200, 0.0f), read(a, 4000000000u, 100));
    EXPECT_EQ(slice(s.stereoDecoded, 10, 50), read(a, 10, 50));
}

TEST_F(VorbisLoaderTest, OneChannelPlaysOnBothSides)
{
    const Streams &s = streams();
    const QString path = writeFile("mono.ogg", 5, {s.mono});
    addTrack(_song, "m", path, 5, s.mono.size());
    LoaderManager manager;
    manager.init(&_song, nullptr);
    const std::vector<float> frames = read(manager.loaderFor("m"), 100, 11000);
    EXPECT_EQ(slice(audiofixtures::decode(s.mono), 100, 11000), frames);
    bool sound = false;
    for (U32 i = 0; i < 11000; ++i) {
        ASSERT_EQ(frames[2 * i], frames[2 * i + 1]) << i;
        sound = sound || frames[2 * i] != 0.0f;
    }
    EXPECT_TRUE(sound);
}

// "take1" at 23 and "take" at 123 are different streams, whatever their names spell together.
TEST_F(VorbisLoaderTest, FileAndOffsetAreKeptApartInTheSourceKey)
{
    const Streams &s = streams();
    const QString take1 = writeFile("take1", 23, {s.stereo});
    const QString take = writeFile("take", 123, {s.other});
    ASSERT_EQ(take1 + "23", take + "123");
    addTrack(_song, "a", take1, 23, s.stereo.size());
    addTrack(_song, "b", take, 123, s.other.size());
    LoaderManager manager;
    manager.init(&_song, nullptr);
    ASSERT_NE(manager.loaderFor("a"), manager.loaderFor("b"));
    EXPECT_EQ(slice(s.stereoDecoded, 0, 1000), read(manager.loaderFor("a"), 0, 1000));
    EXPECT_EQ(slice(audiofixtures::decode(s.other), 0, 1000), read(manager.loaderFor("b"), 0, 1000));
}

TEST_F(VorbisLoaderTest, RefusesBadTracksWithTheirMessages)
{
    const Streams &s = streams();
    const QString good = writeFile("good.zlk", 10, {s.stereo});
    const QString slow = writeFile("slow.ogg", 0, {s.slow});
    const QString junk = writeFile("junk.bin", 0, {QByteArray(5000, 'j')});
    const qint64 size = s.stereo.size();
    struct Row
    {
        const char *what;
        std::function<void(Song &)> tracks;
        std::string message; // the whole message, or its start when it ends in "..."
    };
    const std::vector<Row> rows{
        {"another type", [&](Song &g) { addTrack(g, "a", good, 10, size, "mp3"); },
         "Loader for type mp3 not found"},
        {"no file_length", [&](Song &g) { addTrack(g, "a", good, 10, -1); },
         "VorbisLoader requires a file_length option to be defined in the track"},
        {"same stream twice",
         [&](Song &g) {
             addTrack(g, "a", good, 10, size);
             addTrack(g, "b", good, 10, size);
         },
         "Tracks a and b both take their audio from " + good.toStdString() +
             " at byte 10; each track needs a stream of its own"},
        {"length beyond the file", [&](Song &g) { addTrack(g, "a", good, 10, size + 1); },
         "Unable to load ogg data from file: ..."},
        // A corrupt length must be refused before anything is allocated for it.
        {"absurd length", [&](Song &g) { addTrack(g, "a", good, 10, 2000000000); },
         "Unable to load ogg data from file: ..."},
        {"offset beyond the file", [&](Song &g) { addTrack(g, "a", good, 900000, 10); },
         "Unable to load ogg data from file: ..."},
        {"not Ogg Vorbis", [&](Song &g) { addTrack(g, "noise", junk, 0, 5000); },
         "Input does not appear to be an Ogg bitstream: noise"},
        {"region misses the stream's start", [&](Song &g) { addTrack(g, "late", good, 300, size - 290); },
         "Input does not appear to be an Ogg bitstream: late"},
        {"22,050 Hz", [&](Song &g) { addTrack(g, "slow", slow, 0, s.slow.size()); },
         "Unsupported sample rate in track slow: 22050 Hz (44100 Hz needed)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Song song("song", "", "uuid", "", "", 0.0f);
        row.tracks(song);
        LoaderManager manager;
        try {
            manager.init(&song, nullptr);
            ADD_FAILURE() << "no failure";
        } catch (const ZelkError &error) {
            const std::string text = error.message().toStdString();
            if (row.message.ends_with("...")) {
                EXPECT_TRUE(text.starts_with(row.message.substr(0, row.message.size() - 3))) << text;
                EXPECT_GT(text.size(), row.message.size() - 3) << "the file layer's reason follows";
            } else {
                EXPECT_EQ(row.message, text);
            }
        }
    }
}

// The streams open side by side, but the outcome is the serial one: the first failure in
// track order, with the tracks before it bound and reported and none after it.
TEST_F(VorbisLoaderTest, FirstFailureInTrackOrderWins)
{
    const Streams &s = streams();
    const QString good = writeFile("good.zlk", 0, {s.stereo, s.other});
    const QString junk = writeFile("junk.bin", 0, {QByteArray(5000, 'j')});
    const qint64 size = s.stereo.size();
    addTrack(_song, "a", good, 0, size);
    addTrack(_song, "b", junk, 0, 5000);
    addTrack(_song, "c", good, U32(size), s.other.size());
    addTrack(_song, "d", junk, 1, 6000); // beyond the file: fails before any decoding
    addTrack(_song, "e", junk, 0, 5000); // b's stream: refused before anything opens
    for (int attempt = 0; attempt < 5; ++attempt) {
        LoaderManager manager;
        StepCounter counter;
        try {
            manager.init(&_song, &counter);
            ADD_FAILURE() << "no failure";
        } catch (const ZelkError &error) {
            EXPECT_EQ("Input does not appear to be an Ogg bitstream: b", error.message().toStdString());
        }
        EXPECT_EQ(1, counter.steps);
        EXPECT_NE(nullptr, manager.loaderFor("a"));
        for (const char *unbound : {"b", "c", "d", "e"})
            EXPECT_EQ(nullptr, manager.loaderFor(unbound)) << unbound;
    }
}

TEST_F(VorbisLoaderTest, MissingFileIsReportedAsSuch)
{
    addTrack(_song, "a", _dir.filePath("absent.zlk"), 0, 100);
    LoaderManager manager;
    EXPECT_THROW(manager.init(&_song, nullptr), FileNotFoundException);
}

TEST_F(VorbisLoaderTest, AFailedLoaderCannotBeReused)
{
    const Streams &s = streams();
    const QString good = writeFile("good.zlk", 0, {s.stereo});
    Track bad("bad", good, "vorbis", 0, 0);
    bad.options()->set("file_length", QString::number(s.stereo.size() + 1));
    Track fine("fine", good, "vorbis", 0, 1);
    fine.options()->set("file_length", QString::number(s.stereo.size()));
    VorbisLoader loader;
    EXPECT_THROW(loader.addTrack(&bad), ZelkError);
    try {
        loader.addTrack(&fine);
        ADD_FAILURE() << "a second track was accepted";
    } catch (const ZelkError &error) {
        EXPECT_EQ("VorbisLoader can only handle one track at a time", error.message().toStdString());
    }
}

// A region that cuts the stream short is corrupt data: reads may fail with a message, but
// what they return is the stream's own audio, and nothing crashes.
TEST_F(VorbisLoaderTest, ARegionCuttingTheStreamShortFailsCleanly)
{
    const Streams &s = streams();
    const QString path = writeFile("song.zlk", 0, {s.stereo, s.other});
    addTrack(_song, "a", path, 0, U32(s.stereo.size() * 4 / 5));
    LoaderManager manager;
    try {
        manager.init(&_song, nullptr);
    } catch (const ZelkError &) {
        return;
    }
    auto *a = dynamic_cast<VorbisLoader *>(manager.loaderFor("a"));
    ASSERT_TRUE(a);
    EXPECT_LT(a->totalFrames(), 30000);
    for (U32 position : {0u, 5000u, 20000u, 29500u}) {
        try {
            const std::vector<float> frames = read(a, position, 1000);
            const qint64 inside = std::clamp<qint64>(a->totalFrames() - position, 0, 1000);
            EXPECT_EQ(slice(s.stereoDecoded, position, U32(inside)),
                      std::vector<float>(frames.begin(), frames.begin() + inside * 2))
                << position;
        } catch (const ZelkError &error) {
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
}

// A stream cut mid-packet, or shorter than the track's parts, is said to play silence, naming
// the track and the frame where its audio ends, when the song is bound: the render path may
// not log.
TEST_F(VorbisLoaderTest, AStreamCutShortIsReportedWhenBound)
{
    const Streams &s = streams();
    // Noise, so that the stream has many pages and the cut leaves most of them whole; the
    // short sine's cut leaves no whole page of audio, so the decoder finds no end at all.
    const QByteArray noisy = audiofixtures::encode(audiofixtures::noise(100000, 2, 11));
    const QString path = writeFile("song.zlk", 0, {noisy, s.stereo, s.other});
    addTrack(_song, "cut", path, 0, noisy.size() * 4 / 5);
    addTrack(_song, "headers", path, U32(noisy.size()), s.stereo.size() * 4 / 5);
    addTrack(_song, "short", path, U32(noisy.size() + s.stereo.size()), s.other.size());
    auto *section = new Section("verse", "", 1000, 99000);
    for (const char *track : {"cut", "headers", "short"}) {
        auto *parts = new ZelkMap<Part>(track);
        parts->add(Part::create("p", 0, 99000, ""));
        section->parts()->add(parts);
    }
    _song.sections()->add(section);
    Logger::getLogger("zelk.loadermanager").setLevel(Logger::WARN);
    StderrCapture capture;
    _manager.init(&_song, nullptr);
    const std::string log = capture.text();
    Logger::getLogger("zelk.loadermanager").setLevel(Logger::DEBUG);

    // The frame named is where the audio stops: the stream's own frames up to it, silence after.
    const std::regex cutLine("\\[WARN\\]  zelk\\.loadermanager: The audio of track cut ends at frame "
                             "([0-9]+), before frame 100000 where its parts end; it plays silence "
                             "from there\n");
    std::smatch cut;
    ASSERT_TRUE(std::regex_search(log, cut, cutLine)) << log;
    const U32 frame = U32(std::stoul(cut[1]));
    ASSERT_GT(frame, 4096u);
    ASSERT_LT(frame, 90000u);
    Loader *loader = _manager.loaderFor("cut");
    EXPECT_EQ(slice(audiofixtures::decode(noisy), frame - 4096, 4096), read(loader, frame - 4096, 4096));
    EXPECT_EQ(std::vector<float>(2 * 1000, 0.0f), read(loader, frame, 1000));

    for (const char *line :
         {"[WARN]  zelk.loadermanager: The audio of track headers has no end that can be read; it "
          "is cut short after frame 0, and plays silence from there\n",
          "[WARN]  zelk.loadermanager: The audio of track short ends at frame 20000, before frame "
          "100000 where its parts end; it plays silence from there\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << log;
}

} // namespace
