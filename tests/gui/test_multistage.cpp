/*
 * Drives the MultiStage curve editor with synthetic mouse, key and focus events and checks its
 * points, selection, popup and pixels, plus the range rules of MSPoint. The helpers turn curve
 * coordinates into widget pixels and deliver events synchronously, so a test can look at the
 * widget's state right after each one. A table holds the editing rules: each row gets a fresh
 * TestStage, runs its own gesture and then compares points, selection and the number of
 * changedHook() calls. A gesture has to start with a press, because that picks the point which
 * later moves drag.
 */
#include "gui/guitest.h"
#include "gui/widgets/multistage.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

// A 210 x 49 editor: W = 200 and H = 40, so x = 5 + 200 * px and y = 4 + 40 * (1 - py).
class TestStage : public MultiStage
{
public:
    TestStage() { resize(210, 49); }
    int hooks = 0;

protected:
    void changedHook() override
    {
        // Counting comes on top of the base version, which still runs so that the widget behaves
        // as it would outside the test.
        ++hooks;
        MultiStage::changedHook();
    }
};

// The coordinates used here fall on whole pixels, so rounding loses nothing: at(0.65, 0.5) is (5 +
// 130, 4 + 20) = (135, 24), and (135 - 5) / 200 gives 0.65 back. That lets the tests compare with
// a tolerance of 1e-9.
QPoint at(double x, double y)
{
    return QPoint(int(std::lround(5 + 200 * x)), int(std::lround(4 + 40 * (1 - y))));
}

void press(QWidget *w, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    QMouseEvent event(QEvent::MouseButtonPress, p, w->mapToGlobal(QPointF(p)), button, button, {});
    QApplication::sendEvent(w, &event);
}

void move(QWidget *w, QPoint p)
{
    // A move is caused by no button, so the held left button appears only in the second button
    // argument.
    QMouseEvent event(QEvent::MouseMove, p, w->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &event);
}

void release(QWidget *w, QPoint p)
{
    // On release the left button is the cause but is no longer held, so the set of held buttons is
    // empty.
    QMouseEvent event(QEvent::MouseButtonRelease, p, w->mapToGlobal(QPointF(p)), Qt::LeftButton, Qt::NoButton,
                      {});
    QApplication::sendEvent(w, &event);
}

bool key(QWidget *w, int k)
{
    QKeyEvent event(QEvent::KeyPress, k, Qt::NoModifier);
    // A new key event starts out accepted. Clearing that first means the result is true only if
    // the widget accepts the key itself.
    event.ignore();
    QApplication::sendEvent(w, &event);
    return event.isAccepted();
}

std::vector<double> xs(const MultiStage &stage)
{
    std::vector<double> result;
    for (const MSPoint &p : stage.points())
        result.push_back(p.x());
    return result;
}

class MultiStageTest : public ::testing::Test
{
protected:
    void SetUp() override { guitest::application(); }
};

struct EditCase
{
    const char *what;
    std::vector<MSPoint> start;
    // Step width in x; 0 leaves positions unsnapped.
    double snap;
    std::function<void(TestStage &)> edit;
    std::vector<double> xs; // x of each point afterwards
    int selected;
    // Expected changedHook() calls for the whole gesture: a press that adds or picks a point
    // counts none, while a drag move, the release and a deletion count one each.
    int hooks;
};

TEST_F(MultiStageTest, Editing)
{
    // The song is not a whole number of beats long: a beat is 22050 frames and 7953435 / 22050 =
    // 360.7. Rounding the right edge to the nearest step gives beat 361, at x = 1.0008, which is
    // outside the range MSPoint accepts.
    const double beat = 2646000.0 / 120 / 7953435; // bpm 120 in a 7,953,435-frame song
    const EditCase cases[] = {
        {"a press on empty space adds a point and drags it; the release reports",
         {},
         0,
         [](TestStage &s) {
             press(&s, at(0.5, 0.5));
             EXPECT_EQ(s.hooks, 0) << "not reported before the drag ends";
             EXPECT_EQ(s.draggedIndex(), 0);
             release(&s, at(0.5, 0.5));
         },
         {0.5},
         0,
         1},
        {"a new point goes before the first point with a larger x",
         {{0.2, 0.5}, {0.8, 0.5}},
         0,
         [](TestStage &s) {
             press(&s, at(0.5, 0.9));
             release(&s, at(0.5, 0.9));
         },
         {0.2, 0.5, 0.8},
         1,
         1},
        {"a right click on empty space adds nothing",
         {{0.2, 0.5}},
         0,
         [](TestStage &s) { press(&s, at(0.6, 0.5), Qt::RightButton); },
         {0.2},
         -1,
         0},
        {"a right click on a point deletes it",
         {{0.2, 0.5}, {0.6, 0.5}},
         0,
         [](TestStage &s) { press(&s, at(0.6, 0.5) + QPoint(3, -2), Qt::RightButton); },
         {0.2},
         -1,
         1},
        {"a drag moves a point within its neighbours",
         {{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}},
         0,
         [](TestStage &s) {
             press(&s, at(0.5, 0.5));
             move(&s, at(0.65, 0.5));
             release(&s, at(0.65, 0.5));
         },
         {0.2, 0.65, 0.8},
         1,
         2},
        {"dragged past the previous point it stops just after it",
         {{0.2, 0.5}, {0.6, 0.5}},
         0,
         [](TestStage &s) {
             press(&s, at(0.6, 0.5));
             // This asks for x = 0.1, left of the neighbour at 0.2. Points keep their order and
             // never share an x, so the dragged one stops 0.00001 after its neighbour and keeps
             // index 1.
             move(&s, at(0.1, 0.5));
         },
         {0.2, 0.20001},
         1,
         1},
        {"dragged past the next point it stops just before it",
         {{0.2, 0.5}, {0.6, 0.5}},
         0,
         [](TestStage &s) {
             press(&s, at(0.2, 0.5));
             move(&s, at(0.9, 0.5));
         },
         {0.59999, 0.6},
         0,
         1},
        {"snapping rounds to the nearest step",
         {{0.5, 0.5}},
         0.1,
         [](TestStage &s) {
             press(&s, at(0.5, 0.5));
             // 0.33 / 0.1 = 3.3 rounds to 3 steps, hence 0.3.
             move(&s, at(0.33, 0.5));
         },
         {0.3},
         0,
         1},
        {"snapping at the right edge stays on the line",
         {{0.5, 0.5}},
         beat,
         [](TestStage &s) {
             press(&s, at(0.5, 0.5));
             // Pixel 400 is beyond the widget and stands for x = (400 - 5) / 200 = 1.975, so both
             // the mouse position and the snapped result have to be held at 1.0.
             move(&s, QPoint(400, 20));
         },
         {1.0},
         0,
         1},
        {"Delete removes the selected point; the selection moves back",
         {{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}},
         0,
         [](TestStage &s) {
             press(&s, at(0.8, 0.5));
             release(&s, at(0.8, 0.5));
             // The selection goes from index 2 to 1. The two reports are the release and the
             // deletion.
             EXPECT_TRUE(key(&s, Qt::Key_Delete));
         },
         {0.2, 0.5},
         1,
         2},
        {"Backspace on the first point leaves the new first one selected",
         {{0.2, 0.5}, {0.5, 0.5}},
         0,
         [](TestStage &s) {
             press(&s, at(0.2, 0.5));
             release(&s, at(0.2, 0.5));
             EXPECT_TRUE(key(&s, Qt::Key_Backspace));
         },
         {0.5},
         0,
         2},
        {"deleting the last point leaves no selection",
         {{0.2, 0.5}},
         0,
         [](TestStage &s) {
             press(&s, at(0.2, 0.5));
             // The button is still down here, so the deletion must end the drag too; otherwise
             // draggedIndex() would name a point that is gone.
             EXPECT_TRUE(key(&s, Qt::Key_Delete));
             EXPECT_EQ(s.draggedIndex(), -1);
         },
         {},
         -1,
         1},
        {"Delete with nothing selected is still taken, other keys are not",
         {{0.2, 0.5}},
         0,
         [](TestStage &s) {
             EXPECT_TRUE(key(&s, Qt::Key_Delete)) << "a held Delete must not reach the window";
             EXPECT_FALSE(key(&s, Qt::Key_A));
         },
         {0.2},
         -1,
         0},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.what);
        // A new stage per row starts the count at 0. Rows that expect 0 also show that setPoints()
        // does not report a change.
        TestStage stage;
        stage.setPoints(c.start);
        stage.setSnap(c.snap);
        c.edit(stage);
        const std::vector<double> got = xs(stage);
        // Fatal, because the loop below indexes both lists with the same i.
        ASSERT_EQ(got.size(), c.xs.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.xs[i], 1e-9) << "point " << i;
        EXPECT_EQ(stage.selectedIndex(), c.selected);
        EXPECT_EQ(stage.hooks, c.hooks);
    }
}

TEST_F(MultiStageTest, DragSetsTheLevelAndThePopupShowsIt)
{
    TestStage stage;
    int emitted = 0;
    QObject::connect(&stage, &MultiStage::changed, [&] { ++emitted; });
    stage.show();
    // The popup's visibility is checked below, so the stage itself has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));
    press(&stage, at(0.5, 0.5));
    EXPECT_TRUE(stage.isPopupShowing());
    move(&stage, at(0.5, 0.8));
    EXPECT_NEAR(stage.points()[0].y(), 0.8, 1e-9);
    EXPECT_EQ(stage.popup()->text(), "0.80");
    EXPECT_TRUE(stage.popup()->isVisible());
    // Fifty pixels above the widget the level would be 1 - (-50 - 4) / 40 = 2.35.
    move(&stage, QPoint(105, -50));
    EXPECT_EQ(stage.points()[0].y(), 1.0) << "clamped to the top";
    release(&stage, QPoint(105, -50));
    EXPECT_FALSE(stage.isPopupShowing());
    EXPECT_FALSE(stage.popup()->isVisible());
    EXPECT_EQ(emitted, 3) << "each move and the release";
}

TEST_F(MultiStageTest, LosingFocusClearsTheSelection)
{
    TestStage stage;
    stage.setPoints({{0.5, 0.5}});
    press(&stage, at(0.5, 0.5));
    release(&stage, at(0.5, 0.5));
    EXPECT_EQ(stage.selectedIndex(), 0);
    // Sent directly, so the test does not depend on the window system giving or taking focus.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&stage, &out);
    EXPECT_EQ(stage.selectedIndex(), -1);
}

TEST_F(MultiStageTest, Painting)
{
    TestStage stage;
    stage.setLineColour(QColor(200, 0, 0));
    stage.setPointOutlineColour(QColor(0, 0, 200));
    // Without points: one line at the level 0.8 (y = trunc(0.2 * 40) + 4 = 12).
    QImage image = guitest::shot(&stage);
    EXPECT_EQ(QColor(image.pixel(3, 12)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(image.pixel(150, 12)), QColor(200, 0, 0));
    EXPECT_NE(QColor(image.pixel(150, 20)), QColor(200, 0, 0));

    // The points lie at pixels (55, 24) and (155, 4); the checks at x = 2 and x = 207 are outside
    // them on either side.
    stage.setPoints({{0.25, 0.5}, {0.75, 1.0}});
    image = guitest::shot(&stage);
    EXPECT_EQ(QColor(image.pixel(2, 24)), QColor(200, 0, 0)) << "flat from the left edge to the first point";
    EXPECT_EQ(QColor(image.pixel(207, 4)), QColor(200, 0, 0)) << "flat from the last point to the right edge";
    EXPECT_EQ(QColor(image.pixel(55, 24)), Qt::white) << "an unselected point is white inside";
    press(&stage, at(0.25, 0.5));
    image = guitest::shot(&stage);
    EXPECT_EQ(QColor(image.pixel(55, 24)), QColor(200, 0, 0)) << "the selected point is filled";
}

TEST_F(MultiStageTest, PointsFromSongDataAreClampedForDisplay)
{
    struct Case
    {
        double x, y, wantX, wantY;
    } cases[] = {
        {0.5, 10001.0, 0.5, 1.0}, // a stored level far above the top
        {1.0004, 0.3, 1.0, 0.3},  // a point past the song's end
        {-0.5, -2.0, 0.0, 0.0},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0.0, 1.0},
    };
    for (const Case &c : cases) {
        const MSPoint p = MSPoint::clamped(c.x, c.y);
        // Compared exactly: values in range pass through unchanged, others land right on 0 or 1,
        // and NaN becomes 0.
        EXPECT_EQ(p.x(), c.wantX);
        EXPECT_EQ(p.y(), c.wantY);
    }
}

// The constructor aborts on a bad value instead of correcting it, so unchecked song data has to go
// through MSPoint::clamped(). The expected text is a regular expression matched against the error
// output, hence the escaped parenthesis.
TEST(MSPointDeathTest, OutOfRangeIsAProgrammingError)
{
    EXPECT_DEATH(MSPoint(1.5, 0.5), "-0.0f <= x && x <= 1.0f \\(src/gui/multistage:");
    EXPECT_DEATH(MSPoint(0.5, -0.1), "-0.0f <= y && y <= 1.0f");
}

} // namespace
