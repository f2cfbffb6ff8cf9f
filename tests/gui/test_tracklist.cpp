#include "gui/guitest.h"
#include "gui/views/grid.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/tracklane.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/letterbutton.h"
#include "gui/widgets/pictures.h"
#include "model/song.h"
#include "support/modelfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QTest>

#include <memory>
#include <string>

namespace {

// Four tracks: a name, a 40-px picture, a 1 × 60,000 picture (capped at 200 high) and a
// 2000 × 100 picture (capped at 400 wide, so 20 high).
std::unique_ptr<Song> labelledSong()
{
    auto song = std::make_unique<Song>("song", "", "id", "", "", 0.0f);
    song->images()->add(songfixtures::makeImage("Tall", songfixtures::png(30, 40, QColor(200, 40, 40))));
    song->images()->add(songfixtures::makeImage("Needle", songfixtures::png(1, 60000, QColor(40, 200, 40))));
    song->images()->add(songfixtures::makeImage("Wide", songfixtures::png(2000, 100, QColor(40, 40, 200))));
    modelfixture::addTrack(*song, "Drums", 0);
    modelfixture::addTrack(*song, "Bass", 1)->options()->set("image", "Tall");
    modelfixture::addTrack(*song, "Keys", 2)->options()->set("image", "Needle");
    modelfixture::addTrack(*song, "Pad", 3)->options()->set("image", "Wide");
    modelfixture::addTrack(*song, "Vox", 4)->options()->set("image", "Missing");
    modelfixture::addSection(*song, "A", 0, 1000);
    modelfixture::addSection(*song, "B", 1000, 3000);
    modelfixture::addMix(*song, "Mix", true, {"A", "B", "A"});
    song->setActiveMix("Mix");
    return song;
}

// Beside a lane's name or picture: the 6-px margin, a 4-px gap, the M and S buttons (16 px
// each, 2 apart), a 4-px gap, the 13-px expand button and 3 px right of it.
constexpr int CHROME = 6 + 4 + 34 + 4 + 13 + 3;

class TrackListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        guitest::application();
        song = labelledSong();
        list = std::make_unique<TrackList>();
        list->resize(500, 700);
        list->setSong(song.get());
        list->show();
        QObject::connect(list.get(), qOverload<QString>(&TrackList::clicked),
                         [this](const QString &track) { note("clicked " + track); });
        QObject::connect(list.get(), qOverload<>(&TrackList::clicked), [this] { note("clicked"); });
        QObject::connect(list.get(), &TrackList::expanded, [this](const QString &track, bool on) {
            note((on ? "expanded " : "collapsed ") + track);
        });
    }

    void note(const QString &line) { log += (log.empty() ? "" : ", ") + line.toStdString(); }

    TrackLane *lane(int t) const { return list->lanes().at(size_t(t)); }
    ExpandButton *button(int t) const { return lane(t)->expandButton(); }

    // The lanes, captions and separators stand where the shared layout puts them.
    void expectRows(const std::vector<TrackRow> &rows, const std::string &what)
    {
        const RowLayout expected(rows);
        const QImage image = guitest::shot(list.get());
        ASSERT_EQ(rows.size(), list->lanes().size()) << what;
        for (size_t t = 0; t < rows.size(); ++t) {
            const int w = list->width();
            EXPECT_EQ(expected.laneRect(int(t), w), lane(int(t))->geometry()) << what << ", lane " << t;
            const TrackController *controller = list->controllers()[t];
            EXPECT_EQ(rows[t].expanded, controller->isVisible()) << what << ", controller " << t;
            if (rows[t].expanded) {
                EXPECT_EQ(expected.controllerRect(int(t), w), controller->geometry())
                    << what << ", controller " << t;
            }
            const int y = expected.separatorRect(int(t), w).top();
            EXPECT_EQ(QColor(192, 192, 192), image.pixelColor(2, y)) << what << ", separator " << t;
            EXPECT_EQ(QColor(Qt::white), image.pixelColor(2, y - 1)) << what << ", above separator " << t;
        }
        EXPECT_EQ(expected.height(), list->minimumHeight()) << what;
    }

    std::unique_ptr<Song> song;
    std::unique_ptr<TrackList> list;
    std::string log;
};

TEST_F(TrackListTest, RowsLineUpWithTheSharedLayout)
{
    std::vector<TrackRow> rows = {{19, false}, {40, false}, {200, false}, {20, false}, {19, false}};
    expectRows(rows, "collapsed");

    QTest::mouseClick(button(1), Qt::LeftButton);
    QTest::mouseClick(button(3), Qt::LeftButton);
    rows[1].expanded = rows[3].expanded = true;
    expectRows(rows, "two expanded");

    QTest::mouseClick(button(1), Qt::LeftButton);
    rows[1].expanded = false;
    expectRows(rows, "one collapsed again");
    EXPECT_EQ("expanded Bass, expanded Pad, collapsed Bass", log);
    EXPECT_EQ(RowLayout::CONTROLLER_HEIGHT, list->controllers()[3]->height());
}

TEST_F(TrackListTest, LabelPicturesAreCappedAndSizeTheLane)
{
    const struct
    {
        const char *what;
        int track;
        QSize label;
        int height;
    } rows[] = {
        {"name only", 0, QSize(0, 0), 19},
        {"40 px picture", 1, QSize(30, 40), 40},
        {"1 x 60,000 picture", 2, QSize(1, 200), 200},
        {"2000 x 100 picture", 3, QSize(400, 20), 20},
        {"option naming no image", 4, QSize(0, 0), 19},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.label, lane(row.track)->label().size()) << row.what;
        EXPECT_EQ(row.height, lane(row.track)->height()) << row.what;
    }
    EXPECT_EQ(400 + CHROME, lane(3)->minimumWidth());
    EXPECT_EQ(400 + CHROME, list->sizeHint().width());
    EXPECT_EQ(lane(0)->fontMetrics().horizontalAdvance("Drums") + CHROME, lane(0)->minimumWidth());

    // The picture is drawn 6 px in, centred in a taller lane.
    const QImage image = guitest::shot(lane(1));
    EXPECT_EQ(QColor(200, 40, 40), image.pixelColor(6, 0));
    EXPECT_EQ(QColor(200, 40, 40), image.pixelColor(35, 39));
}

// A name of any length leaves the list no wider than a label picture may make it: it is cut
// short with "…" and the whole name is the lane's tool tip. Also where the list is as narrow as
// it may be, the names and the pictures end left of the M button: nothing is drawn under it.
TEST_F(TrackListTest, LongNamesAreElidedWithinTheLabelWidth)
{
    const QString longName = QString("Lead vocal take ").repeated(20);
    auto other = labelledSong();
    modelfixture::addTrack(*other, longName, 5);
    list->setSong(other.get());
    ASSERT_EQ(6u, list->lanes().size());
    TrackLane *longLane = lane(5);
    EXPECT_EQ(MAX_LABEL_WIDTH + CHROME, longLane->minimumWidth());
    EXPECT_EQ(MAX_LABEL_WIDTH + CHROME, list->sizeHint().width()) << "no wider than the widest picture";
    const QString shown = longLane->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(longName.startsWith(shown.chopped(1)));
    EXPECT_LE(longLane->fontMetrics().horizontalAdvance(shown), MAX_LABEL_WIDTH);
    EXPECT_EQ(longName, longLane->toolTip());

    const struct
    {
        const char *what;
        int width;
    } widths[] = {
        {"wide list", 700},
        {"list at its size hint", list->sizeHint().width()},
    };
    for (const auto &w : widths) {
        list->resize(w.width, list->height());
        for (size_t t = 0; t < list->lanes().size(); ++t) {
            TrackLane *l = lane(int(t));
            const int muteX = list->muteButton(t)->x();
            ASSERT_TRUE(list->muteButton(t)->isVisible()) << w.what << ", lane " << t;
            EXPECT_EQ(l->controlsLeft(), muteX) << w.what << ", lane " << t;
            const int contentRight = l->label().isNull()
                                         ? 6 + l->fontMetrics().horizontalAdvance(l->shownText())
                                         : 6 + l->label().width();
            EXPECT_LT(contentRight, muteX) << w.what << ", lane " << t;
            // Without the buttons, the lane shows nothing where they stand.
            list->muteButton(t)->hide();
            list->soloButton(t)->hide();
            const QImage image = guitest::shot(l);
            list->muteButton(t)->show();
            list->soloButton(t)->show();
            const QColor blank = image.pixelColor(image.width() - 1, 0);
            int drawn = 0;
            for (int x = muteX; x < l->expandButton()->x() - 3; ++x) {
                for (int y = 0; y < image.height(); ++y)
                    drawn += image.pixelColor(x, y) != blank;
            }
            EXPECT_EQ(0, drawn) << w.what << ", lane " << t << ": pixels drawn under the buttons";
        }
    }

    EXPECT_EQ("Drums", lane(0)->shownText().toStdString()) << "a short name stays whole";
    EXPECT_TRUE(lane(0)->toolTip().isEmpty());
}

TEST_F(TrackListTest, PressesOnALane)
{
    const int buttonX = button(0)->x();
    ASSERT_EQ(lane(0)->width() - 3 - 13, buttonX) << "bottom-right corner, 3 px in";
    ASSERT_EQ(lane(0)->height() - 13, button(0)->y());
    const struct
    {
        const char *what;
        int x;
        const char *expected;
    } rows[] = {
        {"on the name", 10, "clicked Drums"},
        {"just left of the gap", buttonX - 4, "clicked Drums"},
        {"in the 3 px gap: expands", buttonX - 3, "expanded Drums"},
        {"right of the button: collapses", lane(0)->width() - 1, "collapsed Drums"},
    };
    for (const auto &row : rows) {
        log.clear();
        QTest::mouseClick(lane(0), Qt::LeftButton, {}, QPoint(row.x, 5));
        EXPECT_EQ(row.expected, log) << row.what;
    }

    log.clear();
    QTest::mouseClick(list.get(), Qt::LeftButton, {}, QPoint(10, list->height() - 5));
    EXPECT_EQ("clicked", log) << "below the rows";
}

TEST_F(TrackListTest, SameSongKeepsTheRowsAnotherRebuildsThem)
{
    QTest::mouseClick(button(2), Qt::LeftButton);
    TrackLane *before = lane(2);
    list->setSong(song.get());
    EXPECT_EQ(before, lane(2));
    EXPECT_TRUE(list->controllers()[2]->isVisible()) << "expansion kept";

    // The same song read again (a saved mix): new rows, the expansion kept where the track is
    // still there; a track that went is forgotten.
    auto again = labelledSong();
    again->tracks()->remove("Pad");
    QTest::mouseClick(button(3), Qt::LeftButton);
    log.clear();
    list->setSong(again.get());
    EXPECT_EQ(again->tracks()->at(2), lane(2)->track());
    EXPECT_TRUE(list->controllers()[2]->isVisible()) << "the same song keeps the expansion";
    EXPECT_TRUE(button(2)->isExpanded());
    EXPECT_EQ(list->rowLayout().controllerRect(2, list->width()), list->controllers()[2]->geometry());
    EXPECT_FALSE(list->controllers()[3]->isVisible()) << "Vox was not expanded";
    EXPECT_EQ("", log) << "nothing to tell the grid: it keeps its own";

    auto other = std::make_unique<Song>("other", "", "other id", "", "", 0.0f);
    modelfixture::addTrack(*other, "Drums", 0);
    modelfixture::addTrack(*other, "Bass", 1);
    modelfixture::addTrack(*other, "Keys", 2);
    list->setSong(other.get());
    EXPECT_EQ(other->tracks()->at(2), lane(2)->track());
    EXPECT_FALSE(list->controllers()[2]->isVisible()) << "another song starts collapsed";
    EXPECT_FALSE(button(2)->isExpanded());

    list->setSong(nullptr);
    EXPECT_TRUE(list->lanes().empty());
    EXPECT_EQ(0, list->minimumHeight());
}

TEST_F(TrackListTest, BackgroundPictureFillsTheList)
{
    auto other = labelledSong();
    other->images()->add(songfixtures::makeImage("Back", songfixtures::png(8, 8, QColor(20, 60, 90))));
    other->options()->set("TrackListBackgroundImage", "Back");
    list->setSong(other.get());
    const QImage image = guitest::shot(list.get());
    EXPECT_EQ(QColor(20, 60, 90), image.pixelColor(list->width() - 2, list->height() - 2));
}

// A picture named "" is no picture of a missing option: the list, the grid and the lanes
// stay plain.
TEST_F(TrackListTest, AMissingPictureOptionNamesNoPicture)
{
    auto other = labelledSong();
    other->complete();
    other->images()->add(songfixtures::makeImage("", songfixtures::png(30, 40, QColor(200, 0, 0))));
    other->tracks()->find("Bass")->options()->set("image", "");
    list->setSong(other.get());
    EXPECT_TRUE(lane(1)->label().isNull()) << "an empty image option";
    EXPECT_TRUE(lane(0)->label().isNull()) << "no image option";
    EXPECT_EQ(19, lane(1)->height());
    QImage image = guitest::shot(list.get());
    EXPECT_EQ(QColor(Qt::white), image.pixelColor(list->width() - 2, list->height() - 2));

    Grid grid;
    grid.resize(300, 300);
    grid.setSong(other.get());
    image = guitest::shot(&grid);
    EXPECT_EQ(QColor(Qt::white), image.pixelColor(grid.width() - 2, grid.height() - 2));
    grid.setSong(nullptr);
}

// The section bar above the track list's neighbour and the track list, as the main window
// places them, for a person to look at; sampled where the bar shows its sections.
TEST(ViewScreenshotTest, SectionBarAndTrackList)
{
    guitest::application();
    installFontSubstitutes();
    auto song = labelledSong();
    song->activeMix()->mixSections()->at(1)->setSelected(true);
    song->tracks()->find("Keys")->options()->set("image", "");
    song->tracks()->find("Pad")->options()->set("image", "");

    QWidget window;
    window.setAutoFillBackground(true);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto *bar = new GridLocatorDisplay;
    bar->setSong(song.get());
    auto *list = new TrackList;
    list->setSong(song.get());
    auto *lane = new QWidget;
    lane->setAutoFillBackground(true);
    lane->setPalette(QPalette(Qt::white));
    list->setFixedWidth(list->sizeHint().width());
    grid->setColumnStretch(1, 1);
    grid->addWidget(bar, 0, 1);
    grid->addWidget(list, 1, 0);
    grid->addWidget(lane, 1, 1);
    window.resize(900, 400);
    window.show();
    QTest::mouseClick(list->lanes()[1]->expandButton(), Qt::LeftButton);
    EXPECT_TRUE(list->controllers()[1]->isVisible()) << "the click expanded the second track";

    // Half-way down the bar, clear of the names (right of them in the first box, which the
    // track list's width makes narrow): the first section (a fifth of the mix) shaded as
    // normal, the selected second one (the next three fifths) as selected.
    const QImage image = guitest::shot(&window);
    const QPoint bar0 = bar->mapTo(&window, QPoint());
    const int y = bar0.y() + (bar->height() - 2) / 2;
    const struct
    {
        const char *what;
        int x;
        QColor colour;
    } rows[] = {
        {"normal", bar0.x() + bar->width() * 3 / 20, QColor(190, 190, 190)},
        {"selected", bar0.x() + bar->width() * 3 / 10, QColor(179, 196, 205)},
    };
    for (const auto &row : rows) {
        const QColor seen = image.pixelColor(row.x, y);
        EXPECT_NEAR(row.colour.red(), seen.red(), 8) << row.what;
        EXPECT_NEAR(row.colour.green(), seen.green(), 8) << row.what;
        EXPECT_NEAR(row.colour.blue(), seen.blue(), 8) << row.what;
    }
    EXPECT_TRUE(window.grab().save(guitest::screenshotPath("sectionbar_tracklist.png")));
}

// Each lane's M and S buttons stand left of the expand button without covering it; a click
// says which track to mute or solo and the buttons show what the document reports back,
// also on the rows of a song shown again.
TEST_F(TrackListTest, MuteAndSoloButtonsAskAndShowTheListeningState)
{
    QObject::connect(list.get(), &TrackList::muteToggled,
                     [this](const QString &track, bool on) { note((on ? "mute " : "unmute ") + track); });
    QObject::connect(list.get(), &TrackList::soloToggled,
                     [this](const QString &track, bool on) { note((on ? "solo " : "unsolo ") + track); });
    for (size_t t = 0; t < list->lanes().size(); ++t) {
        const QRect expand = lane(int(t))->expandButton()->geometry().adjusted(-3, 0, 0, 0);
        EXPECT_FALSE(list->muteButton(t)->geometry().intersects(expand)) << "lane " << t;
        EXPECT_FALSE(list->soloButton(t)->geometry().intersects(expand)) << "lane " << t;
        EXPECT_TRUE(list->muteButton(t)->isVisible()) << "lane " << t;
        EXPECT_LT(list->muteButton(t)->geometry().right(), list->soloButton(t)->x()) << "lane " << t;
    }
    const struct
    {
        size_t track;
        bool solo;
        const char *expected;
    } clicks[] = {
        {0, false, "mute Drums"},
        {0, false, "unmute Drums"},
        {2, true, "solo Keys"},
        {1, true, "solo Bass"},
    };
    for (const auto &c : clicks) {
        log.clear();
        QAbstractButton *b = c.solo ? static_cast<QAbstractButton *>(list->soloButton(c.track))
                                    : static_cast<QAbstractButton *>(list->muteButton(c.track));
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(c.expected, log);
    }

    list->setListening({"Bass"}, {"Keys", "Vox"});
    const QSet<QString> muted{"Bass"};
    const QSet<QString> soloed{"Keys", "Vox"};
    auto expectShown = [&](const char *what) {
        for (size_t t = 0; t < list->lanes().size(); ++t) {
            const QString name = lane(int(t))->track()->name();
            EXPECT_EQ(muted.contains(name), list->muteButton(t)->isChecked())
                << what << " " << name.toStdString();
            EXPECT_EQ(soloed.contains(name), list->soloButton(t)->isChecked())
                << what << " " << name.toStdString();
        }
    };
    expectShown("shown");
    list->setSong(nullptr);
    list->setSong(song.get());
    expectShown("rebuilt");
    // Rows made while the list is on screen (a song opened in the window) show theirs too.
    ASSERT_TRUE(list->isVisible());
    for (size_t t = 0; t < list->lanes().size(); ++t) {
        EXPECT_TRUE(list->muteButton(t)->isVisible()) << "rebuilt, lane " << t;
        EXPECT_TRUE(list->soloButton(t)->isVisible()) << "rebuilt, lane " << t;
    }
    EXPECT_EQ("Mute Drums", list->muteButton(0)->toolTip().toStdString());
    EXPECT_EQ("Solo Drums", list->soloButton(0)->toolTip().toStdString());
}

} // namespace
