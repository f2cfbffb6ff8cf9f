/*
 * Checks how Stem turns a sound file into song audio: which inputs pass through byte for byte,
 * which are encoded anew as 44100 Hz stereo, and which are refused with a message. The tests write
 * sines with toolfixtures into a temporary directory, open them as a Stem and run them through
 * encode(), which also checks the progress reports. Encoding is lossy, so those results are
 * decoded again and judged by length, level and pitch, while copied streams must match the source
 * bytes exactly.
 */
#include "base/virtualfile.h"
#include "songmaker/stem.h"
#include "support/audiofixtures.h"
#include "toolfixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <sndfile.h>

#include <cmath>

namespace {

// Writes the stem into memory and returns the bytes. Along the way it checks that progress does
// not run backwards, that it ends at 1 and that the count write() returns matches what reached the
// buffer.
QByteArray encode(Stem &stem, U32 frames)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Starting below zero lets a first report of 0 pass, and if no report comes at all the final
    // check for 1 fails.
    double last = -1;
    const qint64 written = stem.write(buffer, frames, 0.3f, [&](double f) {
        EXPECT_GE(f, last);
        last = f;
    });
    EXPECT_EQ(written, bytes.size());
    EXPECT_DOUBLE_EQ(1.0, last);
    return bytes;
}

// Root mean square of one channel over the frames from "from" up to, but not including, "to".
// Samples are interleaved, so the right channel of frame i is at 2 * i + 1. The range must hold at
// least one frame, or the division is by zero.
double rms(const std::vector<float> &stereo, int channel, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += stereo[2 * i + channel] * stereo[2 * i + channel];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// Counts sign changes between neighbouring frames of the left channel, with zero taken as
// positive. A sine changes sign twice per cycle, so the count measures its pitch.
int zeroCrossings(const std::vector<float> &stereo, std::size_t from, std::size_t to)
{
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        count += (stereo[2 * i - 2] < 0) != (stereo[2 * i] < 0);
    return count;
}

TEST(StemTest, CopiesAnOggVorbisStemThatIsAlreadySongAudio)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ogg");
    const QByteArray ogg = toolfixtures::writeOgg(path, 44100, 2, 30000);
    Stem stem(path, false);
    // Copying was not asked for here: 44100 Hz stereo Ogg Vorbis is passed through by itself.
    EXPECT_TRUE(stem.copiesBytes());
    EXPECT_EQ(30000u, stem.frames());
    EXPECT_EQ(ogg, encode(stem, 30000));
}

TEST(StemTest, EncodesOtherFormatsAsStereoAt44100)
{
    struct Row
    {
        const char *file;
        int format; // 0: Ogg Vorbis
        int rate;
        int channels;
    };
    const Row rows[] = {
        {"a.wav", SF_FORMAT_WAV, 44100, 2},
        {"b.wav", SF_FORMAT_WAV, 48000, 1},
        {"c.flac", SF_FORMAT_FLAC, 22050, 2},
        {"d.aiff", SF_FORMAT_AIFF, 44100, 1},
        {"e.ogg", 0, 48000, 2},
        {"f.ogg", 0, 44100, 1},
    };
    QTemporaryDir dir;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = dir.filePath(row.file);
        const long sourceFrames = row.rate; // one second
        if (row.format)
            toolfixtures::writeAudio(path, row.format, row.rate, row.channels, sourceFrames);
        else
            toolfixtures::writeOgg(path, row.rate, row.channels, sourceFrames);
        Stem stem(path, false);
        EXPECT_FALSE(stem.copiesBytes());
        // One second must stay one second after resampling, so 22050 frames at 22050 Hz become
        // 44100 too.
        ASSERT_EQ(44100u, stem.frames());

        const std::vector<float> decoded = audiofixtures::decode(encode(stem, stem.frames()));
        ASSERT_EQ(44100u * 2, decoded.size());
        // The tune and the level survive: a 440 Hz sine at 0.5 on the left, half of it on the
        // right (a mono stem plays on both sides).
        const double left = rms(decoded, 0, 4410, 39690);
        // The RMS of a sine is its amplitude over the square root of two, here about 0.354. Frames
        // 4410 to 39690 are the middle 0.8 seconds, away from both ends of the recording.
        EXPECT_NEAR(0.5 / std::sqrt(2.0), left, 0.03);
        EXPECT_NEAR(row.channels == 1 ? 1.0 : 0.5, rms(decoded, 1, 4410, 39690) / left, 0.05);
        // Two crossings per cycle for 0.8 seconds make 704. A 48000 Hz file played as 44100 Hz
        // without resampling would drop to about 404 Hz and 647 crossings, well outside the
        // tolerance.
        EXPECT_NEAR(2 * 440 * 0.8, zeroCrossings(decoded, 4410, 39690), 8);
    }
}

TEST(StemTest, CutsOrPadsEncodedAudioToTheSongLength)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.wav");
    toolfixtures::writeAudio(path, SF_FORMAT_WAV, 44100, 2, 20000);
    // The source has 20000 frames, so the first length needs 5000 frames of silence and the second
    // loses the last 5000.
    for (U32 frames : {25000u, 15000u}) {
        SCOPED_TRACE(frames);
        Stem stem(path, false);
        const std::vector<float> decoded = audiofixtures::decode(encode(stem, frames));
        ASSERT_EQ(frames * 2, decoded.size());
        // The codec smears a little of the tone into the silence after it.
        if (frames > 20000) {
            EXPECT_LT(rms(decoded, 0, 21000, frames), 0.001);
        }
        // This window lies inside both lengths, so the tone must be there whether the audio was
        // padded or cut.
        EXPECT_GT(rms(decoded, 0, 1000, 14000), 0.3);
    }
}

TEST(StemTest, CopiesAnyOggVorbisFileThePlayerPlaysWhenAskedTo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.ogg");
    const QByteArray ogg = toolfixtures::writeOgg(path, 44100, 1, 5000);
    Stem stem(path, true);
    EXPECT_TRUE(stem.copiesBytes());
    EXPECT_EQ(5000u, stem.frames());
    // Far more frames are asked for than the file has, yet its own bytes come back: a copied
    // stream is not padded.
    EXPECT_EQ(ogg, encode(stem, 99999));

    // The player does not resample: a stream at another rate cannot be copied.
    toolfixtures::writeOgg(dir.filePath("low.ogg"), 22050, 1, 5000);
    try {
        Stem low(dir.filePath("low.ogg"), true, "Low");
        ADD_FAILURE() << "no error";
    } catch (const ZelkError &error) {
        EXPECT_EQ(
            "track \"Low\", " + dir.filePath("low.ogg") +
                ": \"copy\" asks for this stream unchanged, but it is Ogg Vorbis at 22050 Hz, mono and the "
                "player plays 44100 Hz streams only; leave out \"copy\" to have it resampled",
            error.message());
    }
    // Without the copy request the same file is accepted, to be resampled and encoded.
    EXPECT_FALSE(Stem(dir.filePath("low.ogg"), false).copiesBytes());
}

TEST(StemTest, RefusesWhatIsNoUsableStemNamingTheFile)
{
    QTemporaryDir dir;
    toolfixtures::writeAudio(dir.filePath("surround.wav"), SF_FORMAT_WAV, 44100, 3, 1000);
    toolfixtures::writeAudio(dir.filePath("plain.wav"), SF_FORMAT_WAV, 44100, 2, 1000);
    toolfixtures::writeFile(dir.filePath("notes.wav"), "these are words, not sound");
    toolfixtures::writeFile(dir.filePath("empty.ogg"), "");
    struct Row
    {
        const char *file;
        bool copy;
        const char *message;
    };
    const Row rows[] = {
        {"surround.wav", false, ": has 3 channels; a stem must be mono or stereo"},
        {"notes.wav", false, ": not an audio file that can be read"},
        {"empty.ogg", false, ": not an audio file that can be read"},
        {"plain.wav", true, ": \"copy\" needs an Ogg Vorbis file"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        const QString path = dir.filePath(row.file);
        try {
            Stem stem(path, row.copy);
            ADD_FAILURE() << "no error";
        } catch (const ZelkError &error) {
            // No track name was given to the constructor, so the message begins with the path.
            // Only the start is compared, and more text may follow.
            EXPECT_TRUE(error.message().startsWith(path + row.message)) << error.message().toStdString();
        }
    }
    EXPECT_THROW(Stem(dir.filePath("missing.wav"), false), FileNotFoundException);
}

} // namespace
