/*
 * Encodes generated audio through the shared fixtures, decodes it again and compares length and
 * energy, then checks that encoding is repeatable and that a bad constructor argument throws
 * ZelkError.
 */
#include "base/zelkerror.h"
#include "encode/vorbisencoder.h"
#include "support/audiofixtures.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>

namespace {

TEST(VorbisEncoderTest, EncodesStreamsThatDecodeToTheSignal)
{
    struct Row
    {
        int channels;
        U32 frames;
    };
    for (const Row row : {Row{2, 44100}, Row{1, 10000}, Row{2, 1}}) {
        SCOPED_TRACE(testing::Message() << row.channels << " channels, " << row.frames << " frames");
        std::vector<float> signal = audiofixtures::stereoSine(row.frames, 440.0);
        // The fixture returns interleaved stereo, so mono keeps the first sample of each frame.
        // Compacting in place works because the read index 2 * i is never behind the write index
        // i.
        if (row.channels == 1) {
            for (U32 i = 0; i < row.frames; ++i)
                signal[i] = signal[2 * i];
            signal.resize(row.frames);
        }
        const QByteArray ogg = audiofixtures::encode(signal, row.channels, audiofixtures::RATE, 0.6f);
        ASSERT_TRUE(ogg.startsWith("OggS"));
        const std::vector<float> decoded = audiofixtures::decode(ogg);
        // Decoding gives two channels whatever went in: 10000 mono frames come back as 20000
        // samples.
        ASSERT_EQ(static_cast<std::size_t>(row.frames) * 2, decoded.size());

        // A lossy codec: compare the energy of the difference with that of the signal.
        double error = 0, energy = 0;
        for (U32 i = 0; i < row.frames; ++i) {
            const float expected = signal[row.channels == 1 ? i : 2 * i];
            error += std::pow(decoded[2 * i] - expected, 2);
            energy += std::pow(expected, 2);
        }
        // The one-frame row checks just the header and the length.
        if (row.frames > 1000) {
            EXPECT_LT(error, energy * 0.01);
        }
    }
}

TEST(VorbisEncoderTest, SameSignalGivesSameBytes)
{
    const std::vector<float> signal = audiofixtures::noise(20000, 2, 7);
    EXPECT_EQ(audiofixtures::encode(signal), audiofixtures::encode(signal));
}

TEST(VorbisEncoderTest, RefusesImpossibleParameters)
{
    EXPECT_THROW(VorbisEncoder(2, 44100, -3.0f), ZelkError);
}

} // namespace
