/*
 * Checks the pictures compiled into the program: that each listed one loads at its expected size,
 * has a version of twice that size, and that the metal background tiles without visible joins. One
 * list of paths and sizes feeds both the loading test and a contact sheet saved for viewing, so a
 * picture added to the list gets both. The last test checks which installed font stands in for
 * Arial.
 */
#include "gui/guitest.h"
#include "gui/widgets/pictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QPainter>

#include <cstdlib>
#include <vector>

namespace {

// The size is the logical one, in pixels at scale 1; the large file has to measure exactly double.
struct Named
{
    QString path;
    QSize size;
};

// Every picture the window's parts name, at the size they are named with.
std::vector<Named> namedPictures()
{
    std::vector<Named> list = {
        {":/gui_images/metal.xpm", {665, 30}},
        {":/gui_images/icon.xpm", {128, 128}},
        {":/gui_images/splash.png", {600, 406}},
        {":/gui_images/transport/pause_active.xpm", {34, 34}},
        {":/gui_images/counter.xpm", {161, 46}},
        {":/gui_images/counter_digits/big_colon.png", {4, 17}},
        {":/gui_images/counter_digits/small_colon.png", {3, 14}},
        {":/gui_images/rounded_frame/rounded_top_left.xpm", {11, 11}},
        {":/gui_images/rounded_frame/rounded_top.xpm", {1, 2}},
        {":/gui_images/rounded_frame/rounded_top_right.xpm", {11, 11}},
        {":/gui_images/rounded_frame/rounded_right.xpm", {2, 1}},
        {":/gui_images/rounded_frame/rounded_bottom_right.xpm", {11, 11}},
        {":/gui_images/rounded_frame/rounded_bottom.xpm", {1, 2}},
        {":/gui_images/rounded_frame/rounded_bottom_left.xpm", {11, 11}},
        {":/gui_images/rounded_frame/rounded_left.xpm", {2, 1}},
        {":/gui_images/slider/track_left.xpm", {3, 6}},
        {":/gui_images/slider/track_full.xpm", {1, 6}},
        {":/gui_images/slider/track_empty.xpm", {3, 6}},
        {":/gui_images/slider/track_right.xpm", {1, 6}},
        {":/gui_images/slider/knob_left.xpm", {5, 12}},
        {":/gui_images/slider/knob_middle.xpm", {13, 12}},
        {":/gui_images/slider/knob_right.xpm", {5, 12}},
        {":/gui_images/meter/meter_off.xpm", {115, 6}},
        {":/gui_images/meter/meter_on.xpm", {115, 6}},
        {":/gui_images/meter/meter_l.xpm", {4, 6}},
        {":/gui_images/meter/meter_r.xpm", {5, 6}},
        {":/gui_images/meter/meter_lo.xpm", {8, 8}},
        {":/gui_images/meter/meter_hi.xpm", {12, 14}},
        {":/gui_images/grid/menu_arrow_off.png", {13, 10}},
        {":/gui_images/grid/menu_arrow_on.png", {13, 10}},
        {":/gui_images/grid/drop_arrow.png", {13, 17}},
        {":/gui_images/grid/expand.xpm", {13, 13}},
        {":/gui_images/grid/collapse.xpm", {13, 13}},
        {":/gui_images/help_browser/basic_vol.xpm", {454, 209}},
        {":/gui_images/help_browser/amp_and_fade.xpm", {420, 197}},
        {":/gui_images/help_browser/chorus.xpm", {68, 24}},
        {":/gui_images/help_browser/bar.xpm", {67, 23}},
    };
    // Pause is not in this loop because only its active picture is listed, in the fixed part
    // above.
    for (const char *name : {"play", "start", "rewind", "fast_forward", "end"}) {
        for (const char *state : {"active", "inactive"})
            list.push_back({QString(":/gui_images/transport/%1_%2.xpm").arg(name, state), {34, 34}});
    }
    for (const char *name : {"load", "save", "reset", "mix", "help", "export", "www", "phone"}) {
        // The file type is part of the resource path, so the wrong one would name a picture that
        // does not exist.
        const QString ext =
            QString(name) == "load" || QString(name) == "reset" || QString(name) == "phone" ? "png" : "xpm";
        for (const char *state : {"active", "inactive", "highlighted"}) {
            // Eight names in three states, less this one, give 23 button pictures.
            if (QString(name) == "help" && QString(state) == "inactive")
                continue; // the help button uses its active picture for both
            list.push_back({QString(":/gui_images/buttons/%1_%2.%3").arg(name, state, ext), {34, 25}});
        }
    }
    for (int d = 0; d < 10; ++d) {
        list.push_back({QString(":/gui_images/counter_digits/big_%1.png").arg(d), {16, 23}});
        list.push_back({QString(":/gui_images/counter_digits/small_%1.png").arg(d), {13, 18}});
    }
    // Callers rely on the order only for the layout of the contact sheet, where metal.xpm comes
    // first.
    return list;
}

class PicturesTest : public ::testing::Test
{
protected:
    void SetUp() override { guitest::application(); }
};

TEST_F(PicturesTest, EveryNamedPictureLoadsAtItsSizeAndTwiceItsSize)
{
    for (const Named &named : namedPictures()) {
        SCOPED_TRACE(named.path.toStdString());
        const QPixmap normal = loadPicture(named.path, 1.0);
        // Fatal, so the test ends at the first picture that does not load; the trace above names
        // it.
        ASSERT_FALSE(normal.isNull());
        EXPECT_EQ(normal.size(), named.size);
        EXPECT_EQ(normal.devicePixelRatio(), 1.0);

        // The large file is also read without loadPicture(), so a missing or wrongly sized file
        // shows up by itself and not as a fault in the loading.
        const QImage large(largePictureName(named.path));
        ASSERT_FALSE(large.isNull());
        EXPECT_EQ(large.size(), named.size * 2);
        const QPixmap dense = loadPicture(named.path, 2.0);
        EXPECT_EQ(dense.devicePixelRatio(), 2.0);
        // Logical size is pixels divided by the pixel ratio: a 34 x 34 button is stored as 68 x 68
        // and still takes up 34 x 34 in the window.
        EXPECT_EQ(logicalSize(dense), named.size);
    }
}

TEST_F(PicturesTest, LargeNamesAndUnknownPaths)
{
    EXPECT_EQ(largePictureName(":/gui_images/grid/expand.xpm"), ":/gui_images/grid/expand@2x.xpm");
    // The dot belongs to a folder, not to a file ending, so the mark goes at the very end of the
    // name.
    EXPECT_EQ(largePictureName(":/gui_images/a.b/c"), ":/gui_images/a.b/c@2x");
    EXPECT_TRUE(loadPicture(":/gui_images/no_such.png", 2.0).isNull());
}

// Mean difference between two columns of an image's grey values.
double columnDifference(const QImage &image, int a, int b)
{
    // For example, greys 10 and 20 in one column against 13 and 25 in the other give (3 + 5) / 2 =
    // 4. The image must have at least one row, as the sum is divided by the height.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        sum += std::abs(qGray(image.pixel(a, y)) - qGray(image.pixel(b, y)));
    return sum / image.height();
}

// The same measure for two rows, averaged over the width, which must not be 0.
double rowDifference(const QImage &image, int a, int b)
{
    double sum = 0;
    for (int x = 0; x < image.width(); ++x)
        sum += std::abs(qGray(image.pixel(x, a)) - qGray(image.pixel(x, b)));
    return sum / image.width();
}

TEST_F(PicturesTest, MetalTilesWithoutSeams)
{
    for (const QString path : {":/gui_images/metal.xpm", ":/gui_images/metal@2x.xpm"}) {
        SCOPED_TRACE(path.toStdString());
        const QImage metal(path);
        ASSERT_FALSE(metal.isNull());
        // Both versions are measured in their own pixels, so the same code serves either size.
        const int w = metal.width(), h = metal.height();
        // Where one tile meets the next, neighbouring pixels differ no more than they do inside.
        double inside = 0, insideRows = 0;
        // Starts at 1 because each step compares a column with the one before it. The largest of
        // these differences is the limit for the join.
        for (int x = 1; x < w; ++x)
            inside = std::max(inside, columnDifference(metal, x - 1, x));
        for (int y = 1; y < h; ++y)
            insideRows = std::max(insideRows, rowDifference(metal, y - 1, y));
        // In a tiled area the last column stands next to the first column of the following copy,
        // so that pair is held to the limit found inside. In a picture of one plain colour the
        // limit is 0 and the join would have to match exactly.
        EXPECT_LE(columnDifference(metal, w - 1, 0), inside);
        EXPECT_LE(rowDifference(metal, h - 1, 0), insideRows);
    }
}

// A sheet of every picture at twice its size, for a person to look at, tall enough for all.
TEST_F(PicturesTest, ContactSheet)
{
    const int width = 1400;
    QImage sheet(width, 2400, QImage::Format_ARGB32);
    sheet.fill(QColor(128, 128, 128));
    QPainter painter(&sheet);
    // x and y are the top left corner of the next picture; rowHeight is the tallest one in the
    // current row so far.
    int x = 10, y = 10, rowHeight = 0;
    for (const Named &named : namedPictures()) {
        const QImage large(largePictureName(named.path));
        // Starts a new row when the picture would run into the right margin. The large metal
        // picture is 1330 wide and ends at 1340, within the limit of 1390. The icon, 256 wide,
        // would then start at 1350 and end at 1606, so it moves to x = 10 and y = 10 + 60 + 10 =
        // 80.
        if (x + large.width() > width - 10) {
            x = 10;
            y += rowHeight + 10;
            rowHeight = 0;
        }
        painter.drawImage(x, y, large);
        x += large.width() + 10;
        rowHeight = std::max(rowHeight, large.height());
    }
    // Painting has to be finished before the image is copied and saved.
    painter.end();
    // Drawing below the image's edge is silently cut off, so without this check the last rows
    // could be lost unnoticed. The same sum then trims the saved sheet to the part in use.
    EXPECT_LE(y + rowHeight + 10, sheet.height()) << "the sheet is too short for the pictures";
    EXPECT_TRUE(sheet.copy(0, 0, width, y + rowHeight + 10).save(guitest::screenshotPath("pictures@2x.png")));
}

} // namespace

namespace {

TEST_F(PicturesTest, ArialResolvesToAnInstalledSansFont)
{
    // Has to come before the font is looked up, because the substitutes take effect when Qt
    // searches for a match.
    installFontSubstitutes();
    // QFontInfo tells which family was really found, while QFont would only repeat the requested
    // name.
    const QString family = QFontInfo(QFont("Arial", 12)).family();
    EXPECT_TRUE(family == "Liberation Sans" || family == "Arimo" || family == "DejaVu Sans")
        << family.toStdString();
}

} // namespace
