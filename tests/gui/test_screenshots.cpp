/*
 * Builds real widgets, shows them in a window and checks the rendered pixels, then saves PNG
 * pictures for a person to view. The first test fills a grid layout and remembers which picture
 * each button should show. Once the window is exposed, it takes one shot and looks for those
 * pictures at the positions the layout gave them. The second test samples a help page for its
 * background and its heading. Saving comes last, so a failed ASSERT leaves that test's pictures
 * unwritten.
 */
#include "gui/dialogs/helpbrowser.h"
#include "gui/guitest.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/display.h"
#include "gui/widgets/linedframe.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/multistage.h"
#include "gui/widgets/pictures.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/transportbutton.h"
#include "model/song.h"
#include "support/modelfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QGridLayout>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The window's parts laid out as the main window lays them out, on the metal, for a person
// to look at (build/screenshots/); sampled where the layout puts each part.
TEST(ScreenshotTest, WidgetsOnTheMetal)
{
    // Qt needs its application object before the first widget or pixmap is made, so this call
    // stays first.
    guitest::application();
    installFontSubstitutes();
    QWidget window;
    QPalette palette = window.palette();
    palette.setBrush(QPalette::Window, QBrush(loadPicture(":/gui_images/metal.xpm")));
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    auto song = std::make_unique<Song>("song", "", "id", "", "", 0.0f);
    song->images()->add(songfixtures::makeImage("Band", songfixtures::png(300, 60, QColor(40, 70, 110))));
    song->images()->add(songfixtures::makeImage("Tile", songfixtures::png(10, 60, QColor(30, 50, 80))));
    // The option values must match the names given to the two images above, as the options refer
    // to images by name.
    song->options()->set("BandImage", "Band");
    song->options()->set("BandTilingImage", "Tile");
    modelfixture::addMix(*song, "Sunday Morning Mix", true, {});
    song->setActiveMix("Sunday Morning Mix");

    // Two columns: the banner and the line span both in rows 0 and 1, while row 2 has the file
    // buttons on the left and the transport parts on the right.
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(7);

    auto *bannerFrame = new LinedFrame;
    auto *bannerLayout = new QHBoxLayout(bannerFrame);
    bannerLayout->setContentsMargins(1, 1, 1, 1);
    auto *banner = new BandPhotoFrame(bannerFrame);
    banner->setSong(song.get());
    bannerLayout->addWidget(banner);
    grid->addWidget(bannerFrame, 0, 0, 1, 2);

    auto *lineFrame = new LinedFrame;
    auto *lineLayout = new QHBoxLayout(lineFrame);
    lineLayout->setContentsMargins(2, 2, 2, 2);
    auto *stage = new MultiStage;
    stage->setAutoFillBackground(true);
    stage->setFixedHeight(38);
    stage->setLineColour(QColor::fromHsv(20, 120, 190));
    stage->setPointOutlineColour(QColor::fromHsv(20, 120, 100));
    stage->setPoints({{0.1, 0.2}, {0.3, 0.8}, {0.6, 0.8}, {0.9, 0.4}});
    lineLayout->addWidget(stage);
    grid->addWidget(lineFrame, 1, 0, 1, 2);

    // File buttons in two rows.
    std::vector<std::unique_ptr<QPixmap>> pictures;
    // Each button and the picture it shows.
    std::vector<std::pair<QWidget *, const QPixmap *>> shown;
    // Each pixmap has its own allocation, so the pointers given to buttons and kept in shown stay
    // valid when the vector grows.
    auto picture = [&](const QString &path) {
        pictures.push_back(std::make_unique<QPixmap>(loadPicture(path)));
        return pictures.back().get();
    };
    // This layout has no parent widget yet. Its buttons become children of the window, which then
    // deletes them, when the grid takes the layout in.
    auto *files = new QVBoxLayout;
    files->setSpacing(6);
    const char *rows[2][4] = {{"load", "save", "reset", "mix"}, {"help", "export", "www", "phone"}};
    for (auto &row : rows) {
        auto *line = new QHBoxLayout;
        line->setSpacing(3);
        for (const char *name : row) {
            const QString ext =
                QString(name) == "load" || QString(name) == "reset" || QString(name) == "phone" ? "png"
                                                                                                : "xpm";
            const QString base = QString(":/gui_images/buttons/%1_").arg(name);
            // The help button gets its active picture for both states, so help_active.xpm is
            // loaded twice.
            const QString inactive = QString(name) == "help" ? "active" : "inactive";
            QPixmap *active = picture(base + "active." + ext);
            QPixmap *off = picture(base + inactive + "." + ext);
            auto *button = new TransportButton(active, off, picture(base + "highlighted." + ext));
            // Only mix is disabled, so one button is expected to show its inactive picture and the
            // other seven their active one.
            button->setEnabled(QString(name) != "mix");
            shown.emplace_back(button, button->isEnabled() ? active : off);
            line->addWidget(button);
        }
        line->addStretch(1000);
        files->addLayout(line);
    }
    files->addStretch(300);
    grid->addLayout(files, 2, 0);

    auto *transportColumn = new QVBoxLayout;
    auto *slider = new Slider;
    slider->setRange(0, 1000);
    slider->setValue(370);
    transportColumn->addWidget(slider);
    auto *row = new QHBoxLayout;
    auto *display = new widgets::Display;
    // 1 h, 2 min and 3 s are 3723 s, which at 44100 a second gives 164,184,300, well within 32
    // unsigned bits.
    display->setPosition((3600 + 2 * 60 + 3) * 44100u);
    row->addWidget(display);
    row->addStretch(300);
    row->addSpacing(10);
    auto *transport = new RoundedFrame;
    auto *buttons = new QHBoxLayout(transport);
    buttons->setSpacing(4);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->addSpacing(2);
    for (const char *name : {"start", "rewind", "pause", "fast_forward", "end"}) {
        const QString base = QString(":/gui_images/transport/%1_").arg(name);
        // Pause takes the play button's inactive picture; the others build the path from their own
        // name. These buttons stay enabled, so the active picture is the one checked below.
        const QString inactive =
            QString(name) == "pause" ? ":/gui_images/transport/play_inactive.xpm" : base + "inactive.xpm";
        QPixmap *active = picture(base + "active.xpm");
        auto *button = new TransportButton(active, picture(inactive));
        shown.emplace_back(button, active);
        buttons->addWidget(button);
    }
    buttons->addSpacing(2);
    row->addWidget(transport);
    row->addStretch(300);
    row->addSpacing(10);
    auto *meters = new MeterFrame;
    for (int i = 0; i < 6; ++i)
        meters->setLevels(0.72f, 0.55f);
    row->addWidget(meters);
    transportColumn->addLayout(row);
    grid->addLayout(transportColumn, 2, 1);

    window.resize(820, 250);
    window.show();
    // Positions are read only after this, since the layout has placed the children by the time the
    // window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage image = guitest::shot(&window);
    const QImage metal = loadPicture(":/gui_images/metal.xpm").toImage();
    // The point (3, 3) lies inside the 10-pixel margin, where no part covers the background. The
    // brush tiles from the window's corner, so the same coordinates apply in the picture.
    EXPECT_EQ(image.pixelColor(3, 3), metal.pixelColor(3, 3)) << "the metal shows around the parts";
    for (const auto &[button, shows] : shown)
        EXPECT_TRUE(guitest::showsPicture(image, shows->toImage(), button->mapTo(&window, QPoint())))
            << "a button at " << button->x() << ", " << button->y();
    // 1:02:03
    const auto digit = [](const char *name) {
        return loadPicture(QString(":/gui_images/counter_digits/%1.png").arg(name)).toImage();
    };
    // Only the non-zero digits are checked: the hour, the last minute digit and the last second
    // digit, at offsets from the display's own corner.
    EXPECT_TRUE(guitest::showsPicture(image, digit("big_1"), display->mapTo(&window, QPoint(32, 11))));
    EXPECT_TRUE(guitest::showsPicture(image, digit("big_2"), display->mapTo(&window, QPoint(81, 11))));
    EXPECT_TRUE(guitest::showsPicture(image, digit("small_3"), display->mapTo(&window, QPoint(125, 15))));
    const Meter *left = meters->leftMeter();
    // The width comes from the meter itself, so the check holds however the six setLevels calls
    // moved the level. A width of 0 or 1 would leave next to nothing to compare.
    ASSERT_GT(left->litWidth(), 1);
    EXPECT_TRUE(guitest::showsPicture(
        image,
        loadPicture(":/gui_images/meter/meter_on.xpm").toImage().copy(0, 0, left->litWidth(), left->height()),
        left->mapTo(&window, QPoint())))
        << "the left meter lit to its level";
    EXPECT_TRUE(window.grab().save(guitest::screenshotPath("widgets.png")));
    EXPECT_TRUE(transport->grab().save(guitest::screenshotPath("transport.png")));
    EXPECT_TRUE(display->grab().save(guitest::screenshotPath("display.png")));
    EXPECT_TRUE(meters->grab().save(guitest::screenshotPath("meterframe.png")));
}

TEST(ScreenshotTest, HelpBrowser)
{
    guitest::application();
    HelpBrowser help;
    help.resize(620, 900);
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    // The page's corner is its background; the heading is drawn across the top.
    const QImage image = guitest::shot(&help);
    // The text is painted in the viewport, whose corner can lie inside the view's frame, so
    // samples are measured from there.
    const QWidget *page = help.view()->viewport();
    const QPoint origin = page->mapTo(&help, QPoint());
    EXPECT_EQ(image.pixelColor(origin + QPoint(1, 1)), page->palette().color(QPalette::Base));
    // The corner check alone would also pass on an empty page. Each pixel darker than grey 100 in
    // the top 50 rows adds one, and more than 100 of them must be found.
    int dark = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < page->width(); ++x)
            dark += qGray(image.pixel(origin + QPoint(x, y))) < 100;
    }
    EXPECT_GT(dark, 100) << "dark pixels of the heading";
    EXPECT_TRUE(help.grab().save(guitest::screenshotPath("helpbrowser.png")));
}

} // namespace
