#include "doc/zelkdoc.h"
#include "gui/guitest.h"
#include "gui/views/grid.h"
#include "gui/views/gridaccessible.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/display.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/transportbutton.h"
#include "gui/windows/zelkwindow.h"
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// The player window on a small song (tracks drums and bass, sections s0 ... s2), shown, as a
// keyboard or screen reader user meets it.
class WindowAccessTest : public docfixture::DocTest
{
protected:
    void SetUp() override
    {
        guitest::application();
        // The window remembers open volume rows and its frame: never in the developer's store.
        docfixture::isolatedStore();
        // As the player does: before any widget asks for its interface.
        installAccessibility();
        guitest::useNullAudio(dir.path());
        DocTest::SetUp();
        dialogs = new docfixture::ScriptedDialogs;
        doc = std::make_unique<ZelkDoc>(dialogs);
        window = std::make_unique<ZelkWindow>(doc.get());
        doc->setSong(docfixture::makeSong(dir.path(), docfixture::SongShape{{1000, 1000, 1000}}));
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override { window.reset(); }

    Grid *grid() const { return window->findChild<Grid *>(); }
    // The controls a user reaches: shown and enabled.
    template <typename W> QList<QWidget *> reachable() const
    {
        QList<QWidget *> out;
        for (W *w : window->findChildren<W *>()) {
            if (w->isVisible() && w->isEnabled())
                out << w;
        }
        return out;
    }

    std::unique_ptr<ZelkWindow> window;
};

TEST_F(WindowAccessTest, TabGoesFromTheGridThroughEveryControlInReadingOrder)
{
    grid()->setFocus(Qt::TabFocusReason);
    QList<QWidget *> chain{grid()};
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        if (QApplication::focusWidget() == grid())
            break;
        chain << QApplication::focusWidget();
    }
    ASSERT_EQ(grid(), QApplication::focusWidget())
        << "Tab comes round to the grid again; the chain: " << [&] {
               QString names;
               for (QWidget *w : chain)
                   names += QString(w->metaObject()->className()) + " ";
               return names.toStdString();
           }();

    const QList<QWidget *> buttons = reachable<TransportButton>();
    const QList<QWidget *> sliders = reachable<Slider>();
    ASSERT_GE(buttons.size(), 9);
    ASSERT_EQ(2, sliders.size());
    for (QWidget *w : buttons + sliders)
        EXPECT_EQ(1, chain.count(w)) << qPrintable(w->toolTip());
    EXPECT_EQ(1 + buttons.size() + sliders.size(), chain.size()) << "no stop but the controls";

    // Within each group of buttons, as they read: top to bottom, left to right.
    auto place = [&](QWidget *w) {
        const QPoint at = w->mapTo(window.get(), QPoint());
        return std::make_pair(at.y() / 10, at.x());
    };
    for (int i = 1; i < chain.size(); ++i) {
        auto *a = qobject_cast<TransportButton *>(chain[i - 1]);
        auto *b = qobject_cast<TransportButton *>(chain[i]);
        if (a && b && a->parentWidget() == b->parentWidget()) {
            EXPECT_LT(place(a), place(b)) << qPrintable(a->toolTip() + " before " + b->toolTip());
        }
    }
}

TEST_F(WindowAccessTest, KeysGoToTheFocusedGridButtonOrSlider)
{
    Grid *g = grid();
    g->setFocus(Qt::TabFocusReason);
    const U32 position = doc->position();
    // Home shows the cursor where it is (on the first block) whatever way the focus came.
    QTest::keyClick(g, Qt::Key_Home);
    QTest::keyClick(g, Qt::Key_Right);
    EXPECT_EQ(1, g->cursor().block) << "the grid's cursor, not the window's selection";
    EXPECT_EQ(position, doc->position());
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_FALSE(doc->song()->partState("drums", 1, "main") == PartState::On);
    EXPECT_TRUE(doc->song()->activeMix()->isModified());

    // E opens the volume row in the track list and the grid together.
    TrackList *tracks = window->findChild<TrackList *>();
    QTest::keyClick(g, Qt::Key_E);
    EXPECT_TRUE(g->isExpanded(0));
    EXPECT_FALSE(tracks->rowLayout().controllerRect(0, tracks->width()).isEmpty());

    // Enter presses a focused button; Space stays the window's Play/Pause.
    // The start button: others open dialogs.
    TransportButton *button = nullptr;
    for (QWidget *w : reachable<TransportButton>()) {
        if (w->toolTip() == "Reset the song position to the start")
            button = qobject_cast<TransportButton *>(w);
    }
    ASSERT_NE(nullptr, button);
    QSignalSpy clicked(button, &QPushButton::clicked);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    QTRY_COMPARE(clicked.count(), 1);

    // The volume slider moves by keys, as by a press beside the knob.
    Slider *volume = window->findChild<MeterFrame *>()->volumeSlider();
    volume->setFocus();
    QSignalSpy released(volume, &Slider::sliderReleased);
    const int before = volume->value();
    QTest::keyClick(volume, Qt::Key_Left);
    EXPECT_LT(volume->value(), before);
    QTest::keyClick(volume, Qt::Key_Home);
    EXPECT_EQ(volume->minimum(), volume->value());
    EXPECT_EQ(2, released.count());
}

TEST_F(WindowAccessTest, EveryControlHasAnAccessibleNameAndRole)
{
    struct Want
    {
        QList<QWidget *> widgets;
        QAccessible::Role role;
    };
    const Want wants[] = {
        {reachable<TransportButton>(), QAccessible::Button},
        {reachable<Slider>(), QAccessible::Slider},
        {reachable<Meter>(), QAccessible::Indicator},
        {reachable<widgets::Display>(), QAccessible::StaticText},
        {{grid()}, QAccessible::Table},
        {reachable<TrackList>(), QAccessible::List},
    };
    for (const Want &want : wants) {
        ASSERT_FALSE(want.widgets.isEmpty()) << want.role;
        for (QWidget *w : want.widgets) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(nullptr, iface);
            EXPECT_EQ(want.role, iface->role()) << w->metaObject()->className();
            EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << w->metaObject()->className();
        }
    }
    // Icon-only buttons are named by their tool tips; a name set on purpose stays.
    TransportButton *button = nullptr;
    for (QWidget *w : reachable<TransportButton>()) {
        if (!button && !w->toolTip().isEmpty())
            button = qobject_cast<TransportButton *>(w);
    }
    ASSERT_NE(nullptr, button);
    EXPECT_EQ(button->toolTip(), QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));
    button->setToolTip("Another tip");
    EXPECT_EQ("Another tip", QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));
    button->setAccessibleName("Own name");
    button->setToolTip("A third tip");
    EXPECT_EQ("Own name", QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));

    // Values: the counter's position and the sliders'.
    QAccessibleInterface *counter =
        QAccessible::queryAccessibleInterface(reachable<widgets::Display>().first());
    EXPECT_EQ("0:00:00", counter->text(QAccessible::Value));
    Slider *volume = window->findChild<MeterFrame *>()->volumeSlider();
    QAccessibleValueInterface *value = QAccessible::queryAccessibleInterface(volume)->valueInterface();
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(volume->maximum(), value->maximumValue().toInt());
    value->setCurrentValue(10);
    EXPECT_EQ(10, volume->value());

    // The track list's rows are its items, each named after its track, with a check box
    // for the volume row.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window->findChild<TrackList *>());
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i) {
        if (list->child(i)->role() == QAccessible::ListItem)
            items << list->child(i)->text(QAccessible::Name);
    }
    EXPECT_EQ((QStringList{"drums", "bass"}), items);
}

} // namespace
