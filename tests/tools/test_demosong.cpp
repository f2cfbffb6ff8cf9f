/*
 * Loads the demo song once and checks its content from several sides: size and tracks, overlapping
 * audio at section boundaries, groups of alternative parts, and artwork. The tests share that one
 * song through a static pointer and only read it, so they can run in any order. Most checks loop
 * over the song's containers, and counters such as overlaps, points and groups make sure that a
 * loop which found nothing does not pass unnoticed.
 */
#include "model/song.h"
#include "songfile/songbinary.h"
#include "trackaudio.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <memory>

// The demo song made at build time keeps the promises other parts rely on: the features it
// exists to show all occur in it.
namespace {

class DemoSongTest : public testing::Test
{
protected:
    // The fixture takes ownership of the song that readSong returns; the reset after the suite
    // frees it before static objects are destroyed.
    static void SetUpTestSuite() { _song.reset(readSong(ZELK_DEMO_SONG)); }
    static void TearDownTestSuite() { _song.reset(); }

    static std::unique_ptr<Song> _song;
};

std::unique_ptr<Song> DemoSongTest::_song;

TEST_F(DemoSongTest, IsAMinuteOfFiveTracksInSmallFile)
{
    EXPECT_LT(QFileInfo(ZELK_DEMO_SONG).size(), 1024 * 1024);
    std::vector<QString> names;
    for (Track *track : _song->tracks()->items()) {
        names.push_back(track->name());
        const TrackAudio audio(track);
        // Fatal, because the format and length of unreadable audio would say nothing.
        ASSERT_TRUE(audio.readable()) << audio.problem().toStdString();
        EXPECT_TRUE(audio.isSongFormat());
        // Between 55 and 65 seconds, or 2425500 to 2866500 frames.
        EXPECT_NEAR(60.0, audio.frames() / 44100.0, 5.0);
    }
    // The order counts as well as the names.
    EXPECT_EQ((std::vector<QString>{"Drums", "Bass", "Chords", "Lead A", "Lead B"}), names);
    std::vector<QString> sections;
    for (Section *section : _song->sections()->items())
        sections.push_back(section->name());
    EXPECT_EQ((std::vector<QString>{"intro", "verse", "chorus", "bridge", "outro"}), sections);
    EXPECT_EQ("enabled", _song->options()->get("Export Audio"));
    EXPECT_EQ("enabled", _song->options()->get("Save"));
}

TEST_F(DemoSongTest, HasPickUpsTailsAndCrossfadesInEveryBuiltInMix)
{
    std::vector<std::vector<QString>> arrangements;
    for (Mix *mix : _song->mixes()->items()) {
        SCOPED_TRACE(mix->name().toStdString());
        ASSERT_TRUE(mix->isBuiltIn());
        EXPECT_GT(_song->leadIn(mix->name()), 0);
        EXPECT_GT(_song->tail(mix->name()), 0);
        const std::vector<MixSection *> entries = mix->mixSections()->items();
        std::vector<QString> arrangement;
        int overlaps = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            arrangement.push_back(entries[k]->name());
            // The last entry has no boundary after it to look at.
            if (k + 1 == entries.size())
                continue;
            // A track's audio overlaps the boundary when its last part in this section ends
            // after its first part in the next one starts.
            const Section *s = _song->sections()->find(entries[k]->name());
            const Section *next = _song->sections()->find(entries[k + 1]->name());
            for (Track *track : _song->tracks()->items()) {
                // Each section in the arrangement needs a part map for every track, as find is
                // followed unchecked. The map may be empty: first and last are then null and the
                // track is passed over.
                const Part *last = s->parts()->find(track->name())->last();
                const Part *first = next->parts()->find(track->name())->first();
                // first->start() counts from the next section and may be negative. With a length
                // of 88200 and a start of -4410, a last part ending after 83790 overlaps. The cast
                // keeps the sum signed; U32 plus a negative start would wrap to a huge number when
                // the sum falls below zero.
                if (last && first && last->end() > static_cast<std::int64_t>(s->length()) + first->start())
                    ++overlaps;
            }
        }
        EXPECT_GT(overlaps, 0);
        arrangements.push_back(arrangement);

        int points = 0;
        for (MixTrack *mixTrack : mix->mixTracks()->items())
            points += mixTrack->automations()->find("Volume")->levels()->size();
        EXPECT_GT(points, 0);
    }
    // Fatal, because the next line reads both elements.
    ASSERT_EQ(2u, arrangements.size());
    EXPECT_NE(arrangements[0], arrangements[1]);
}

TEST_F(DemoSongTest, LeadsAreAlternativesThatTheMixesKeepApart)
{
    int groups = 0;
    for (Section *section : _song->sections()->items()) {
        for (Group *group : section->groups()->items()) {
            ++groups;
            EXPECT_EQ(1u, group->max());
            for (const char *lead : {"Lead A", "Lead B"}) {
                // Both leads have to be in the same group, and its maximum of 1 is what makes them
                // alternatives. Only the first part of each lead is looked at.
                const Part *part = section->parts()->find(lead)->first();
                ASSERT_TRUE(part) << lead;
                EXPECT_EQ(group->name(), part->group());
            }
        }
    }
    EXPECT_GE(groups, 2);
    for (Mix *mix : _song->mixes()->items()) {
        for (MixSection *entry : mix->mixSections()->items()) {
            const Section *section = _song->sections()->find(entry->name());
            for (Group *group : section->groups()->items()) {
                // Counted afresh for each group in each entry, as a section may be arranged
                // differently each time it occurs.
                U32 on = 0;
                for (ZelkMap<MixPart> *states : entry->parts()->items()) {
                    for (MixPart *state : states->items()) {
                        const Part *part = section->parts()->find(states->name())->find(state->name());
                        // The mix state holds on or off and the section's part holds the group, so
                        // the two are joined by track name and part name. The condition adds 1 or
                        // 0.
                        on += state->isOn() && part->group() == group->name();
                    }
                }
                EXPECT_LE(on, group->max())
                    << mix->name().toStdString() << " " << entry->name().toStdString();
            }
        }
    }
}

TEST_F(DemoSongTest, ArtworkOptionsNameImagesOfSensibleSizes)
{
    // A missing image is reported and replaced by a null QImage of height 0, so the size checks
    // that follow fail instead of crashing.
    auto image = [](const QString &name) {
        const Image *found = _song->images()->find(name);
        EXPECT_TRUE(found) << name.toStdString();
        return found ? found->toImage() : QImage();
    };
    const QImage band = image(_song->options()->get("BandImage"));
    const QImage tiling = image(_song->options()->get("BandTilingImage"));
    EXPECT_GE(band.height(), 55);
    EXPECT_EQ(band.height(), tiling.height());
    EXPECT_LT(tiling.width(), band.width());
    EXPECT_FALSE(image(_song->options()->get("BackgroundImage")).isNull());
    EXPECT_FALSE(image(_song->options()->get("TrackListBackgroundImage")).isNull());
    for (Track *track : _song->tracks()->items()) {
        // The track "Lead A", for example, must name the image "Lead A_label".
        EXPECT_EQ(track->name() + "_label", track->options()->get("image"));
        const QImage label = image(track->options()->get("image"));
        EXPECT_GE(label.height(), 19);
        EXPECT_LE(label.height(), 40);
    }
}

} // namespace
