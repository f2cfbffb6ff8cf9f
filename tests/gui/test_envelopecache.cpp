/*
 * Checks how an envelope cache fills itself for a song: which envelopes it reads back from its
 * directory, which it computes from the audio, and which it drops when the song or its audio
 * changes. Each test builds a song in a temporary directory, attaches a signal spy to a cache,
 * hands over the song with setSong and waits for the arrivals before it looks at counts and
 * envelopes. Several caches opened in turn over one directory stand for later runs of the program.
 * The spy has to exist before setSong, or early arrivals could go uncounted.
 */
#include "gui/testapplication.h"
#include "gui/views/envelopecache.h"
#include "model/song.h"
#include "support/audiofixtures.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

class EnvelopeCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(dir.isValid());
        song.reset(songfixtures::richSong(dir.filePath("song-audio.bin")));
    }

    QString cacheDir() const { return dir.filePath("cache"); }

    // Sorted by name, so that an index picks the same file on repeated calls. The tests do not
    // rely on which track a file belongs to.
    QStringList cacheFiles() const
    {
        return QDir(cacheDir()).entryList({"*.envelope"}, QDir::Files, QDir::Name);
    }

    // Runs the event loop until count envelopes have arrived.
    static void waitFor(EnvelopeCache &cache, QSignalSpy &spy, int count)
    {
        // Blocks until the jobs are done; their results still travel as events, so the loop below
        // must run to deliver them. The spy's running total has to equal count exactly: a second
        // wait on the same spy needs the sum (3, then 6), and one arrival too many makes the wait
        // time out.
        cache.waitForJobs();
        EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() == count; }, 10000))
            << spy.count() << " of " << count;
    }

    // Declared before the song, so it is destroyed after it: the directory with the audio file
    // outlives the song that refers to it.
    QTemporaryDir dir;
    std::unique_ptr<Song> song;
};

TEST_F(EnvelopeCacheTest, ComputesEveryTrackThenReadsThemFromDisk)
{
    {
        EnvelopeCache cache(cacheDir());
        QSignalSpy spy(&cache, &EnvelopeCache::envelopeReady);
        cache.setSong(song.get());
        waitFor(cache, spy, 3);
        EXPECT_EQ(3, cache.counts().computed);
        EXPECT_EQ(0, cache.counts().fromDisk);
        for (const Track *track : song->tracks()->items()) {
            const std::shared_ptr<const PeakEnvelope> envelope = cache.envelope(track->name());
            ASSERT_TRUE(envelope) << qPrintable(track->name());
            // The reference is computed here from the same audio region, without the cache, so the
            // peaks are compared by content and not just by being there.
            const std::optional<PeakEnvelope> direct = PeakEnvelope::compute(AudioRegion::of(track));
            EXPECT_EQ(direct->peaks(), envelope->peaks()) << qPrintable(track->name());
        }
        EXPECT_EQ(3, cacheFiles().size());
    }

    // A second open of the song: nothing is decoded.
    EnvelopeCache again(cacheDir());
    QSignalSpy spy(&again, &EnvelopeCache::envelopeReady);
    // This cache shares nothing with the first but the directory, so three hits from disk can only
    // come from the files the first one stored.
    again.setSong(song.get());
    waitFor(again, spy, 3);
    EXPECT_EQ(3, again.counts().fromDisk);
    EXPECT_EQ(0, again.counts().computed);
    EXPECT_TRUE(again.envelope("vox"));
}

TEST_F(EnvelopeCacheTest, CorruptCacheFilesAreComputedAgain)
{
    {
        EnvelopeCache cache(cacheDir());
        QSignalSpy spy(&cache, &EnvelopeCache::envelopeReady);
        cache.setSong(song.get());
        waitFor(cache, spy, 3);
    }
    const QStringList files = cacheFiles();
    ASSERT_EQ(3, files.size());
    // One torn, one altered in the middle, one left whole.
    QByteArray torn = songfixtures::readFile(QDir(cacheDir()).filePath(files[0]));
    songfixtures::writeFile(QDir(cacheDir()).filePath(files[0]), torn.left(torn.size() / 2));
    QByteArray altered = songfixtures::readFile(QDir(cacheDir()).filePath(files[1]));
    // Flips a single bit and keeps the file's length, so a check of the size alone would accept
    // this file.
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x10);
    songfixtures::writeFile(QDir(cacheDir()).filePath(files[1]), altered);

    EnvelopeCache cache(cacheDir());
    QSignalSpy spy(&cache, &EnvelopeCache::envelopeReady);
    cache.setSong(song.get());
    waitFor(cache, spy, 3);
    EXPECT_EQ(1, cache.counts().fromDisk);
    EXPECT_EQ(2, cache.counts().computed);
    for (const Track *track : song->tracks()->items())
        EXPECT_EQ(PeakEnvelope::compute(AudioRegion::of(track))->peaks(),
                  cache.envelope(track->name())->peaks());
    // And stored whole again.
    EnvelopeCache third(cacheDir());
    // Only a further cache can show that the damaged files were replaced: had they stayed, it
    // would read one envelope from disk and compute two again.
    QSignalSpy thirdSpy(&third, &EnvelopeCache::envelopeReady);
    third.setSong(song.get());
    waitFor(third, thirdSpy, 3);
    EXPECT_EQ(3, third.counts().fromDisk);
}

TEST_F(EnvelopeCacheTest, SameSongKeepsItsEnvelopesUntilItsAudioChanges)
{
    EnvelopeCache cache(cacheDir());
    QSignalSpy spy(&cache, &EnvelopeCache::envelopeReady);
    cache.setSong(song.get());
    waitFor(cache, spy, 3);
    const std::shared_ptr<const PeakEnvelope> before = cache.envelope("drums");

    // The document reports the same song again after an edit: nothing to do.
    cache.setSong(song.get());
    // Finished jobs have posted their results: what they bring arrives with these events.
    cache.waitForJobs();
    QCoreApplication::processEvents();
    EXPECT_EQ(3, spy.count());
    // Compares pointers, not peaks: the envelope must be the very same object, not an equal one
    // computed anew.
    EXPECT_EQ(before, cache.envelope("drums"));

    // The same song written again (another size, another time): every key changes.
    const QByteArray audio = songfixtures::readFile(dir.filePath("song-audio.bin"));
    songfixtures::writeFile(dir.filePath("song-audio.bin"), audio + "more bytes at the end");
    cache.setSong(song.get());
    EXPECT_FALSE(cache.envelope("drums")) << "the old waveform is not shown meanwhile";
    // Six is the spy's total, three arrivals for each state of the audio. The cache's own counts
    // start again with the changed song, hence 3 computed below and not 6.
    waitFor(cache, spy, 6);
    EXPECT_EQ(3, cache.counts().computed);
    EXPECT_EQ(0, cache.counts().fromDisk);
}

TEST_F(EnvelopeCacheTest, ANewSongCancelsThePreviousOnesJobs)
{
    // A song of one track (5 s of noise) whose job is still queued or running when the next
    // song comes.
    auto other = std::make_unique<Song>("Other", "", "song-2", "", "", 0.0f);
    const QByteArray stream = audiofixtures::encode(audiofixtures::noise(5 * 44100, 2, 3), 2, 44100, 0.1f);
    songfixtures::writeFile(dir.filePath("other.bin"), stream);
    auto *track = new Track("long", dir.filePath("other.bin"), "vorbis", 0, 0);
    track->options()->set("file_length", QString::number(stream.size()));
    other->tracks()->add(track);

    EnvelopeCache cache(cacheDir());
    QSignalSpy spy(&cache, &EnvelopeCache::envelopeReady);
    // No events are processed between these two calls, so nothing from the first song can have
    // been delivered when the second replaces it.
    cache.setSong(other.get());
    cache.setSong(song.get());
    waitFor(cache, spy, 3);
    // Every job has finished and posted its result: anything late from the first song arrives now.
    cache.waitForJobs();
    QCoreApplication::processEvents();
    EXPECT_EQ(3, spy.count());
    for (const QList<QVariant> &arguments : spy)
        EXPECT_NE("long", arguments.at(0).toString());
    EXPECT_FALSE(cache.envelope("long"));
    EXPECT_EQ(3, cache.counts().computed);

    cache.setSong(nullptr);
    EXPECT_FALSE(cache.envelope("vox")) << "no song, no envelopes";
}

TEST_F(EnvelopeCacheTest, UnreadableTrackGetsNoEnvelopeAndTheOthersStillArrive)
{
    auto broken = std::unique_ptr<Song>(song->clone());
    Track *bad = new Track("bad", dir.filePath("nowhere.bin"), "vorbis", 0, 9);
    bad->options()->set("file_length", "100");
    broken->tracks()->add(bad);
    EnvelopeCache cache(cacheDir());
    QSignalSpy spy(&cache, &EnvelopeCache::envelopeReady);
    cache.setSong(broken.get());
    waitFor(cache, spy, 3);
    // A failed track sends no envelopeReady, so the spy cannot announce it; the counter is polled
    // while the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return cache.counts().failed == 1; })) << cache.counts().failed;
    EXPECT_FALSE(cache.envelope("bad"));
}

} // namespace
