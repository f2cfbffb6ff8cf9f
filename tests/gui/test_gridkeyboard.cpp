#include "doc/zelkdoc.h"
#include "gui/geometry/gridgeometry.h"
#include "gui/guitest.h"
#include "gui/views/grid.h"
#include "gui/views/gridaccessible.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlane.h"
#include "model/song.h"
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

namespace {

// What assistive tools were told, while a test listens.
std::vector<std::pair<QAccessible::Event, QString>> told;

void recordEvent(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    told.emplace_back(event->type(), iface ? iface->text(QAccessible::Name) : QString());
}

// A grid on a document's song (tracks drums and bass, sections s0 and s1, every part "main"
// on), wired as the window wires them, in a window with a widget before it for Tab.
class GridKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // As the player does: before any widget asks for its interface.
        installAccessibility();
        docfixture::isolatedStore();
        ASSERT_TRUE(dir.isValid());
        docfixture::SongShape shape;
        shape.lengths = {44100, 44100};
        doc.setSong(docfixture::makeSong(dir.path(), shape));
        song()->activeMix()->setModified(false);
        auto *layout = new QVBoxLayout(&window);
        before = new QWidget;
        before->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(before);
        grid = new Grid;
        layout->addWidget(grid);
        QObject::connect(grid, qOverload<QString, U32, QString>(&Grid::clicked), &doc, &ZelkDoc::togglePart);
        QObject::connect(&doc, &ZelkDoc::trackChanged, grid, &Grid::trackChanged);
        QObject::connect(grid, &Grid::levelsChanged, &doc,
                         [this](GridController *gc) { doc.setLevels(gc->levels(), gc->track()->name()); });
        // The track list's part: it opens the row and tells the grid.
        QObject::connect(grid, &Grid::expandRequested, grid, &Grid::setExpanded);
        grid->setSong(song());
        window.resize(600, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(grid->hasFocus());
    }

    Song *song() const { return doc.song(); }
    PartState state(const char *track, U32 section) const
    {
        return song()->partState(track, section, "main");
    }
    // Whether the grid claims the key before the window's key table sees it.
    bool claims(int key, Qt::KeyboardModifiers modifiers = {}) const
    {
        QKeyEvent ask(QEvent::ShortcutOverride, key, modifiers);
        ask.ignore();
        QCoreApplication::sendEvent(grid, &ask);
        return ask.isAccepted();
    }

    QApplication *app = guitest::application();
    QTemporaryDir dir;
    ZelkDoc doc;
    QWidget window;
    QWidget *before = nullptr;
    Grid *grid = nullptr;
};

TEST_F(GridKeyboardTest, ArrowsMoveAVisibleCursorClampedAtTheEdges)
{
    EXPECT_EQ((Grid::Cursor{0, 0, false, -1}), grid->cursor());
    const QRect frame = grid->cursorRect();
    ASSERT_FALSE(frame.isEmpty());
    // Drawn over the block in the highlight colour, around its top left corner.
    const QImage shot = guitest::shot(&window);
    const QColor highlight = grid->palette().color(QPalette::Highlight);
    EXPECT_EQ(highlight.rgb(),
              QColor(shot.pixel(grid->mapTo(&window, frame.topLeft() + QPoint(1, 1)))).rgb());

    struct Step
    {
        int key;
        Grid::Cursor want;
        const char *what;
    };
    const Step steps[] = {
        {Qt::Key_Right, {0, 1, false, -1}, "right to s1"},
        {Qt::Key_Right, {0, 1, false, -1}, "right stops at the last block"},
        {Qt::Key_Down, {1, 1, false, -1}, "down keeps the section"},
        {Qt::Key_Down, {1, 1, false, -1}, "down stops at the last track"},
        {Qt::Key_Home, {1, 0, false, -1}, "home"},
        {Qt::Key_Left, {1, 0, false, -1}, "left stops at the first block"},
        {Qt::Key_End, {1, 1, false, -1}, "end"},
        {Qt::Key_Up, {0, 1, false, -1}, "up keeps the section"},
        {Qt::Key_Up, {0, 1, false, -1}, "up stops at the first track"},
    };
    for (const Step &step : steps) {
        QTest::keyClick(grid, Qt::Key(step.key));
        EXPECT_EQ(step.want, grid->cursor()) << step.what;
    }
    EXPECT_NE(frame, grid->cursorRect()) << "the frame went along";

    // Focus that did not come by keyboard (a click elsewhere, the window's activation) shows
    // no frame; the first key shows it where it was, the next moves it.
    auto framed = [&] {
        const QRect now = grid->cursorRect();
        const QImage shot = guitest::shot(&window);
        return QColor(shot.pixel(grid->mapTo(&window, now.topLeft() + QPoint(1, 1)))).rgb() ==
               highlight.rgb();
    };
    EXPECT_TRUE(framed());
    before->setFocus();
    EXPECT_FALSE(framed()) << "gone with the focus";
    grid->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_FALSE(framed());
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_TRUE(framed());
    EXPECT_EQ((Grid::Cursor{0, 1, false, -1}), grid->cursor()) << "where it was";
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ((Grid::Cursor{0, 0, false, -1}), grid->cursor());
}

TEST_F(GridKeyboardTest, EnterSwitchesThePartUnderTheCursorAsAClickDoes)
{
    QSignalSpy clicked(grid, qOverload<QString, U32, QString>(&Grid::clicked));
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(1, clicked.count());
    EXPECT_EQ((QVariantList{"bass", 1u, "main"}), clicked.first());
    EXPECT_EQ(PartState::Off, state("bass", 1));
    EXPECT_EQ(PartState::On, state("drums", 1));
    EXPECT_TRUE(song()->activeMix()->isModified());
    QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(PartState::On, state("bass", 1));

    // A click moves the cursor to the block clicked.
    const GridLane *lane = grid->lanes()[0];
    QTest::mouseClick(grid, Qt::LeftButton, {},
                      lane->geometry().topLeft() +
                          grid->geometry()->blocks(0)[0].rect(lane->height()).center());
    EXPECT_EQ((Grid::Cursor{0, 0, false, -1}), grid->cursor());
}

TEST_F(GridKeyboardTest, ClaimsItsKeysOnlyWhileFocused)
{
    // Space stays Play/Pause and Shift+arrows the window's selection; plain arrows and Enter
    // are the grid's.
    for (int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Return, Qt::Key_E})
        EXPECT_TRUE(claims(key)) << key;
    EXPECT_FALSE(claims(Qt::Key_Space));
    EXPECT_FALSE(claims(Qt::Key_Left, Qt::ShiftModifier));
    EXPECT_FALSE(claims(Qt::Key_Delete)) << "Delete on a block deletes the selected sections";
    EXPECT_FALSE(claims(Qt::Key_Z, Qt::ControlModifier));
    before->setFocus();
    EXPECT_FALSE(claims(Qt::Key_Left));
    EXPECT_FALSE(claims(Qt::Key_Return));
}

TEST_F(GridKeyboardTest, VolumePointsAreAddedMovedAndDeletedByKeys)
{
    QSignalSpy expand(grid, &Grid::expandRequested);
    QTest::keyClick(grid, Qt::Key_E);
    ASSERT_EQ(1, expand.count());
    EXPECT_EQ((QVariantList{"drums", true}), expand.first());
    ASSERT_TRUE(grid->isExpanded(0));
    GridController *line = grid->controllers()[0];
    const std::vector<MSPoint> original = line->points();

    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_TRUE(grid->cursor().onVolume);
    EXPECT_TRUE(claims(Qt::Key_Insert));
    EXPECT_TRUE(claims(Qt::Key_Up, Qt::ShiftModifier));
    QTest::keyClick(grid, Qt::Key_Insert);
    ASSERT_EQ(original.size() + 1, line->points().size());
    const int added = grid->cursor().point;
    ASSERT_GE(added, 0);
    const MSPoint at = line->points()[size_t(added)];
    EXPECT_TRUE(song()->activeMix()->isModified()) << "each key's edit commits";

    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    const MSPoint moved = line->points()[size_t(grid->cursor().point)];
    EXPECT_NEAR(at.y() - 0.05, moved.y(), 1e-9);
    EXPECT_GT(moved.x(), at.x());
    // What the document keeps is what the line shows.
    std::unique_ptr<Levels> kept(line->levels());
    EXPECT_EQ(line->points().size(), kept->size());

    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(original.size(), line->points().size());

    // Up leaves the line for its lane; E closes it and the cursor stays on the lane.
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_FALSE(grid->cursor().onVolume);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_E);
    EXPECT_FALSE(grid->isExpanded(0));
    EXPECT_FALSE(grid->cursor().onVolume);
}

TEST_F(GridKeyboardTest, ScreenReadersSeeATableOfBlocksAndHearSwitches)
{
    QAccessible::setActive(true);
    QAccessible::installUpdateHandler(recordEvent);
    told.clear();

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(grid);
    ASSERT_NE(nullptr, iface);
    EXPECT_EQ(QAccessible::Table, iface->role());
    EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty());
    QAccessibleTableInterface *table = iface->tableInterface();
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(2, table->rowCount());
    EXPECT_EQ(2, table->columnCount());
    EXPECT_EQ("bass", table->rowDescription(1));
    EXPECT_EQ("Section 1", table->columnDescription(1)) << "the label";
    EXPECT_EQ(4, iface->childCount());

    QAccessibleInterface *cell = table->cellAt(1, 1);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(QAccessible::Cell, cell->role());
    EXPECT_EQ("main on", cell->text(QAccessible::Name));
    EXPECT_EQ("bass, Section 1", cell->text(QAccessible::Description));
    EXPECT_TRUE(cell->state().checked);
    EXPECT_EQ(3, iface->indexOfChild(cell));
    EXPECT_EQ(cell, iface->child(3));
    EXPECT_EQ(cell, table->cellAt(1, 1)) << "a cell keeps its identity";
    EXPECT_FALSE(cell->rect().isEmpty());
    EXPECT_EQ(cell, iface->childAt(cell->rect().center().x(), cell->rect().center().y()));

    // The cursor is the focused cell.
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(cell, iface->focusChild());
    EXPECT_TRUE(cell->state().focused);

    // A switch by key changes the cell's state and name and is announced.
    told.clear();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(cell->state().checked);
    EXPECT_EQ("main off", cell->text(QAccessible::Name));
    const auto announced = std::find_if(told.begin(), told.end(), [](const auto &e) {
        return e.first == QAccessible::StateChanged && e.second == "main off";
    });
    // Only where the platform has accessibility on (the test platform may not).
    if (QAccessible::isActive()) {
        EXPECT_NE(told.end(), announced) << "a state change for the switched cell";
    }

    // The cell's action switches it back, as a click would.
    QAccessibleActionInterface *action = cell->actionInterface();
    ASSERT_NE(nullptr, action);
    action->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(PartState::On, state("bass", 1));
    EXPECT_TRUE(cell->state().checked);

    // An open volume line follows the cells.
    grid->setExpanded("drums", true);
    EXPECT_EQ(5, iface->childCount());
    EXPECT_EQ(QAccessible::Graphic, iface->child(4)->role());

    QAccessible::installUpdateHandler(nullptr);
    QAccessible::setActive(false);
}

} // namespace
