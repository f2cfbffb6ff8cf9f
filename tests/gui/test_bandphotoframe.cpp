/*
 * Drives the band banner widget through real songs and checks its height, its colours and the
 * pixels it paints. Each test puts options naming pictures into the fixture's song and then hands
 * the song to a frame with setSong. The painting tests also activate a mix, size the frame and
 * inspect a screenshot of it. Solid picture colours let a single pixel tell which picture was
 * drawn at that spot.
 */
#include "gui/geometry/rowlayout.h"
#include "gui/guitest.h"
#include "gui/widgets/bandphotoframe.h"
#include "model/song.h"
#include "support/modelfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The frames are locals of the tests and get a raw pointer to the song, so the fixture's song
// outlives each of them.
class BandPhotoFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is constructed.
        guitest::application();
        song = std::make_unique<Song>("song", "", "id", "", "", 0.0f);
        // Picture and tile are both 70 high but 60 and 7 wide, so the height checks expect 70 and
        // the pixel checks can place the seam at x = 60.
        song->images()->add(songfixtures::makeImage("Band", songfixtures::png(60, 70, QColor(0, 0, 200))));
        song->images()->add(songfixtures::makeImage("Tile", songfixtures::png(7, 70, QColor(0, 160, 0))));
        // Named "": found by no missing option.
        song->images()->add(songfixtures::makeImage("", songfixtures::png(9, 90, QColor(200, 0, 0))));
    }

    std::unique_ptr<Song> song;
};

// The band picture decides: without it a valid tile counts for nothing and the height stays at 55,
// while a missing tile does no harm.
TEST_F(BandPhotoFrameTest, PicturesFromOptions)
{
    BandPhotoFrame frame(nullptr);
    EXPECT_EQ(frame.minimumHeight(), 55);
    struct Case
    {
        // A null band leaves the option unset, which is a different case from naming a picture
        // that the song lacks.
        const char *band, *tiling;
        bool pictures;
    } cases[] = {{"Band", "Tile", true},
                 {"Band", "Missing", true},
                 {"Missing", "Tile", false},
                 {nullptr, "Tile", false},
                 {"", "Tile", false}};
    for (const Case &c : cases) {
        // A std::string must not be built from a null pointer, hence the dash.
        SCOPED_TRACE(std::string(c.band ? c.band : "-") + " " + c.tiling);
        auto *options = new Options;
        if (c.band)
            options->set("BandImage", c.band);
        options->set("BandTilingImage", c.tiling);
        song->setOptions(options);
        // The same frame serves all cases, so setSong must also drop the pictures of the case
        // before.
        frame.setSong(song.get());
        EXPECT_EQ(frame.hasPictures(), c.pictures);
        EXPECT_EQ(frame.minimumHeight(), c.pictures ? 70 : 55);
    }
    frame.setSong(nullptr);
    EXPECT_FALSE(frame.hasPictures());
}

// Pictures of any size leave the banner no taller than its cap, scaled as a whole with their
// tiles; a picture lower than the texts leaves them room.
TEST_F(BandPhotoFrameTest, HeightIsCappedAndLeavesTheTextsRoom)
{
    song->images()->add(songfixtures::makeImage("Huge", songfixtures::png(4000, 3000, QColor(0, 0, 200))));
    song->images()->add(songfixtures::makeImage("HugeTile", songfixtures::png(40, 3000, QColor(0, 160, 0))));
    song->images()->add(songfixtures::makeImage("Strip", songfixtures::png(300, 12, QColor(0, 0, 200))));
    modelfixture::addMix(*song, "My Mix", true, {});
    song->setActiveMix("My Mix");
    song->options()->set("BandImage", "Huge");
    song->options()->set("BandTilingImage", "HugeTile");
    BandPhotoFrame frame(nullptr);
    frame.setSong(song.get());
    EXPECT_EQ(MAX_BANNER_HEIGHT, frame.minimumHeight());
    frame.resize(600, frame.minimumHeight());
    QImage image = guitest::shot(&frame);
    // 4000 × 3000 scaled to 266 × 200, the tile to 2 × 200 after it.
    EXPECT_EQ(QColor(image.pixel(260, 190)), QColor(0, 0, 200));
    EXPECT_EQ(QColor(image.pixel(270, 190)), QColor(0, 160, 0));

    song->options()->set("BandImage", "Strip");
    song->options()->set("BandTilingImage", "");
    // Passing the same song again makes the frame take up the changed options.
    frame.setSong(song.get());
    const int texts = bannerTextsHeight(frame.font());
    EXPECT_EQ(std::max(12, texts), frame.minimumHeight());
    EXPECT_GT(texts, 30) << "two lines of text";
    frame.resize(300, frame.minimumHeight());
    image = guitest::shot(&frame);
    // The creator's line ("tester") is drawn in full below the picture's strip.
    int white = 0;
    // With texts above 30 the scan starts at row 15 or lower, clear of the 12 rows of the strip,
    // so white found here comes from the text.
    for (int y = texts / 2; y < frame.height(); ++y) {
        for (int x = 200; x < 295; ++x)
            white += QColor(image.pixel(x, y)) == QColor(Qt::white);
    }
    EXPECT_GT(white, 10) << "the creator below the name";
}

TEST_F(BandPhotoFrameTest, PaintsBandTilesAndMixName)
{
    song->options()->set("BandImage", "Band");
    song->options()->set("BandTilingImage", "Tile");
    song->options()->set("BandframeTextColor", "255, 255, 0");
    song->options()->set("BandframeShadowTextColor", "bad");
    modelfixture::addMix(*song, "My Mix", true, {});
    song->setActiveMix("My Mix");
    BandPhotoFrame frame(nullptr);
    frame.setSong(song.get());
    EXPECT_EQ(frame.textColour(), QColor(255, 255, 0));
    EXPECT_EQ(frame.shadowColour(), QColor(0, 0, 0)) << "an unreadable colour gives the default";
    frame.resize(300, 70);
    const QImage image = guitest::shot(&frame);
    // Row 60 lies below the mix name, so these pixels show bare pictures. The band covers x 0 to
    // 59 and tiles of 7 follow: 60 + 34 × 7 = 298, so the last tile starts at 298 and is cut off
    // by the edge at 300.
    EXPECT_EQ(QColor(image.pixel(5, 60)), QColor(0, 0, 200));
    EXPECT_EQ(QColor(image.pixel(70, 60)), QColor(0, 160, 0)) << "tiles to the right edge";
    EXPECT_EQ(QColor(image.pixel(298, 60)), QColor(0, 160, 0));
    int yellow = 0;
    // Only pure yellow counts; smoothed glyph edges blend with what is behind them, so the check
    // asks for a minimum and not an exact number.
    for (int y = 8; y < 30; ++y) {
        for (int x = 150; x < 295; ++x)
            yellow += QColor(image.pixel(x, y)) == QColor(255, 255, 0);
    }
    EXPECT_GT(yellow, 10) << "the mix name at the top right";
}

TEST_F(BandPhotoFrameTest, BandPictureShowsWithoutTiles)
{
    song->options()->set("BandImage", "Band");
    modelfixture::addMix(*song, "My Mix", true, {});
    song->setActiveMix("My Mix");
    BandPhotoFrame frame(nullptr);
    frame.setSong(song.get());
    frame.resize(300, 70);
    const QImage image = guitest::shot(&frame);
    EXPECT_EQ(QColor(image.pixel(5, 60)), QColor(0, 0, 200));
    // x = 70 is past the 60 wide picture: neither tile nor band colour may appear, so the picture
    // is not stretched or repeated either.
    EXPECT_NE(QColor(image.pixel(70, 60)), QColor(0, 160, 0)) << "no tiles";
    EXPECT_NE(QColor(image.pixel(70, 60)), QColor(0, 0, 200));
}

TEST_F(BandPhotoFrameTest, WithoutMixesPaintsNothingAndClicksEmit)
{
    BandPhotoFrame frame(nullptr);
    frame.setSong(song.get());
    frame.resize(200, 55);
    guitest::shot(&frame); // no mix: nothing to draw, no failure
    QSignalSpy clicked(&frame, &BandPhotoFrame::clicked);
    // The click needs no mix and no picture to be reported.
    QTest::mouseClick(&frame, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
