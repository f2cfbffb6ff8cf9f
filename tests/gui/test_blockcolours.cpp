/*
 * Checks how a track's hue and its saturation and value factors become the colours of its blocks
 * and volume line, on light and dark backgrounds. Colours are compared as text, with both sides
 * passing through the same conversion, so rounding in RGB does not cause false differences. One
 * test feeds numbers straight in; the other goes through the option strings.
 */
#include "gui/geometry/blockcolours.h"
#include "model/options.h"

#include <gtest/gtest.h>

namespace {

// A grey or black colour has no hue and reads as -1. Alpha is taken from the colour itself and
// printed last.
std::string text(const QColor &c)
{
    const QColor hsv = c.toHsv();
    return std::to_string(hsv.hsvHue()) + " " + std::to_string(hsv.hsvSaturation()) + " " +
           std::to_string(hsv.value()) + " " + std::to_string(c.alpha());
}

// Hue, saturation and value as the colour was made, read back through RGB: compare with a
// colour made the same way.
std::string expected(int h, int s, int v, int a = 255)
{
    return text(QColor::fromHsv(h, s, v, a).toRgb());
}

TEST(BlockColoursTest, TableOfTracks)
{
    struct Case
    {
        const char *what;
        // Hue is an angle, so it wraps where the factors' products are clamped: -30 becomes 330.
        int hue;
        float sat, val;
        bool dark;
        std::string outline, top, bottom, offOutline, offFill;
    } cases[] = {
        {"defaults on a light background", 255, 1.0f, 1.0f, false, expected(255, 186, 120),
         expected(255, 60, 249), expected(255, 120, 190), expected(255, 56, 200),
         expected(255, 20, 240, 190)},
        {"defaults on a dark background", 255, 1.0f, 1.0f, true, expected(255, 186, 160),
         expected(255, 60, 249), expected(255, 120, 190), expected(255, 56, 120),
         expected(255, 70, 100, 190)},
        {"factors below one, products truncated", 30, 0.75f, 0.5f, false, expected(30, 139, 60),
         expected(30, 45, 124), expected(30, 90, 95), expected(30, 42, 103), expected(30, 15, 240, 190)},
        // 1.3f is a little below 1.3: products just under a whole number truncate below it.
        {"factors of 1.3 are clamped to 255", 100, 1.3f, 1.3f, true, expected(100, 241, 207),
         expected(100, 77, 255), expected(100, 155, 246), expected(100, 72, 155),
         expected(100, 90, 100, 190)},
        {"hue 360 is hue 0", 360, 1.0f, 1.0f, false, expected(0, 186, 120), expected(0, 60, 249),
         expected(0, 120, 190), expected(0, 56, 200), expected(0, 20, 240, 190)},
        {"a negative hue wraps", -30, 1.0f, 1.0f, false, expected(330, 186, 120), expected(330, 60, 249),
         expected(330, 120, 190), expected(330, 56, 200), expected(330, 20, 240, 190)},
        {"huge factors stay in range", 10, 1e30f, 1e30f, false, expected(10, 255, 255),
         expected(10, 255, 255), expected(10, 255, 255), expected(10, 255, 200), expected(10, 255, 240, 190)},
        {"negative factors give zero", 10, -2.0f, -2.0f, true, expected(10, 0, 0), expected(10, 0, 0),
         expected(10, 0, 0), expected(10, 0, 0), expected(10, 0, 100, 190)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const BlockColours b = blockColours(c.hue, c.sat, c.val, c.dark);
        EXPECT_EQ(text(b.outline), c.outline);
        EXPECT_EQ(text(b.top), c.top);
        EXPECT_EQ(text(b.bottom), c.bottom);
        EXPECT_EQ(text(b.offOutline), c.offOutline);
        EXPECT_EQ(text(b.offFill), c.offFill);
    }
}

TEST(BlockColoursTest, FromOptions)
{
    Options track, song;
    // The factors are stored as text with a trailing "f", which must not stop them from being read
    // as numbers.
    track.set("track_hue", "200");
    track.set("track_sat_factor", "0.50f");
    track.set("track_val_factor", "1.00f");
    song.set("DarkBackground", "true");
    const BlockColours b = blockColours(track, song);
    // 186 × 0.5 = 93, and 160 is the outline's value on a dark background.
    EXPECT_EQ(text(b.outline), expected(200, 93, 160));
    EXPECT_EQ(text(b.offFill), expected(200, 35, 100, 190));
    // Only offFill is compared again, as both its numbers depend on the background: saturation 70
    // × 0.5 = 35 turns into 20 × 0.5 = 10, and value 100 into 240.
    song.set("DarkBackground", "yes");
    EXPECT_EQ(text(blockColours(track, song).offFill), expected(200, 10, 240, 190))
        << "only \"true\" is dark";

    // The line has the numbers of a block's bottom colour, 120 × 0.5 = 60 and 190; the point
    // differs only in its darker value. Neither takes the song's options, so the background has no
    // say.
    EXPECT_EQ(text(volumeLineColour(track)), expected(200, 60, 190));
    EXPECT_EQ(text(volumePointColour(track)), expected(200, 60, 100));
    const Options empty;
    EXPECT_EQ(text(volumeLineColour(empty)), expected(255, 120, 190)) << "defaults: hue 255, factors 1";
}

} // namespace
