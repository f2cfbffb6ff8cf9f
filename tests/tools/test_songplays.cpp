#include "audio/player.h"
#include "model/song.h"
#include "songfile/songbinary.h"
#include "support/audiofixtures.h"
#include "toolfixtures.h"
#include "trackaudio.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <memory>

// Songs made by the tool play: the Player renders them as the manifest arranges them.
namespace {

constexpr U32 BUFFER = 4096;

// Renders the active mix from the start until the Player reports its end; returns the
// interleaved 16-bit output.
std::vector<std::int16_t> renderAll(Song *song, U32 limit)
{
    Player player(song, BUFFER);
    player.init(nullptr);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> buffer(BUFFER * 2);
    bool finished = false;
    while (!finished && out.size() < limit * 2) {
        finished = player.render(buffer.data(), 1.0f, nullptr, nullptr);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    EXPECT_TRUE(finished);
    return out;
}

TEST(SongPlaysTest, TheMixOfAToolMadeSongIsItsStemsAsArranged)
{
    QTemporaryDir dir;
    toolfixtures::writeAudio(dir.filePath("low.wav"), SF_FORMAT_WAV, 44100, 2, 44100, 220);
    toolfixtures::writeAudio(dir.filePath("high.flac"), SF_FORMAT_FLAC, 44100, 2, 44100, 880);
    toolfixtures::writeFile(dir.filePath("m.json"),
                            R"({"name": "Plays", "identifier": "plays", "quality": 0.6,
        "tracks": [{"name": "Low", "stem": "low.wav"}, {"name": "High", "stem": "high.flac"}],
        "sections": [{"name": "A", "length": 44100}],
        "mixes": [{"name": "M", "arrangement": ["A", {"section": "A", "off": ["High"]}]}]})");
    std::string err;
    ASSERT_EQ(
        0, toolfixtures::run({"build", dir.filePath("m.json"), "-o", dir.filePath("s.zlk")}, nullptr, &err))
        << err;
    std::unique_ptr<Song> song(readSong(dir.filePath("s.zlk")));
    song->complete();

    // The independent reference: each track's stream decoded on its own.
    std::vector<std::vector<float>> tracks;
    for (Track *track : song->tracks()->items())
        tracks.push_back(audiofixtures::decode(TrackAudio(track).bytes()));
    ASSERT_EQ(2u, tracks.size());

    const std::vector<std::int16_t> out = renderAll(song.get(), 200000);
    ASSERT_GE(out.size(), 88200u * 2);
    // Without volume points a track plays at 0.8; the second entry has the high track off.
    int worst = 0;
    for (std::size_t i = 0; i < 88200 * 2; ++i) {
        const std::size_t s = i % (44100 * 2);
        const float sum = tracks[0][s] * 0.8f + (i < 44100 * 2 ? tracks[1][s] * 0.8f : 0.0f);
        const int expected = static_cast<int>(sum * 32767.0f);
        worst = std::max(worst, std::abs(expected - out[i]));
    }
    EXPECT_LE(worst, 2);
    for (std::size_t i = 88200 * 2; i < out.size(); ++i)
        ASSERT_EQ(0, out[i]) << "after the end, at sample " << i;
}

TEST(SongPlaysTest, TheDemoSongPlaysToItsEnd)
{
    std::unique_ptr<Song> song(readSong(ZELK_DEMO_SONG));
    song->complete();
    const U32 length = song->length();
    const std::vector<std::int16_t> out = renderAll(song.get(), length + BUFFER);
    EXPECT_GE(out.size(), std::size_t(length) * 2);
    // Sound throughout: no second of the mix is silent.
    for (U32 second = 0; second + 1 < length / 44100; ++second) {
        int peak = 0;
        for (std::size_t i = second * 88200u; i < (second + 1) * 88200u; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(out[i])));
        EXPECT_GT(peak, 1000) << "second " << second;
    }
}

} // namespace
