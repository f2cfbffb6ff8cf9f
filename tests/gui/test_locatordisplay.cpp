/*
 * Drives a GridLocatorDisplay with synthetic mouse, key, focus and tooltip events and checks the
 * signals it emits, the drag state it leaves and the pixels it paints. The fixture shows a
 * three-section song on a bar of fixed width, so the pixel of each box edge is known beforehand,
 * and writes the four connected signals into one text log. The gesture and interruption tests are
 * tables of lambdas run one after another on the same bar, so the log and the held buttons are
 * cleared before each row. Tests that add sections pass the song to setSong again before they read
 * the boxes.
 */
#include "gui/guitest.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/widgets/transportbutton.h"
#include "model/song.h"
#include "support/modelfixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Three entries of 1000, 2000 and 1000 frames on a bar 410 px wide with indents of 5: the
// boxes span x 5–105, 105–305 and 305–405 (0.1 px a frame).
const int BAR_WIDTH = 410;

std::unique_ptr<Song> threeSectionSong()
{
    // Each section starts where the one before ends, 0, 1000 and 3000, and the mix lists them in
    // that order, so box index and section index agree.
    auto song = std::make_unique<Song>("song", "", "id", "", "", 0.0f);
    modelfixture::addTrack(*song, "Drums", 0);
    modelfixture::addSection(*song, "A", 0, 1000);
    modelfixture::addSection(*song, "B", 1000, 2000);
    modelfixture::addSection(*song, "C", 3000, 1000);
    modelfixture::addMix(*song, "Mix", true, {"A", "B", "C"});
    song->setActiveMix("Mix");
    return song;
}

// Public, so that the gesture tables' lambdas can drive it.
class LocatorTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is constructed.
        guitest::application();
        song = threeSectionSong();
        bar = std::make_unique<GridLocatorDisplay>();
        // The bar gets a plain pointer; the fixture keeps the song and has to outlive the bar with
        // it.
        bar->setSong(song.get());
        // Resized only after setSong, because the height limits depend on there being a song. The
        // fixed width is what makes the pixel positions in the tests hold.
        bar->resize(BAR_WIDTH, bar->minimumHeight());
        bar->show();
        // The connections have no context object and capture the fixture, so they last as long as
        // the bar does.
        QObject::connect(bar.get(), &GridLocatorDisplay::drag, [this](U32 p, U32 s) { note("drag", p, s); });
        QObject::connect(bar.get(), &GridLocatorDisplay::selection, [this](U32 s) { note("selection", s); });
        QObject::connect(bar.get(), &GridLocatorDisplay::rightClicked,
                         [this](U32 s) { note("rightClicked", s); });
        QObject::connect(bar.get(), &GridLocatorDisplay::doubleClicked,
                         [this](U32 s) { note("doubleClicked", s); });
    }

    // The bar goes first, while the song it points to and the log its signals write to still
    // exist.
    void TearDown() override { bar.reset(); }

    // Appends one signal to the log, as in "drag 0 2" or "selection 0", with ", " between entries.
    // One string comparison then checks kind, order, arguments and number of signals together. A
    // negative b means that the signal has no second argument.
    void note(const char *what, U32 a, int b = -1)
    {
        std::string line = std::string(what) + " " + std::to_string(a);
        if (b >= 0)
            line += " " + std::to_string(b);
        log += (log.empty() ? "" : ", ") + line;
    }

    // Mouse events as the window system delivers them, keeping track of the held buttons.
    void mouse(QEvent::Type type, int x, Qt::MouseButton button = Qt::LeftButton)
    {
        // The button state follows Qt's convention: a press already counts its own button as held,
        // a release no longer does, and a move has no causing button, only the held ones. A move
        // after press(50) thus reports NoButton with LeftButton held.
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
            held |= button;
        else if (type == QEvent::MouseButtonRelease)
            held &= ~Qt::MouseButtons(button);
        else
            button = Qt::NoButton;
        const QPointF at(x, 8);
        QMouseEvent event(type, at, bar->mapToGlobal(at), button, held, Qt::NoModifier);
        // Sent straight to the bar, without a search for the child under the point, so a position
        // over an arrow button still reaches the bar itself.
        QApplication::sendEvent(bar.get(), &event);
    }
    void press(int x, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, x, b); }
    void move(int x) { mouse(QEvent::MouseMove, x); }
    void release(int x, Qt::MouseButton b = Qt::LeftButton) { mouse(QEvent::MouseButtonRelease, x, b); }
    void doubleClick(int x) { mouse(QEvent::MouseButtonDblClick, x); }

    // A drag shows in three places, and all must be reset. The override cursor belongs to the
    // whole application, so one left behind would also reach the tests that follow.
    void expectNoDrag(const std::string &what)
    {
        EXPECT_EQ(nullptr, QApplication::overrideCursor()) << what;
        EXPECT_FALSE(bar->dropArrow()->isVisible()) << what;
        EXPECT_EQ(-1, bar->pressedSection()) << what;
    }

    // Declared before the bar, so that the bar is destroyed first even without TearDown.
    std::unique_ptr<Song> song;
    std::unique_ptr<GridLocatorDisplay> bar;
    std::string log;
    // The buttons that the next synthetic event reports as down; mouse() updates it, and tests set
    // it directly to simulate a release that the bar never received.
    Qt::MouseButtons held;
};

TEST_F(LocatorTest, GesturesEmitWhatTheWindowActsOn)
{
    // The positions in the table rest on these edges; if the layout differs, stop here instead of
    // failing row by row.
    ASSERT_EQ(3u, bar->boxes().size());
    ASSERT_EQ(105, bar->boxes()[0].x2);
    ASSERT_EQ(305, bar->boxes()[2].x1);

    // The second number of a drag is the box in front of which the section lands, counted before
    // the move. Dropping box 0 on box 2 gives "drag 0 2"; dropping past the last box gives 3, the
    // number of boxes. Box 0 dropped on box 1 would land in front of its own neighbour, where it
    // already is, so that counts as a click.
    const struct
    {
        const char *what;
        std::function<void(LocatorTest &)> gesture;
        // The entire log after the gesture; an empty text means that no signal may come.
        const char *expected;
    } rows[] = {
        {"click", [](LocatorTest &t) { t.press(50), t.release(50); }, "selection 0"},
        {"drop on a later box", [](LocatorTest &t) { t.press(50), t.move(200), t.move(350), t.release(350); },
         "drag 0 2"},
        {"drop on an earlier box", [](LocatorTest &t) { t.press(350), t.move(50), t.release(50); },
         "drag 2 0"},
        {"drop on itself is a click", [](LocatorTest &t) { t.press(150), t.move(250), t.release(250); },
         "selection 1"},
        {"drop on the next box is a click", [](LocatorTest &t) { t.press(50), t.release(200); },
         "selection 0"},
        {"shared boundary pixel belongs to the left box",
         [](LocatorTest &t) { t.press(350), t.release(105); }, "drag 2 0"},
        {"drop right of the last box moves to the end", [](LocatorTest &t) { t.press(150), t.release(408); },
         "drag 1 3"},
        {"drop in the left indent is a click", [](LocatorTest &t) { t.press(150), t.release(2); },
         "selection 1"},
        {"middle button drags too",
         [](LocatorTest &t) { t.press(50, Qt::MiddleButton), t.release(350, Qt::MiddleButton); }, "drag 0 2"},
        {"right click",
         [](LocatorTest &t) { t.press(150, Qt::RightButton), t.release(150, Qt::RightButton); },
         "rightClicked 1"},
        {"right press during a left drag is ignored",
         [](LocatorTest &t) {
             // Held goes from left to left and right, back to left, then to none. The right
             // button's release must not end the drag, which finishes on box 2 with the left one.
             t.press(50), t.press(200, Qt::RightButton), t.release(200, Qt::RightButton), t.release(350);
         },
         "drag 0 2"},
        {"double click",
         [](LocatorTest &t) { t.press(350), t.release(350), t.doubleClick(350), t.release(350); },
         "selection 2, doubleClicked 2"},
        {"press on no box", [](LocatorTest &t) { t.press(2), t.move(350), t.release(350); }, ""},
        {"release without a press", [](LocatorTest &t) { t.release(350); }, ""},
    };
    for (const auto &row : rows) {
        log.clear();
        held = {};
        row.gesture(*this);
        EXPECT_EQ(row.expected, log) << row.what;
        expectNoDrag(row.what);
    }
}

TEST_F(LocatorTest, DragShowsTheDropArrowAndCursorUntilTheRelease)
{
    press(50);
    // The press alone already records the section and changes the cursor, before any move.
    EXPECT_EQ(0, bar->pressedSection());
    ASSERT_NE(nullptr, QApplication::overrideCursor());
    EXPECT_EQ(Qt::PointingHandCursor, QApplication::overrideCursor()->shape());

    // Centred on the box's left edge, its bottom on the bar's top edge.
    QLabel *arrow = bar->dropArrow();
    move(350);
    ASSERT_TRUE(arrow->isVisible());
    // The arrow's position is compared in screen coordinates, since it lies above the bar and
    // outside its area. Pixel 350 is in box 2, whose left edge is 305.
    EXPECT_EQ(bar->mapToGlobal(QPoint(305 - arrow->width() / 2, -arrow->height())), arrow->pos());
    // Pixel 409 is right of the last box, so the arrow stands at that box's right edge, 405, and
    // the release gives target 3.
    move(409);
    EXPECT_EQ(bar->mapToGlobal(QPoint(405 - arrow->width() / 2, -arrow->height())), arrow->pos());

    release(409);
    EXPECT_EQ("drag 0 3", log);
    expectNoDrag("after the release");
}

TEST_F(LocatorTest, AnInterruptedDragLeavesNothingBehind)
{
    // Each row breaks off a drag from box 0 to box 2 in its own way. If the bar kept the press,
    // the late release at 350 would emit "drag 0 2".
    const struct
    {
        const char *what;
        std::function<void(LocatorTest &)> interrupt;
    } rows[] = {
        {"song changed", [](LocatorTest &t) { t.bar->setSong(t.song.get()); }},
        {"song removed", [](LocatorTest &t) { t.bar->setSong(nullptr); }},
        {"focus lost",
         [](LocatorTest &t) {
             // sendEvent delivers at once and does not take ownership, so the event can live on
             // the stack.
             QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             QApplication::sendEvent(t.bar.get(), &out);
         }},
        {"grab lost",
         [](LocatorTest &t) {
             QEvent ungrab(QEvent::UngrabMouse);
             QApplication::sendEvent(t.bar.get(), &ungrab);
         }},
        {"Delete", [](LocatorTest &t) { QTest::keyClick(t.bar.get(), Qt::Key_Delete); }},
        {"Escape", [](LocatorTest &t) { QTest::keyClick(t.bar.get(), Qt::Key_Escape); }},
        {"move with the button already up",
         [](LocatorTest &t) {
             // The button came up where the bar could not see it; the next move, reporting no held
             // button, is its only sign of that.
             t.held = {};
             t.move(200);
         }},
        {"bar hidden", [](LocatorTest &t) { t.bar->hide(); }},
    };
    for (const auto &row : rows) {
        // Earlier rows may have removed the song or hidden the bar, and without both restored the
        // next press would start no drag.
        bar->setSong(song.get());
        bar->show();
        log.clear();
        held = {};
        press(50);
        move(350);
        // Without a drag under way the row would pass without testing anything.
        ASSERT_TRUE(bar->dropArrow()->isVisible()) << row.what;
        row.interrupt(*this);
        expectNoDrag(row.what);
        release(350);
        EXPECT_EQ("", log) << row.what << ": the late release does nothing";
    }
}

// A click on an arrow button reaches rightClicked through an event posted to the bar. Calling
// sendPostedEvents delivers it at a chosen moment, so the test can change the song between click
// and delivery.
TEST_F(LocatorTest, ArrowButtonOpensTheMenuOnlyAfterItsClick)
{
    QTest::mouseClick(bar->sectionButton(1), Qt::LeftButton);
    EXPECT_EQ("", log) << "deferred";
    QCoreApplication::sendPostedEvents(bar.get());
    EXPECT_EQ("rightClicked 1", log);

    // The arrangement shrank between the click and the event: nothing to open a menu for.
    log.clear();
    QTest::mouseClick(bar->sectionButton(2), Qt::LeftButton);
    // Two sections remain, so the clicked index 2 no longer exists when the event arrives.
    song->removeSection(2);
    QCoreApplication::sendPostedEvents(bar.get());
    EXPECT_EQ("", log) << "past the end";

    // A new arrangement came in between: the old index means another section now.
    log.clear();
    QTest::mouseClick(bar->sectionButton(0), Qt::LeftButton);
    // Even the same song set again makes the pending click stale: index 0 would still be in range,
    // so a range check alone would not catch this.
    bar->setSong(song.get());
    QCoreApplication::sendPostedEvents(bar.get());
    EXPECT_EQ("", log) << "stale";
}

TEST_F(LocatorTest, IndentsMoveTheBoxesAndArrows)
{
    EXPECT_EQ(5, bar->leftIndent());
    EXPECT_EQ(5, bar->rightIndent());
    // This leaves 410 - 5 - 21 = 384 px, or 0.096 px a frame: A takes 96 px and ends at 101, B 192
    // px and ends at 293, C 96 px and ends at 389.
    bar->setIndents(5, 21);
    EXPECT_EQ(21, bar->rightIndent());

    // 384 px for 4000 frames.
    const std::vector<std::pair<int, int>> spans = {{5, 101}, {101, 293}, {293, 389}};
    ASSERT_EQ(spans.size(), bar->boxes().size());
    for (size_t i = 0; i < spans.size(); ++i) {
        const SectionBox &box = bar->boxes()[i];
        EXPECT_EQ(spans[i], std::make_pair(box.x1, box.x2)) << "box " << i;
        const TransportButton *button = bar->sectionButton(int(i));
        EXPECT_TRUE(button->isVisibleTo(bar.get())) << "box " << i;
        // The button keeps its distance of 14 px from the box's right end, so it has to move
        // whenever the box does.
        EXPECT_EQ(QPoint(box.x1 + box.width() - 14, 5), button->pos()) << "box " << i;
    }

    // Right of the narrowed timeline now counts as past the last box.
    press(150);
    // With the old indent of 5, pixel 395 lay in box 2 and would have given "drag 1 2".
    release(395);
    EXPECT_EQ("drag 1 3", log);
}

TEST_F(LocatorTest, NarrowBoxesHaveNoArrowButton)
{
    // 10 frames of 4010 make a box 2 px wide.
    modelfixture::addSection(*song, "D", 4000, 10);
    // The mix refers to sections by name, so D has to be added both to the song and to the mix.
    song->activeMix()->mixSections()->append(new MixSection("D"));
    bar->setSong(song.get());
    ASSERT_EQ(4u, bar->boxes().size());
    EXPECT_LT(bar->boxes()[3].width(), 15);
    // The button object exists for a narrow box too; it is only hidden. isVisibleTo asks about the
    // button relative to the bar, whatever the state of the windows above.
    EXPECT_FALSE(bar->sectionButton(3)->isVisibleTo(bar.get()));
    EXPECT_TRUE(bar->sectionButton(2)->isVisibleTo(bar.get()));
}

// A label longer than its box ends in "…" within the box (no letter cut in half); a short one
// stays whole; a box of 20 px or less shows none.
TEST_F(LocatorTest, LabelsTooLongForTheirBoxAreElided)
{
    // 140 characters, far more than fit in the box of about 80 px that 1000 of 5010 frames get.
    const QString longLabel = QString("Chorus ").repeated(20);
    auto *wide = new Section("L", longLabel, 4000, 1000);
    song->sections()->add(wide);
    modelfixture::addSection(*song, "D", 5000, 10);
    song->activeMix()->mixSections()->append(new MixSection("L"));
    song->activeMix()->mixSections()->append(new MixSection("D"));
    bar->setSong(song.get());
    ASSERT_EQ(5u, bar->boxes().size());

    EXPECT_EQ("A label", bar->shownLabel(0).toStdString());
    const QString shown = bar->shownLabel(3);
    const SectionBox &box = bar->boxes()[3];
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without its last character, the ellipsis, the shown text must be an unchanged beginning of
    // the label.
    EXPECT_TRUE(longLabel.startsWith(shown.chopped(1))) << shown.toStdString();
    // The text starts 3 px into the box and ends 14 px before its right edge, where the arrow
    // button stands; the 1 counts both end pixels. A box from 100 to 180 would leave 103 to 166,
    // which is 64 px.
    EXPECT_LE(bar->fontMetrics().horizontalAdvance(shown), (box.x2 - 14) - (box.x1 + 3) + 1);
    EXPECT_EQ("", bar->shownLabel(4).toStdString()) << "a box too narrow for a label";
    EXPECT_EQ("", bar->shownLabel(9).toStdString()) << "no such box";
}

TEST_F(LocatorTest, ToolTipNamesTheSectionAndTheGestures)
{
    // Pixel 150 lies in box 1, so the tip begins with B's label.
    QHelpEvent over(QEvent::ToolTip, QPoint(150, 8), bar->mapToGlobal(QPoint(150, 8)));
    QApplication::sendEvent(bar.get(), &over);
    EXPECT_EQ(
        "B label\nClick and drag to re-arrange song sections.\nRight-click to add or remove new sections.",
        QToolTip::text().toStdString());

    QHelpEvent outside(QEvent::ToolTip, QPoint(2, 8), bar->mapToGlobal(QPoint(2, 8)));
    QApplication::sendEvent(bar.get(), &outside);
    // Qt takes a tip down after a short delay, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); })) << "over no box the tip goes";
}

TEST_F(LocatorTest, HeightFollowsTheFontOnlyWithASong)
{
    EXPECT_EQ(bar->fontMetrics().height() + 3, bar->minimumHeight());
    // Equal limits fix the height, so a layout can neither stretch nor squeeze the bar.
    EXPECT_EQ(bar->minimumHeight(), bar->maximumHeight());
    bar->setSong(nullptr);
    // Without a song the bar takes up no height, and asking for a button gives null, which callers
    // have to expect.
    EXPECT_EQ(0, bar->maximumHeight());
    EXPECT_TRUE(bar->boxes().empty());
    EXPECT_EQ(nullptr, bar->sectionButton(0));
}

TEST_F(LocatorTest, SelectedAndHoveredBoxesAreShaded)
{
    song->activeMix()->mixSections()->at(2)->setSelected(true);
    // The selection is changed in the model, and the bar is told of it through this slot.
    bar->slotSelectionChanged();
    move(50);
    EXPECT_EQ(0, bar->hoveredSection());

    // The gradients' middle stops, half-way down.
    const QImage image = guitest::shot(bar.get());
    const int y = (bar->height() - 2) / 2;
    const struct
    {
        const char *what;
        // Each point lies 15 px before its box's right edge, between the short label and the arrow
        // button, so that only the background is sampled.
        int x;
        QColor colour;
    } rows[] = {
        {"hovered", 90, QColor(171, 187, 197)},
        {"normal", 290, QColor(190, 190, 190)},
        {"selected", 390, QColor(179, 196, 205)},
    };
    for (const auto &row : rows) {
        const QColor seen = image.pixelColor(row.x, y);
        // The tolerance of 8 allows for rendering differences but still separates shaded from
        // normal: selected differs from normal by 11 in red and 15 in blue, hovered by 19 in red.
        EXPECT_NEAR(row.colour.red(), seen.red(), 8) << row.what;
        EXPECT_NEAR(row.colour.green(), seen.green(), 8) << row.what;
        EXPECT_NEAR(row.colour.blue(), seen.blue(), 8) << row.what;
    }

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(bar.get(), &leave);
    EXPECT_EQ(-1, bar->hoveredSection());
}

// The loop is a bar under its run of boxes; a run outside the boxes or none shows nothing.
TEST_F(LocatorTest, TheLoopIsABarUnderItsRun)
{
    const std::vector<SectionBox> &boxes = bar->boxes();
    ASSERT_EQ(3u, boxes.size());
    // Both ends are inclusive: boxes 1 and 2, drawn one pixel inside their outer edges, from 106
    // to 404.
    bar->setLoop(1, 2);
    const QRect loop = bar->loopRect();
    EXPECT_EQ(boxes[1].x1 + 1, loop.left());
    EXPECT_EQ(boxes[2].x2 - 1, loop.right());
    const QImage image = guitest::shot(bar.get());
    const int y = loop.center().y();
    EXPECT_EQ(QColor(230, 120, 20), image.pixelColor(loop.center().x(), y));
    // The same height under box 0, which is not in the run, must not have the loop's colour.
    EXPECT_NE(QColor(230, 120, 20), image.pixelColor((boxes[0].x1 + boxes[0].x2) / 2, y))
        << "not under the first";

    // Box 2 exists but 5 does not; such a run is dropped whole, not cut down to the boxes there
    // are.
    bar->setLoop(2, 5);
    EXPECT_TRUE(bar->loopRect().isEmpty()) << "beyond the boxes";
    bar->setLoop(-1, -1);
    EXPECT_TRUE(bar->loopRect().isEmpty());
    EXPECT_EQ(-1, bar->loopFirst());
}

} // namespace
