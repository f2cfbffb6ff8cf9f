/*
 * Drives the song grid and its helpers with simulated mouse input and compares the resulting
 * state, signals and pixels with expected values. The fixture joins a document and a grid both
 * ways: a click or a finished volume drag goes from grid to document, and the document's change
 * signals bring the result back to the lanes. Where a test needs rules, colours or audio the
 * fixture lacks, it builds its own song and grid. Pixel checks need an exposed window, and paint
 * counts need the event loop run first, so those waits come before the comparisons.
 */
#include "doc/zelkdoc.h"
#include "gui/geometry/gridgeometry.h"
#include "gui/geometry/sectionboxes.h"
#include "gui/guitest.h"
#include "gui/views/envelopecache.h"
#include "gui/views/grid.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlane.h"
#include "gui/views/gridtrackheading.h"
#include "gui/widgets/pictures.h"
#include "model/song.h"
#include "support/audiofixtures.h"
#include "support/docfixture.h"
#include "support/modelfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A colour as the grid shows it: c with its alpha laid over an opaque background.
QColor over(const QColor &c, const QColor &background)
{
    // Plain source-over blending per channel, rounded to the nearest integer. For example (230,
    // 120, 20) with alpha 40 over white has a weight of 40/255, about 0.157, and gives (251, 234,
    // 218).
    const double a = c.alphaF();
    return QColor(int(std::lround(c.red() * a + background.red() * (1 - a))),
                  int(std::lround(c.green() * a + background.green() * (1 - a))),
                  int(std::lround(c.blue() * a + background.blue() * (1 - a))));
}

::testing::AssertionResult near(const QColor &want, QRgb got, int tolerance = 4)
{
    // The worst single channel decides, not the sum, so a tolerance of 4 allows all three channels
    // to be off by 4 at once.
    const int d = std::max({std::abs(want.red() - qRed(got)), std::abs(want.green() - qGreen(got)),
                            std::abs(want.blue() - qBlue(got))});
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "want " << qPrintable(want.name()) << ", got " << qPrintable(QColor(got).name());
}

// The middle of a lane's block in grid coordinates.
QPoint blockCentre(const Grid &grid, int track, int block)
{
    // Needs a grid that has a song, since geometry() is null without one. Neither index is checked
    // here. The block's rectangle is relative to its lane, which is why the lane's top left corner
    // is added.
    const GridLane *lane = grid.lanes()[track];
    return lane->geometry().topLeft() +
           grid.geometry()->blocks(track)[size_t(block)].rect(lane->height()).center();
}

// A grid on a document's song, wired as the main window wires them.
class GridTest : public ::testing::Test
{
protected:
    // The document gets its song before the signals are connected, so the grid is handed the song
    // directly further down. A fatal failure in here makes gtest skip the test body.
    void SetUp() override
    {
        docfixture::isolatedStore();
        ASSERT_TRUE(dir.isValid());
        docfixture::SongShape shape;
        shape.lengths = {44100, 44100};
        shape.radioGroup = true;
        doc.setSong(docfixture::makeSong(dir.path(), shape));
        // Starts from an unmodified mix, so that a later isModified() can only come from what the
        // test itself does.
        song()->activeMix()->setModified(false);
        // Grid::clicked has two overloads: this one names a track, section and part, the other has
        // no arguments and stands for a press outside the blocks. qOverload picks the one meant.
        QObject::connect(&grid, qOverload<QString, U32, QString>(&Grid::clicked), &doc, &ZelkDoc::togglePart);
        QObject::connect(&doc, &ZelkDoc::trackChanged, &grid, &Grid::trackChanged);
        QObject::connect(&doc, &ZelkDoc::partSwitched, &grid, &Grid::partSwitched);
        // The signal carries the controller, not the values, so the levels and the track's name
        // are read from it at the moment of the commit.
        QObject::connect(&grid, &Grid::levelsChanged, &doc,
                         [this](GridController *gc) { doc.setLevels(gc->levels(), gc->track()->name()); });
        grid.resize(600, 200);
        grid.setSong(song());
        grid.show();
        // Before the window is exposed nothing need be painted, and the redraw counts and
        // screenshots would mean nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    Song *song() const { return doc.song(); }
    PartState state(const char *track, U32 section) const
    {
        return song()->partState(track, section, "main");
    }

    // Before any widget.
    QApplication *app = guitest::application();
    // Members are destroyed in reverse order: the grid goes before the document whose song it
    // shows, and the directory goes last.
    QTemporaryDir dir;
    ZelkDoc doc;
    Grid grid;
};

TEST_F(GridTest, BlockClickTogglesThePartThroughTheDocumentAndRedrawsOnlyItsLane)
{
    ASSERT_EQ(2, grid.lanes().size());
    ASSERT_EQ(PartState::On, state("drums", 1));
    // Delivers the paints still pending from showing the window. Without this they would be
    // counted after the click and spoil the exact difference of one below.
    QCoreApplication::processEvents();
    const int bassDraws = grid.lanes()[1]->redraws();
    const int drumsDraws = grid.lanes()[0]->redraws();

    // Both parts of the group "at most one on" are on: switching one off keeps the rule.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, blockCentre(grid, 0, 1));
    EXPECT_EQ(PartState::Off, state("drums", 1));
    EXPECT_EQ(PartState::On, state("drums", 0));
    EXPECT_TRUE(song()->activeMix()->isModified());
    EXPECT_TRUE(grid.ruleFeedback().text.isEmpty());
    // A repaint request is only carried out by the event loop, so the counts are compared after it
    // has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(drumsDraws + 1, grid.lanes()[0]->redraws());
    EXPECT_EQ(bassDraws, grid.lanes()[1]->redraws()) << "the bass lane did not change";

    // A null track name redraws every lane.
    grid.trackChanged(QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(bassDraws + 1, grid.lanes()[1]->redraws());
}

TEST_F(GridTest, SwitchUnderAGroupRuleSaysWhichGroupAndWhy)
{
    // The fixture starts with both parts of the group on. This first click leaves drums off and
    // bass on, which is the state in which switching drums on again must push the bass out.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, blockCentre(grid, 0, 1));
    ASSERT_EQ(PartState::Off, state("drums", 1));
    // Back on: the group allows one part on, so the document switches the bass off.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, blockCentre(grid, 0, 1));
    EXPECT_EQ(PartState::On, state("drums", 1));
    EXPECT_EQ(PartState::Off, state("bass", 1));

    const Grid::RuleFeedback &feedback = grid.ruleFeedback();
    EXPECT_EQ("g", feedback.group);
    EXPECT_EQ("Group \"g\" allows at most 1 part on, so bass \"main\" was switched off.", feedback.text);
    // A pair is the track index and the block index within that track's lane, while highlight()
    // below holds block indices of its own lane alone.
    ASSERT_EQ(1u, feedback.blocks.size());
    EXPECT_EQ(std::make_pair(1, 1), feedback.blocks[0]) << "the bass block of the second section";
    EXPECT_EQ(std::vector<int>{1}, grid.lanes()[1]->highlight());
    EXPECT_TRUE(grid.lanes()[0]->highlight().empty());

    // The marker is drawn around the block for a moment, then goes.
    const QPoint corner = grid.lanes()[1]->geometry().topLeft() +
                          grid.geometry()->blocks(1)[1].rect(grid.lanes()[1]->height()).topLeft() +
                          QPoint(1, 1);
    EXPECT_TRUE(near(QColor(255, 140, 0), guitest::shot(&grid).pixel(corner), 40));
    // The marker goes by a timer, so the wait is its duration plus two seconds of slack for a slow
    // machine. qWaitFor returns as soon as the condition holds.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return grid.lanes()[1]->highlight().empty(); }, Grid::RULE_FEEDBACK_MS + 2000));
    EXPECT_FALSE(near(QColor(255, 140, 0), guitest::shot(&grid).pixel(corner), 40));
}

TEST_F(GridTest, DragInAnExpandedVolumeLineCommitsOnceAndMarksTheMixModified)
{
    const Levels *before =
        song()->activeMix()->mixTracks()->find("bass")->automations()->find("Volume")->levels();
    // The count is copied as a number, because the levels are fetched afresh after the commit and
    // the old pointer is not relied on then.
    const U32 pointsBefore = before->size();
    grid.setExpanded("bass", true);
    GridController *controller = grid.controllers()[1];
    ASSERT_TRUE(controller->isVisible());
    EXPECT_EQ(GridController::HEIGHT, controller->height());
    EXPECT_EQ(grid.geometry()->rows().controllerRect(1, grid.width()), controller->geometry());

    QSignalSpy commits(&grid, &Grid::levelsChanged);
    // Pressing at half the width, away from the existing points, adds a point to the line, and the
    // drag then moves that new point.
    const QPoint start(controller->width() / 2, 10);
    QTest::mousePress(controller, Qt::LeftButton, {}, start);
    // The moves go in steps of (4, 3), so the fifth ends at (20, 15), the very place where the
    // button is released. The release therefore adds no movement of its own.
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(controller, start + QPoint(step * 4, step * 3));
    EXPECT_EQ(0, commits.count()) << "moves are previewed only";
    EXPECT_FALSE(song()->activeMix()->isModified());
    QTest::mouseRelease(controller, Qt::LeftButton, {}, start + QPoint(20, 15));
    EXPECT_EQ(1, commits.count());
    EXPECT_TRUE(song()->activeMix()->isModified());

    // The mix holds what the editor shows.
    const Levels *after =
        song()->activeMix()->mixTracks()->find("bass")->automations()->find("Volume")->levels();
    // One point more than before: the press inserted it, and the moves shifted it without leaving
    // further points behind.
    ASSERT_EQ(pointsBefore + 1, after->size());
    const std::vector<MSPoint> &points = controller->points();
    ASSERT_EQ(size_t(after->size()), points.size());
    for (U32 i = 0; i < after->size(); ++i) {
        // The editor keeps a point's x as a fraction of the song, the mix as a frame. The
        // comparison uses the conversion by song length, so a rounding difference of one frame
        // would show up.
        EXPECT_EQ(frameOfFraction(points[i].x(), song()->length()), after->position(i)) << i;
        EXPECT_FLOAT_EQ(float(points[i].y()), after->value(i)) << i;
    }
    EXPECT_GT(after->position(after->size() - 1), song()->length() / 2) << "the point moved right";
}

TEST_F(GridTest, HiddenVolumeLineTakesNoPressesAndGapsEmitThePlainClick)
{
    // Where the drums' line lay while it was shown, the bass lane now lies: a press there
    // switches the bass part and leaves the drums' line alone.
    grid.setExpanded("drums", true);
    // A copy of the rectangle, taken before collapsing, because the rows below move up afterwards.
    const QRect shown = grid.controllers()[0]->geometry();
    grid.setExpanded("drums", false);
    EXPECT_FALSE(grid.controllers()[0]->isVisible());
    QSignalSpy commits(&grid, &Grid::levelsChanged);
    // This spy is in place before the press on the bass block, so the final count of two also
    // shows that a press on a block does not send the plain signal.
    QSignalSpy plain(&grid, qOverload<>(&Grid::clicked));
    const QPoint inBassLane(blockCentre(grid, 1, 0).x(), grid.lanes()[1]->geometry().center().y());
    // Guards the test's own premise: if the layout changed so that the bass lane no longer lay
    // under the old line, the press below would prove nothing.
    ASSERT_TRUE(shown.contains(inBassLane));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, inBassLane);
    EXPECT_EQ(0, commits.count());
    // Both parts of the group were on, so switching the bass off still satisfies "at most one" and
    // nothing else is switched.
    EXPECT_EQ(PartState::Off, state("bass", 0));

    // Below the last row, and in the spacing between rows: the plain signal.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(100, grid.geometry()->rows().height() + 5));
    // QRect::bottom() is the last row inside the lane, so adding 2 lands on the second pixel row
    // below it, in the gap.
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(100, grid.lanes()[0]->geometry().bottom() + 2));
    EXPECT_EQ(2, plain.count());
}

TEST_F(GridTest, PositionLineFollowsReportsAndDragsStayOnTheTimeline)
{
    const U32 length = song()->length();
    // The line has a scale of its own from the geometry, and the expected x is computed from that
    // same scale so that margins cannot cause a mismatch.
    const TimeScale scale = grid.geometry()->positionLineScale();
    grid.setPosition(length / 2);
    EXPECT_EQ(scale.x(length / 2), grid.positionLine()->x());
    EXPECT_EQ(grid.height(), grid.positionLine()->height());

    QSignalSpy changed(&grid, &Grid::positionLineChanged);
    QSignalSpy released(&grid, &Grid::positionLineReleased);
    // The slots are called by name through the meta-object system. Sender and receiver share a
    // thread, so the calls run at once and the signals can be counted straight away. Both
    // positions lie far outside the 600 pixel grid: the right one must be held to the last frame,
    // the left one to frame 0.
    QMetaObject::invokeMethod(&grid, "slotLineMoved", Q_ARG(int, 10000));
    QMetaObject::invokeMethod(&grid, "slotLineReleased", Q_ARG(int, -10000));
    // Counted after the release as well, so the release must report through its own signal and not
    // send a second change.
    ASSERT_EQ(1, changed.count());
    EXPECT_EQ(int(length - 1), changed[0][0].toInt()) << "never the length itself";
    EXPECT_EQ(0, released[0][0].toInt());
}

TEST_F(GridTest, LineMovesOnBetweenReportsWhilePlaying)
{
    const TimeScale scale = grid.geometry()->positionLineScale();
    grid.setPosition(4096);
    // Two reports a short time apart with the frame moving forward are what makes the line take
    // the song as playing. A single report would leave it standing.
    QTest::qWait(20);
    grid.setPosition(8192);
    const int reported = scale.x(8192);
    EXPECT_EQ(reported, grid.positionLine()->x());
    // About 3.4 ms a pixel here: the line runs ahead without waiting for the next report.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.positionLine()->x() > reported + 2; }, 2000));
    // The next report puts it back where the document is.
    grid.setPosition(8192 + 100);
    // Read directly after the report, before enough time has passed to move the line by a pixel.
    EXPECT_EQ(scale.x(8192 + 100), grid.positionLine()->x());
}

TEST_F(GridTest, SameSongRefreshesNewSongRebuildsNoSongEmpties)
{
    // Keeps the lane pointers: equal lists later mean that the same widgets were kept, not merely
    // as many.
    const QList<GridLane *> lanes = grid.lanes();
    grid.setExpanded("drums", true);
    grid.setSong(song());
    EXPECT_EQ(lanes, grid.lanes());
    EXPECT_TRUE(grid.controllers()[0]->isVisible()) << "a refresh keeps the expansion";

    grid.setSong(nullptr);
    EXPECT_TRUE(grid.lanes().isEmpty());
    // Code that uses the geometry has to allow for this null whenever the grid has no song.
    EXPECT_EQ(nullptr, grid.geometry());
    EXPECT_FALSE(grid.positionLine()->isVisible());
    QSignalSpy plain(&grid, qOverload<>(&Grid::clicked));
    QTest::mouseClick(&grid, Qt::LeftButton, {}, QPoint(50, 20));
    EXPECT_EQ(1, plain.count());
    grid.setPosition(1000); // no song: nothing to place

    grid.setSong(song());
    ASSERT_EQ(2, grid.lanes().size());
    EXPECT_FALSE(grid.controllers()[0]->isVisible()) << "new rows start collapsed";

    // The same song read again (a saved mix): the expansion stays, and the rows below move
    // down for it, so that a click lands where the track list shows the lane.
    grid.setExpanded("bass", true);
    docfixture::SongShape shape;
    shape.lengths = {44100, 44100};
    // A second object read from the same shape, so the pointer differs from the earlier song. The
    // expansion must survive although the grid cannot recognise the song by its address.
    std::unique_ptr<Song> again(docfixture::makeSong(dir.path(), shape));
    grid.setSong(again.get());
    ASSERT_EQ(2, grid.lanes().size());
    EXPECT_FALSE(grid.controllers()[0]->isVisible());
    EXPECT_TRUE(grid.controllers()[1]->isVisible()) << "the same song keeps the expansion";
    EXPECT_EQ(grid.geometry()->rows().controllerRect(1, grid.width()), grid.controllers()[1]->geometry());
    // The second song is local to this test and is destroyed before the fixture's grid, so the
    // grid has to let go of it first.
    grid.setSong(nullptr);
}

TEST(GridRuleFeedbackTest, WhatTheGroupDidOrCouldNotDo)
{
    guitest::application();
    // Tracks a and b; each entry has a part "p" on a (and on b in the first), in its own group.
    Song song("s", "", "id", "", "", 0.0f);
    modelfixture::addTrack(song, "a", 0);
    modelfixture::addTrack(song, "b", 1);
    const struct
    {
        const char *section;
        const char *group;
        // The range of parts that may be on in the group. In the first row a goes off, leaving 0
        // of at least 1, so b is switched on. In the third a goes on, making 1 of at most 0, and
        // there is no other part to switch off.
        U32 min, max;
        bool withB;
        bool aOn;
        const char *text;
    } rows[] = {
        {"s0", "pair", 1, 1, true, true,
         "Group \"pair\" needs at least 1 part on, so b \"p\" was switched on."},
        {"s1", "alone", 1, 1, false, true,
         "Group \"alone\" needs at least 1 part on, but no other part of it was off to switch on."},
        {"s2", "none", 0, 0, false, false,
         "Group \"none\" allows at most 0 parts on, but no other part of it was on to switch off."},
        {"s3", "free", 0, 1, false, false, ""},
    };
    auto *mix = modelfixture::addMix(song, "m", true, {});
    for (const auto &row : rows) {
        Section *section = modelfixture::addSection(song, row.section, 0, 1000);
        modelfixture::addGroup(section, row.group, row.min, row.max);
        modelfixture::addPart(section, "a", "p", 0, 1000, row.group);
        if (row.withB)
            modelfixture::addPart(section, "b", "p", 0, 1000, row.group);
        mix->mixSections()->append(new MixSection(row.section));
    }
    // The mix entries were made from section names alone. Their parts are looked up only after
    // complete() has run, so setting the starting states cannot move above it.
    song.setActiveMix("m");
    song.complete();
    for (U32 j = 0; j < 4; ++j)
        mix->mixSections()->at(j)->parts()->find("a")->find("p")->setOn(rows[j].aOn);

    // Declared after the song, so the grid is destroyed first and never outlives what it shows.
    Grid grid;
    // As the document does: switch, report the tracks, then what the switch did.
    QObject::connect(&grid, qOverload<QString, U32, QString>(&Grid::clicked), &grid,
                     [&](const QString &track, U32 section, const QString &part) {
                         // The last argument is the wanted state: on if the part is off now, so a
                         // click toggles.
                         const PartSwitch done = song.switchPart(
                             track, section, part, song.partState(track, section, part) == PartState::Off);
                         grid.trackChanged(QString());
                         grid.partSwitched(track, section, part, done);
                     });
    grid.resize(400, 100);
    grid.setSong(&song);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (U32 j = 0; j < 4; ++j) {
        QTest::mouseClick(&grid, Qt::LeftButton, {}, blockCentre(grid, 0, int(j)));
        // The clicked part changes even when the group rule cannot be met: in the second row a
        // ends up off although the group needs one part on. The text then explains the breach.
        EXPECT_NE(rows[j].aOn, song.partState("a", j, "p") == PartState::On) << rows[j].section;
        EXPECT_EQ(rows[j].text, grid.ruleFeedback().text) << rows[j].section;
        // The part the rule switched, or else the clicked one that breaks it, is marked.
        const bool marked = !grid.lanes()[rows[j].withB ? 1 : 0]->highlight().empty();
        // An empty text means that no mark is expected. The last row looks at the same lane as the
        // row before it, so that row's mark must be gone.
        EXPECT_EQ(*rows[j].text != 0, marked) << rows[j].section;
    }

    // A switch that is not the answer to a click here (a redo, the track list's) says nothing.
    PartSwitch elsewhere;
    elsewhere.changed = true;
    elsewhere.group = "pair";
    elsewhere.min = elsewhere.max = 1;
    elsewhere.rule = PartSwitch::Rule::SwitchedOther;
    elsewhere.otherTrack = elsewhere.otherPart = "b";
    grid.partSwitched("a", 0, "p", elsewhere);
    EXPECT_EQ("", grid.ruleFeedback().text.toStdString());
}

TEST(PositionExtrapolatorTest, MovesOnWhilePlayingAndSnapsBackOnEachReport)
{
    // Times are in nanoseconds, so this is one millisecond.
    constexpr std::int64_t MS = 1'000'000;
    PositionExtrapolator line;
    line.report(10000, 0);
    EXPECT_FALSE(line.moving(50 * MS)) << "one report says nothing of playback";
    EXPECT_EQ(10000u, line.at(50 * MS));

    // A buffer of 4096 frames every 93 ms: playing.
    line.report(14096, 93 * MS);
    EXPECT_TRUE(line.playing());
    // 50 ms after the last report at 44100 frames a second is 2205 frames.
    EXPECT_EQ(14096u + 2205u, line.at(143 * MS));
    // No further than the horizon without a report: a stopped stream stops the line.
    EXPECT_EQ(14096u + 8820u, line.at(1093 * MS));
    EXPECT_FALSE(line.moving(1093 * MS));
    // The next report wins, also when it is behind the extrapolation.
    line.report(16000, 200 * MS);
    EXPECT_EQ(16000u, line.at(200 * MS));

    // The rows build on each other, each report being judged against the one before, so their
    // order matters. The last is 4096 frames on, an ordinary step for one buffer, but after 1530
    // ms, and so does not count as playing.
    const struct
    {
        const char *what;
        U32 frame;
        std::int64_t time;
    } stills[] = {
        {"a seek forward", 16000 + 441000, 290 * MS},
        {"a seek back", 1000, 380 * MS},
        {"standing still", 1000, 470 * MS},
        {"a report after a long pause", 5096, 2000 * MS},
    };
    for (const auto &row : stills) {
        line.report(row.frame, row.time);
        EXPECT_FALSE(line.playing()) << row.what;
        EXPECT_EQ(row.frame, line.at(row.time + 50 * MS)) << row.what;
    }
}

TEST(GridTrackHeadingTest, InvisibleWithoutASongAsHighAsTheFontWithOne)
{
    guitest::application();
    GridTrackHeading heading;
    // Without a song the maximum height is 0, so a layout gives the heading no room even though
    // the widget still exists.
    EXPECT_EQ(0, heading.maximumHeight());
    Song song("s", "", "id", "", "", 0.0f);
    heading.setSong(&song);
    EXPECT_EQ(heading.fontMetrics().height() + 3, heading.minimumHeight());
    // The song is declared after the heading and would be destroyed first, so it is also taken
    // away before the test ends.
    heading.setSong(nullptr);
    EXPECT_EQ(0, heading.minimumHeight());
}

// Songs of one track, two sections: the first part on, the second off.
class BlockColourTest : public ::testing::TestWithParam<bool>
{};

TEST_P(BlockColourTest, OnAndOffBlocksOfAKnownHue)
{
    guitest::application();
    const bool dark = GetParam();
    QTemporaryDir dir;
    docfixture::SongShape shape;
    shape.lengths = {44100, 44100};
    std::unique_ptr<Song> song(docfixture::makeSong(dir.path(), shape));
    // A fixed hue makes the colours below computable.
    song->tracks()->find("drums")->options()->set("track_hue", "200");
    const QColor background = dark ? QColor(30, 30, 40) : QColor(Qt::white);
    // The dark case uses a background image of a single colour, so that the expected blend under a
    // translucent block is the same wherever the tile falls.
    if (dark) {
        song->options()->set("DarkBackground", "true");
        song->images()->add(songfixtures::makeImage("night", songfixtures::png(8, 8, background)));
        song->options()->set("BackgroundImage", "night");
    }
    song->setPartOn("drums", 1, "main", false);

    Grid grid;
    grid.resize(400, 120);
    grid.setSong(song.get());
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QImage shot = guitest::shot(&grid);
    const GridLane *lane = grid.lanes()[0];
    const int h = lane->height();
    const int middle = lane->y() + (h - 2) / 2;

    // Inside an on block: the gradient halfway between its top and bottom colours.
    const QColor top = QColor::fromHsv(200, 60, 249), bottom = QColor::fromHsv(200, 120, 190);
    // The average is taken per RGB channel, as a linear gradient does it, and not in HSV. For
    // blue, 249 and 190 give 219.
    const QColor halfway((top.red() + bottom.red()) / 2, (top.green() + bottom.green()) / 2,
                         (top.blue() + bottom.blue()) / 2);
    const QPoint on = blockCentre(grid, 0, 0);
    EXPECT_TRUE(near(halfway, shot.pixel(on.x(), middle), 6));
    const QColor outline = QColor::fromHsv(200, 186, dark ? 160 : 120);
    EXPECT_TRUE(near(outline, shot.pixel(on.x(), lane->y())));

    // Inside an off block: the half-transparent fill over the background.
    const QColor offFill = dark ? QColor::fromHsv(200, 70, 100, 190) : QColor::fromHsv(200, 20, 240, 190);
    const QPoint off = blockCentre(grid, 0, 1);
    EXPECT_TRUE(near(over(offFill, background), shot.pixel(off.x(), middle)));
    const QColor offOutline = QColor::fromHsv(200, 56, dark ? 120 : 200);
    EXPECT_TRUE(near(offOutline, shot.pixel(off.x(), lane->y())));
    // Off is darker on a dark background than on a light one.
    EXPECT_EQ(dark, QColor(shot.pixel(off.x(), middle)).value() < 128);
}

// The lambda names the two runs Light and Dark in place of gtest's plain index.
INSTANTIATE_TEST_SUITE_P(Backgrounds, BlockColourTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Dark" : "Light"; });

// How many pixels of a row inside a block differ from the block's plain painting.
int markedPixels(const QImage &with, const QImage &without, int y, int x1, int x2)
{
    // The column x2 itself is not counted, and an empty range gives 0. Both images must be of the
    // same size and taken with the same layout.
    int n = 0;
    for (int x = x1; x < x2; ++x)
        n += with.pixel(x, y) != without.pixel(x, y);
    return n;
}

TEST(GridWaveformTest, BlocksFillInAsEnvelopesArriveDimmedWhenOff)
{
    guitest::application();
    QTemporaryDir dir;
    docfixture::SongShape shape;
    shape.lengths = {44100, 44100};
    std::unique_ptr<Song> song(docfixture::makeSong(dir.path(), shape));
    song->setPartOn("bass", 1, "main", false);

    EnvelopeCache cache(dir.filePath("envelopes"));
    // Attached before the grid gets the cache and the song, so no envelope can be announced
    // unseen.
    QSignalSpy ready(&cache, &EnvelopeCache::envelopeReady);
    Grid grid;
    grid.resize(500, 100);
    grid.setEnvelopeCache(&cache);
    grid.setSong(song.get());
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QImage plain = guitest::shot(&grid);

    // Finishing the jobs is not enough: the signals may still need the event loop, so the count is
    // awaited as well. Two tracks make two envelopes.
    cache.waitForJobs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 2; }, 10000)) << ready.count();
    const QImage filled = guitest::shot(&grid);
    const GridLane *bass = grid.lanes()[1];
    const int y = bass->y() + (bass->height() - 2) / 2 - 2; // above the middle: the sine's peaks
    const Block &onBlock = grid.geometry()->blocks(1)[0];
    const Block &offBlock = grid.geometry()->blocks(1)[1];
    // Leaving out two pixels at either end keeps the block's edges out of the count. More than
    // half of the columns must have changed, so a few stray pixels do not pass for a waveform.
    EXPECT_GT(markedPixels(filled, plain, y, onBlock.x1 + 2, onBlock.x2 - 2), (onBlock.x2 - onBlock.x1) / 2);
    EXPECT_GT(markedPixels(filled, plain, y, offBlock.x1 + 2, offBlock.x2 - 2),
              (offBlock.x2 - offBlock.x1) / 2);
    // Dimmed: the off block's waveform stands out less from its fill than the on block's.
    auto contrast = [&](const Block &b) {
        const int x = (b.x1 + b.x2) / 2;
        const QColor a(filled.pixel(x, y)), p(plain.pixel(x, y));
        // Value and saturation are added because a waveform may differ from its fill in either.
        // The plain image serves as the fill at the same pixel, so differing on and off fills
        // cancel out.
        return std::abs(a.value() - p.value()) + std::abs(a.saturation() - p.saturation());
    };
    EXPECT_LT(contrast(offBlock), contrast(onBlock));
}

// A song like the demo: five tracks in their own hues on a dark background, a pick-up, a
// group of two leads, real audio with some shape to it.
Song *demoLikeSong(const QString &dir)
{
    // The caller owns the returned song; the screenshot test puts it into a unique_ptr.
    auto *song = new Song("Demo-like", "", "demo-like", "", "", 0.0f);
    song->options()->set("DarkBackground", "true");
    song->options()->set("bpm", "120");
    song->images()->add(songfixtures::makeImage("Background", songfixtures::png(16, 16, QColor(38, 42, 52))));
    song->options()->set("BackgroundImage", "Background");
    const struct
    {
        const char *name;
        int hue;
        double hz;
        double pulse; // amplitude pulses a second
    } tracks[] = {{"Drums", 20, 90, 4},
                  {"Bass", 210, 55, 2},
                  {"Chords", 130, 220, 0.5},
                  {"Lead A", 280, 440, 1.5},
                  {"Lead B", 45, 660, 3}};
    // Two seconds a section at 44100 frames a second. The audio runs for five such lengths, ten
    // seconds, though there are only four sections.
    constexpr U32 SECTION = 88200;
    constexpr U32 FRAMES = 5 * SECTION;
    for (U32 t = 0; t < 5; ++t) {
        // Interleaved stereo, hence two floats a frame, and both channels get the same sample.
        std::vector<float> audio(size_t(FRAMES) * 2);
        for (U32 i = 0; i < FRAMES; ++i) {
            const double s = double(i) / 44100;
            // The loudness swings between 0.15 and 0.9, so the waveform never vanishes and never
            // reaches full scale. The third power makes the pulses narrow with quiet stretches
            // between them.
            const double envelope = 0.15 + 0.75 * std::pow(std::abs(std::sin(M_PI * tracks[t].pulse * s)), 3);
            const float v = float(envelope * std::sin(2 * M_PI * tracks[t].hz * s));
            audio[2 * size_t(i)] = audio[2 * size_t(i) + 1] = v;
        }
        const QString file = dir + "/" + tracks[t].name + ".ogg";
        const QByteArray ogg = audiofixtures::encode(audio);
        songfixtures::writeFile(file, ogg);
        auto *track = new Track(tracks[t].name, file, "vorbis", 0, t);
        // The length in bytes of the encoded file, not in frames.
        track->options()->set("file_length", QString::number(ogg.size()));
        track->options()->set("track_hue", QString::number(tracks[t].hue));
        song->tracks()->add(track);
    }
    const char *sections[] = {"intro", "verse", "chorus", "outro"};
    auto *mix = new Mix("Original", "tester", true, nullptr);
    for (U32 j = 0; j < 4; ++j) {
        // The sections start half a section into the audio: at frames 44100, 132300, 220500 and
        // 308700. The last ends at 396900 of 441000, so there is sound on both sides for a part
        // that reaches past its section.
        auto *section =
            new Section(sections[j], QString(sections[j]).toUpper(), SECTION / 2 + j * SECTION, SECTION);
        section->groups()->add(new Group("leads", 0, 1));
        for (const auto &t : tracks) {
            // The leads have no part at all in the intro and outro, so their lanes have gaps there
            // and not merely blocks that are off.
            const bool lead = QString(t.name).startsWith("Lead");
            if ((j == 0 || j == 3) && lead)
                continue;
            auto *parts = new ZelkMap<Part>(t.name);
            // A negative start lets the drums come in a quarter of a second before the verse.
            const std::int32_t start = QString(t.name) == "Drums" && j == 1 ? -11025 : 0;
            parts->add(new Part("main", start, std::int32_t(SECTION), lead ? "leads" : ""));
            // The bass has a second part in the last quarter of the chorus, from frame 66150 to
            // 88200. It starts off, as only parts called "main" are switched on below.
            if (QString(t.name) == "Bass" && j == 2)
                parts->add(new Part("fill", std::int32_t(SECTION) * 3 / 4, std::int32_t(SECTION), ""));
            section->parts()->add(parts);
        }
        song->sections()->add(section);
        mix->mixSections()->append(new MixSection(sections[j]));
    }
    song->mixes()->add(mix);
    song->setActiveMix("Original");
    song->complete();
    for (const MixSection *entry : mix->mixSections()->items())
        for (const ZelkMap<MixPart> *parts : entry->parts()->items())
            for (MixPart *part : parts->items())
                part->setOn(part->name() == "main");
    // Leaves Lead A as the one lead on in the verse, within the group's limit of one.
    song->setPartOn("Lead B", 1, "main", false);
    song->setPartOn("Chords", 3, "main", false);
    // Positions count along the arrangement, whose four sections end at SECTION * 4, where the
    // last point sits. The dip to 0.4 is in the middle of the third section.
    auto *levels = new Levels;
    for (const auto &[frame, value] : std::vector<std::pair<U32, float>>{
             {0, 0.8f}, {SECTION * 2, 0.8f}, {SECTION * 5 / 2, 0.4f}, {SECTION * 4, 0.9f}})
        levels->add(frame, value);
    mix->mixTracks()->find("Bass")->automations()->find("Volume")->setLevels(levels);
    mix->mixSections()->at(2)->setSelected(true);
    return song;
}

TEST(GridScreenshotTest, DemoLikeSong)
{
    guitest::application();
    installFontSubstitutes();
    QTemporaryDir dir;
    std::unique_ptr<Song> song(demoLikeSong(dir.path()));
    EnvelopeCache cache(dir.filePath("envelopes"));
    QSignalSpy ready(&cache, &EnvelopeCache::envelopeReady);

    // Declared after the song and the cache, so the window and the grid in it are destroyed before
    // the things they use.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout makes the window the grid's parent, and the window deletes it.
    auto *grid = new Grid;
    layout->addWidget(grid);
    grid->setEnvelopeCache(&cache);
    grid->setSong(song.get());
    grid->setExpanded("Bass", true);
    window.resize(900, grid->minimumHeight() + 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    grid->setPosition(song->length() * 2 / 5);
    cache.waitForJobs();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.count() == 5; }, 20000)) << ready.count();
    // Sampled just inside the top of each verse block, above any waveform: Lead B is off in the
    // verse, the other tracks are on, each in its own colours.
    const QImage image = guitest::shot(&window);
    const QColor background(38, 42, 52);
    for (int t = 0; t < 5; ++t) {
        const GridLane *lane = grid->lanes()[t];
        const std::vector<Block> &blocks = grid->geometry()->blocks(t);
        // Looked up by section and not by index, because the leads have no part in the intro and
        // their verse block need not be at the same place in the list.
        const auto verse =
            std::find_if(blocks.begin(), blocks.end(), [](const Block &b) { return b.section == 1; });
        ASSERT_NE(verse, blocks.end()) << "track " << t;
        // Track 4 is Lead B, whose translucent fill has to be blended with the background before
        // comparing.
        const QColor want = t == 4 ? over(lane->colours().offFill, background) : lane->colours().top;
        EXPECT_TRUE(near(want, image.pixel(lane->mapTo(&window, QPoint(verse->x1 + 3, 1))), 16))
            << "track " << t;
    }
    EXPECT_TRUE(window.grab().save(guitest::screenshotPath("grid.png")));
}

// A track the listener does not hear is drawn faded, the others as before; the lanes of a new
// song keep the choice.
TEST_F(GridTest, TracksNotHeardAreDimmed)
{
    const QImage before = guitest::shot(&grid);
    grid.setDimmedTracks({"bass"});
    const QImage after = guitest::shot(&grid);
    ASSERT_EQ(2, grid.lanes().size());
    EXPECT_FALSE(grid.lanes()[0]->isDimmed());
    EXPECT_TRUE(grid.lanes()[1]->isDimmed());
    const QPoint drums = grid.lanes()[0]->geometry().center();
    const QPoint bass = grid.lanes()[1]->geometry().center();
    // Compared exactly and without a tolerance, as dimming the bass must not touch the drums at
    // all.
    EXPECT_EQ(before.pixelColor(drums), after.pixelColor(drums));
    // The background here is white, so fading makes a pixel lighter.
    EXPECT_GT(after.pixelColor(bass).lightness(), before.pixelColor(bass).lightness());

    // Removing the song drops the lanes, so the dimming seen afterwards must come from the grid's
    // own memory of the track names.
    grid.setSong(nullptr);
    grid.setSong(song());
    EXPECT_TRUE(grid.lanes()[1]->isDimmed());
    grid.setDimmedTracks({});
    EXPECT_FALSE(grid.lanes()[1]->isDimmed());
}

// A loop marks its sections' columns: a frame in the section bar's loop colour over the
// lanes, a light band of it behind them; at another width the mark follows the columns, and
// it goes when the loop ends or names sections the arrangement does not have.
TEST_F(GridTest, TheLoopMarksItsColumnsUntilItEnds)
{
    const QColor loopColour(230, 120, 20);
    const QColor white(Qt::white);
    const QImage before = guitest::shot(&grid);
    ASSERT_EQ(2u, grid.geometry()->sectionBoxes().size());
    // A height below the last lane, where no block covers the band and its colour can be read
    // directly.
    const int below = grid.lanes()[1]->geometry().bottom() + 20;
    ASSERT_LT(below, grid.height() - 5) << "room below the rows for the band";

    // First and last section, both included, so this loops the second section alone.
    grid.setLoop(1, 1);
    for (const int width : {600, 800}) {
        grid.resize(width, 200);
        // Read again after each resize, since the columns move with the width.
        const SectionBox box = grid.geometry()->sectionBoxes()[1];
        const QRect loop = grid.loopRect();
        EXPECT_EQ(box.highlightRect(grid.height()), loop) << width;
        const QImage image = guitest::shot(&grid);
        const int laneY = grid.lanes()[0]->geometry().center().y();
        const int x0 = grid.geometry()->sectionBoxes()[0].x1 + 10;
        EXPECT_TRUE(near(loopColour, image.pixel(loop.left(), laneY))) << width << ": frame over a lane";
        // QRect::right() is the last column inside the rectangle, so this pixel is still part of
        // the frame.
        EXPECT_TRUE(near(loopColour, image.pixel(loop.right(), below))) << width << ": frame's right edge";
        EXPECT_TRUE(near(over(QColor(230, 120, 20, 40), white), image.pixel(loop.center().x(), below)))
            << width << ": the band";
        EXPECT_TRUE(near(white, image.pixel(x0, below))) << width << ": the section not looped";
    }

    // Back to the width of the first picture, or its pixels could not be compared with the later
    // ones.
    grid.resize(600, 200);
    const QRect was = grid.loopRect();
    const struct
    {
        const char *what;
        int first;
        int last;
    } ends[] = {
        {"ended", -1, -1},
        {"beyond the arrangement", 1, 5},
    };
    for (const auto &end : ends) {
        // Puts the mark back first, so that each row has something to remove.
        grid.setLoop(1, 1);
        grid.setLoop(end.first, end.last);
        EXPECT_TRUE(grid.loopRect().isEmpty()) << end.what;
        const QImage image = guitest::shot(&grid);
        EXPECT_EQ(before.pixel(was.left(), grid.lanes()[0]->geometry().center().y()),
                  image.pixel(was.left(), grid.lanes()[0]->geometry().center().y()))
            << end.what;
        EXPECT_TRUE(near(white, image.pixel(was.center().x(), below))) << end.what;
    }

    grid.setLoop(0, 1);
    grid.setSong(nullptr);
    EXPECT_TRUE(grid.loopRect().isEmpty()) << "no song, no columns";
}

} // namespace
