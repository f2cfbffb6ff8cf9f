/*
 * Checks how the transport button, slider, meters, time counter, frames and tempo and pitch panel
 * look, size themselves, answer the mouse and signal, each widget built alone without a document.
 * For looks, a test puts the widget in a state, renders it with shot and compares the image with
 * the resource pictures at fixed offsets, so the expected coordinates follow from the picture
 * sizes. For behaviour, it sends mouse events or calls setters and reads the signals from a
 * QSignalSpy or from a list of strings kept by the fixture. WidgetTest is the common base and has
 * to create the application before a pixmap or widget exists.
 */
#include "gui/guitest.h"
#include "gui/widgets/display.h"
#include "gui/widgets/linedframe.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/pictures.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/tempopitchpanel.h"
#include "gui/widgets/transportbutton.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

using guitest::shot;
using guitest::showsPicture;

namespace {

// GoogleTest calls SetUp only after the whole fixture is constructed, members of derived fixtures
// included. An application made there would come too late for the QPixmap and widget members
// below, which Qt allows only once the application object exists.
class WidgetTest : public ::testing::Test
{
protected:
    // In the constructor: the fixtures below make pixmaps and widgets in theirs.
    WidgetTest() { guitest::application(); }
};

// ---- TransportButton ------------------------------------------------------------------

class TransportButtonTest : public WidgetTest
{
protected:
    QPixmap active = loadPicture(":/gui_images/buttons/load_active.png");
    QPixmap inactive = loadPicture(":/gui_images/buttons/load_inactive.png");
    QPixmap hover = loadPicture(":/gui_images/buttons/load_highlighted.png");

    // Sends the hover event straight to the widget, so the result does not depend on where the
    // real pointer is or on the widget being shown.
    static void enter(QWidget *w)
    {
        QEnterEvent event(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w, &event);
    }
    static void leave(QWidget *w)
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
};

// Walks one button through normal, hovered, pressed, released and disabled in turn. Each step
// starts from the state the one before left, so the order matters: leave must come before the
// check that the active picture is back.
TEST_F(TransportButtonTest, SizeAndLooksOfEachState)
{
    TransportButton button(&active, &inactive, &hover);
    EXPECT_EQ(button.minimumSize(), QSize(34, 25));
    EXPECT_EQ(button.maximumSize(), QSize(34, 25));
    EXPECT_EQ(button.focusPolicy(), Qt::TabFocus) << "by keyboard, never by a click";
    EXPECT_TRUE(showsPicture(shot(&button), active.toImage()));

    enter(&button);
    EXPECT_TRUE(showsPicture(shot(&button), hover.toImage()));
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // The picture is 34 x 25 and moves by (1, 1) while the button keeps its size, so its last
    // column and row fall outside. Only the 33 x 24 part that is still visible is compared.
    EXPECT_TRUE(showsPicture(shot(&button), hover.toImage().copy(0, 0, 33, 24), QPoint(1, 1)))
        << "a pressed button's picture moves one pixel right and down";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
    leave(&button);
    EXPECT_TRUE(showsPicture(shot(&button), active.toImage()));

    button.setEnabled(false);
    // Qt withholds mouse presses from a disabled widget but still delivers enter events, so the
    // button has to ignore the hover by its own state.
    enter(&button);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(button.isHovering());
    EXPECT_TRUE(showsPicture(shot(&button), inactive.toImage()))
        << "disabled: inactive, no hover or press look";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(10, 10));
}

// Without a third picture the button still tracks hovering but goes on painting the active one.
// The pictures are passed by address and declared before the button, so they are destroyed after
// it.
TEST_F(TransportButtonTest, WithoutHoverPictureShowsActiveAndSwapsActive)
{
    QPixmap play = loadPicture(":/gui_images/transport/play_active.xpm");
    QPixmap playOff = loadPicture(":/gui_images/transport/play_inactive.xpm");
    QPixmap pause = loadPicture(":/gui_images/transport/pause_active.xpm");
    TransportButton button(&play, &playOff);
    EXPECT_EQ(button.minimumSize(), QSize(34, 34));
    enter(&button);
    EXPECT_TRUE(button.isHovering());
    EXPECT_TRUE(showsPicture(shot(&button), play.toImage()));
    button.setActiveImage(&pause);
    EXPECT_TRUE(showsPicture(shot(&button), pause.toImage()));
    EXPECT_FALSE(showsPicture(shot(&button), play.toImage()));
}

// Pictures loaded at a scale of 2.0 have 68 x 68 device pixels, which is 34 x 34 in logical units.
// The button must take its size from the logical one, or it would double on dense screens.
TEST_F(TransportButtonTest, DensePicturesKeepTheLogicalSize)
{
    QPixmap denseActive = loadPicture(":/gui_images/transport/end_active.xpm", 2.0);
    QPixmap denseInactive = loadPicture(":/gui_images/transport/end_inactive.xpm", 2.0);
    ASSERT_EQ(denseInactive.size(), QSize(68, 68));
    TransportButton button(&denseActive, &denseInactive);
    EXPECT_EQ(button.minimumSize(), QSize(34, 34));
    EXPECT_EQ(button.maximumSize(), QSize(34, 34));
}

TEST_F(TransportButtonTest, EmitsTheButtonSignals)
{
    TransportButton button(&active, &inactive, &hover);
    QSignalSpy pressed(&button, &QPushButton::pressed);
    QSignalSpy released(&button, &QPushButton::released);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(pressed.count(), 1);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(clicked.count(), 1);
}

// ---- Slider -----------------------------------------------------------------------------

class SliderTest : public WidgetTest
{
protected:
    // The range is set before the signals are connected, so the log starts empty in every test
    // whatever setRange emits.
    SliderTest()
    {
        slider.resize(223, 12); // a track of 200 pixels for the knob centre
        slider.setRange(0, 1000);
        QObject::connect(&slider, &Slider::sliderPressed, [this] { events << "pressed"; });
        QObject::connect(&slider, &Slider::valueChanged,
                         [this](int v) { events << QString("value %1").arg(v); });
        QObject::connect(&slider, &Slider::sliderReleased,
                         [this](int v) { events << QString("released %1").arg(v); });
    }

    Slider slider;
    // Signals in the order they came, with their values. Comparing the whole list checks order,
    // values and the absence of extra signals at once.
    QStringList events;
};

TEST_F(SliderTest, SizeFromThePictures)
{
    EXPECT_EQ(slider.height(), 12);
    // 23 is the width of the knob and 50 the least track left for it.
    EXPECT_EQ(slider.minimumWidth(), 23 + 50);
    EXPECT_EQ(slider.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// The knob is 23 pixels wide, so its centre runs from 11 to 211 on a slider 223 wide: centre = 11
// + 200 * value / 1000, which gives 111 for 500.
TEST_F(SliderTest, KnobIsPaintedWhereTheValueIs)
{
    const QImage knob = loadPicture(":/gui_images/slider/knob_middle.xpm").toImage();
    const QImage full = loadPicture(":/gui_images/slider/track_full.xpm").toImage();
    const QImage empty = loadPicture(":/gui_images/slider/track_empty.xpm").toImage();
    struct Case
    {
        int value;
        int centre;
    } cases[] = {{0, 11}, {500, 111}, {1000, 211}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        slider.setValue(c.value);
        EXPECT_EQ(slider.knobCentre(), c.centre);
        const QImage image = shot(&slider);
        // The knob's left edge is at centre - 11, and its middle piece starts 5 pixels further in.
        // For value 500 that is x = 105.
        EXPECT_TRUE(showsPicture(image, knob, QPoint(c.centre - 11 + 5, 0)));
        // At value 0 the knob stands at the left end and there is no filled track to look for. In
        // the same way, at 1000 the check below is skipped, because 211 + 12 is not under 220.
        if (c.centre - 11 > 5) {
            EXPECT_TRUE(showsPicture(image, full, QPoint(c.centre - 13, 3))) << "filled left of the knob";
        }
        if (c.centre + 12 < 220) {
            EXPECT_TRUE(showsPicture(image, empty.copy(0, 0, 1, 6), QPoint(c.centre + 13, 3)))
                << "empty right of it";
        }
    }
}

// 2000 is limited to 1000 and reported. Setting 1000 again changes nothing and stays silent, and
// -5 is limited to 0 and reported, hence two signals for three calls.
TEST_F(SliderTest, SetValueClampsAndEmitsOnlyOnChange)
{
    slider.setValue(2000);
    slider.setValue(1000);
    slider.setValue(-5);
    EXPECT_EQ(slider.value(), 0);
    EXPECT_EQ(events, QStringList({"value 1000", "value 0"}));
}

// x = 111 lies 100 pixels along the 200 pixel track, so the value becomes 500. The jump happens
// between the press and release signals, so a listener knows of the press before the value
// changes.
TEST_F(SliderTest, PressAwayFromTheKnobJumps)
{
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(111, 6));
    EXPECT_EQ(events, QStringList({"pressed", "value 500", "released 500"}));
}

TEST_F(SliderTest, DragMovesTheKnobAndReleaseReports)
{
    // x = 12 is on the knob, whose centre is at 11 for value 0. Such a press must not move the
    // knob: by position alone it would give value 5, and the expected list has no such entry.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(12, 6));
    // Built by hand to state that the left button is held. Qt's convention for a move is NoButton
    // as the causing button, with the held ones in the buttons argument. x = 61 is 50 pixels past
    // the track's start, so 50 / 200 of 1000 gives 250.
    QMouseEvent move(QEvent::MouseMove, QPointF(61, 6), slider.mapToGlobal(QPointF(61, 6)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &move);
    // Far past the end: the pointer ratio is clamped to the track.
    QMouseEvent beyond(QEvent::MouseMove, QPointF(5000, 6), slider.mapToGlobal(QPointF(5000, 6)),
                       Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &beyond);
    // The value is already 1000 here, so the release adds only its own signal and no second value.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(5000, 6));
    EXPECT_EQ(events, QStringList({"pressed", "value 250", "value 1000", "released 1000"}));
}

// The span from INT_MIN to INT_MAX is 4294967295, which does not fit an int, so both the span and
// the scaling need a wider type. The clicks at 222 and 0 lie beyond the knob centre's limits of
// 211 and 11 and must give the exact ends.
TEST_F(SliderTest, WholeIntRangeDoesNotOverflow)
{
    slider.setRange(INT_MIN, INT_MAX);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(222, 6));
    EXPECT_EQ(slider.value(), INT_MAX);
    QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(0, 6));
    EXPECT_EQ(slider.value(), INT_MIN);
}

// Covers a range of one value and a reversed one. In both the value reads as the minimum, the knob
// rests at its leftmost place and clicks are ignored.
TEST_F(SliderTest, RangeWithoutRoomDisablesInsteadOfFailing)
{
    slider.setValue(700);
    for (auto [min, max] : {std::pair{0, 0}, std::pair{5, -1}}) {
        // Cleared before setRange, so the check below also demands that setRange itself is silent,
        // although the value drops from 700 to 0 in the first round.
        events.clear();
        // The first round leaves the slider disabled. Enabling it again makes sure that the second
        // range is what disables it.
        slider.setEnabled(true);
        slider.setRange(min, max);
        EXPECT_FALSE(slider.isEnabled());
        EXPECT_EQ(slider.value(), min);
        EXPECT_EQ(slider.knobCentre(), 11);
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(150, 6));
        EXPECT_TRUE(events.isEmpty());
        shot(&slider); // paints without dividing by the empty range
    }
    slider.setRange(0, 10);
    // 5 is the minimum of the reversed range from the last round. It lies within 0 to 10, so the
    // new range leaves it alone.
    EXPECT_EQ(slider.value(), 5) << "the value stays where it was put";
}

// ---- Meter ------------------------------------------------------------------------------

TEST_F(WidgetTest, MeterLitWidthFollowsTheSmoothedLevel)
{
    Meter meter;
    EXPECT_EQ(meter.size(), QSize(115, 6));
    EXPECT_EQ(meter.litWidth(), 1) << "level 0 still lights one pixel";
    meter.setLevel(0.3f);
    // Starting from 0, one call reaches only a third of the level given: 0.3 gives 0.1.
    EXPECT_FLOAT_EQ(meter.level(), 0.1f);
    EXPECT_EQ(meter.litWidth(), 13);
    // Repeated calls bring the smoothed level close to 1, where the lit width reaches its limit.
    for (int i = 0; i < 40; ++i)
        meter.setLevel(1.0f);
    EXPECT_EQ(meter.litWidth(), 115) << "limited to the unlit picture's width";

    const QImage on = loadPicture(":/gui_images/meter/meter_on.xpm").toImage();
    const QImage off = loadPicture(":/gui_images/meter/meter_off.xpm").toImage();
    EXPECT_TRUE(showsPicture(shot(&meter), on));
    meter.reset();
    EXPECT_EQ(meter.litWidth(), 1);
    const QImage image = shot(&meter);
    EXPECT_TRUE(showsPicture(image, on.copy(0, 0, 1, 6)));
    // Lit and unlit pictures share the same 115 columns: the first column comes from the lit one
    // and the other 114 from the unlit one at the same offset.
    EXPECT_TRUE(showsPicture(image, off.copy(1, 0, 114, 6), QPoint(1, 0)));
}

// Converting a float that is NaN or out of range to an int is undefined in C++, so the width has
// to be limited before it becomes a pixel count. One meter takes all the levels in a row, so each
// also meets the smoothed state left by the one before.
TEST_F(WidgetTest, MeterSurvivesBrokenLevels)
{
    Meter meter;
    meter.setLevel(1e30f);
    EXPECT_EQ(meter.litWidth(), 115);
    meter.setLevel(std::numeric_limits<float>::infinity());
    meter.setLevel(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(meter.litWidth(), 1);
    meter.setLevel(-4.0f);
    EXPECT_EQ(meter.litWidth(), 1);
}

// The slider counts in hundredths and ends at 99: 40 is announced as 0.40, while 200 is limited to
// 99 and announced as 0.99, so full volume is never quite 1.
TEST_F(WidgetTest, MeterFrameVolumeAndLevels)
{
    MeterFrame frame;
    QSignalSpy volume(&frame, &MeterFrame::volumeChanged);
    EXPECT_EQ(frame.volumeSlider()->value(), 99);
    EXPECT_EQ(frame.volumeSlider()->toolTip(), "Playback volume");
    frame.volumeSlider()->setValue(40);
    frame.volumeSlider()->setValue(200);
    ASSERT_EQ(volume.count(), 2);
    EXPECT_FLOAT_EQ(volume.at(0).at(0).toFloat(), 0.40f);
    EXPECT_FLOAT_EQ(volume.at(1).at(0).toFloat(), 0.99f) << "the top of the slider";

    // The first level goes to the left meter and the second to the right. Both are smoothed from
    // 0, so a third of each arrives.
    frame.setLevels(0.9f, 0.3f);
    EXPECT_FLOAT_EQ(frame.leftMeter()->level(), 0.3f);
    EXPECT_FLOAT_EQ(frame.rightMeter()->level(), 0.1f);
    frame.reset();
    EXPECT_EQ(frame.leftMeter()->level(), 0.0f);
    EXPECT_EQ(frame.rightMeter()->level(), 0.0f);
}

// ---- Display ----------------------------------------------------------------------------

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the widget, so counting does not stop it from painting.
        return false;
    }
    int paints = 0;
};

// A position is a count of samples at 44100 per second, cut down to whole seconds: the 44099 extra
// samples in the second case do not add one. The largest U32 is 97391 seconds, shown as 27:03:11,
// so hours go past 24 without wrapping. Hours and minutes use the big digits, seconds the small
// ones.
TEST_F(WidgetTest, DisplayShowsHoursMinutesSeconds)
{
    widgets::Display display;
    EXPECT_EQ(display.size(), QSize(161, 46));
    auto big = [](int d) {
        return loadPicture(QString(":/gui_images/counter_digits/big_%1.png").arg(d)).toImage();
    };
    auto small = [](int d) {
        return loadPicture(QString(":/gui_images/counter_digits/small_%1.png").arg(d)).toImage();
    };
    struct Case
    {
        U32 samples;
        int digits[6];
    } cases[] = {
        {3 * 44100, {0, 0, 0, 0, 0, 3}},
        {(3600 + 2 * 60 + 3) * 44100u + 44099, {0, 1, 0, 2, 0, 3}},
        {158760000, {0, 1, 0, 0, 0, 0}},
        {4294967295u, {2, 7, 0, 3, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.samples);
        display.setPosition(c.samples);
        const QImage image = shot(&display);
        EXPECT_TRUE(showsPicture(image, big(c.digits[0]), {12, 11}));
        EXPECT_TRUE(showsPicture(image, big(c.digits[1]), {32, 11}));
        EXPECT_TRUE(showsPicture(image, big(c.digits[2]), {61, 11}));
        EXPECT_TRUE(showsPicture(image, big(c.digits[3]), {81, 11}));
        EXPECT_TRUE(showsPicture(image, small(c.digits[4]), {110, 15}));
        EXPECT_TRUE(showsPicture(image, small(c.digits[5]), {125, 15}));
    }
    const QImage image = shot(&display);
    EXPECT_TRUE(
        showsPicture(image, loadPicture(":/gui_images/counter_digits/big_colon.png").toImage(), {52, 15}));
    EXPECT_TRUE(
        showsPicture(image, loadPicture(":/gui_images/counter_digits/small_colon.png").toImage(), {101, 17}));
}

TEST_F(WidgetTest, DisplayRepaintsOnlyWhenTheSecondChanges)
{
    widgets::Display display;
    PaintCounter counter;
    display.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&display));
    // Installed only once the window is exposed, so the paints that opened it are not counted.
    display.installEventFilter(&counter);
    display.setPosition(44100 * 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints == 1; })) << counter.paints;
    // Both positions still lie in second 5, one at its last sample and one near its start, so a
    // move backwards within the second must not repaint either.
    display.setPosition(44100 * 5 + 44099);
    display.setPosition(44100 * 5 + 10);
    // A repaint those asked for is done by the time another window, shown after them, has
    // repainted once more on request.
    QWidget witness;
    witness.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&witness));
    PaintCounter witnessCounter;
    witness.installEventFilter(&witnessCounter);
    witness.update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return witnessCounter.paints > 0; }));
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(display.seconds(), 5);
    display.setPosition(44100 * 6);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints == 2; })) << counter.paints;
}

// ---- Frames -----------------------------------------------------------------------------

TEST_F(WidgetTest, RoundedFrameDrawsCornersAndEdges)
{
    RoundedFrame frame;
    frame.resize(60, 40);
    const QImage image = shot(&frame);
    auto piece = [](const char *name) {
        return loadPicture(QString(":/gui_images/rounded_frame/rounded_%1.xpm").arg(name)).toImage();
    };
    // Corners are 11 x 11 pixels and edges 2 thick. In a 60 x 40 frame the right corners therefore
    // start at x = 49, the bottom ones at y = 29, the bottom edge at 38 and the right edge at 58.
    EXPECT_TRUE(showsPicture(image, piece("top_left"), {0, 0}));
    EXPECT_TRUE(showsPicture(image, piece("top_right"), {49, 0}));
    EXPECT_TRUE(showsPicture(image, piece("bottom_right"), {49, 29}));
    EXPECT_TRUE(showsPicture(image, piece("bottom_left"), {0, 29}));
    // 11 and 48 are the first and last columns between the corners, so a gap where an edge meets a
    // corner would show. The rows 11 and 28 below do the same for the sides.
    for (int x : {11, 30, 48}) {
        EXPECT_TRUE(showsPicture(image, piece("top"), {x, 0}));
        EXPECT_TRUE(showsPicture(image, piece("bottom"), {x, 38}));
    }
    for (int y : {11, 20, 28}) {
        EXPECT_TRUE(showsPicture(image, piece("left"), {0, y}));
        EXPECT_TRUE(showsPicture(image, piece("right"), {58, y}));
    }
    // After a resize the edges follow.
    frame.resize(80, 50);
    EXPECT_TRUE(showsPicture(shot(&frame), piece("bottom_right"), {69, 39}));
}

// Each side is sampled near its middle, away from the corners where two lines meet. The outermost
// pixels have their own shades, and one pixel further in the left and bottom sides carry a darker
// line.
TEST_F(WidgetTest, LinedFrameLines)
{
    LinedFrame frame;
    frame.resize(40, 30);
    const QImage image = shot(&frame);
    EXPECT_EQ(QColor(image.pixel(0, 15)), QColor(229, 229, 229));
    EXPECT_EQ(QColor(image.pixel(39, 15)), QColor(229, 229, 229));
    EXPECT_EQ(QColor(image.pixel(20, 29)), QColor(245, 245, 245));
    EXPECT_EQ(QColor(image.pixel(20, 0)), QColor(148, 148, 148));
    EXPECT_EQ(QColor(image.pixel(1, 15)), QColor(100, 100, 100));
    EXPECT_EQ(QColor(image.pixel(20, 28)), QColor(100, 100, 100));
    EXPECT_EQ(frame.midLineWidth(), 2);
}

// ---- TempoPitchPanel -------------------------------------------------------------------

class TempoPitchPanelTest : public WidgetTest
{
protected:
    using Key = TempoPitchPanel::Key;

    // The panel only asks for changes, and here nobody answers: the requests are just logged, so
    // the values shown stay as the test set them.
    TempoPitchPanelTest()
    {
        QObject::connect(&panel, &TempoPitchPanel::tempoRequested,
                         [this](int v) { events << QString("tempo %1").arg(v); });
        QObject::connect(&panel, &TempoPitchPanel::pitchRequested,
                         [this](int v) { events << QString("pitch %1").arg(v); });
        QObject::connect(&panel, &TempoPitchPanel::resetRequested, [this] { events << "reset"; });
    }

    // Finds the key through the panel's own layout, so moving a key does not break the tests.
    void click(Key key) { QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.keyRect(key).center()); }

    TempoPitchPanel panel;
    QStringList events;
};

// Each key asks for one step from the values shown, never past the ranges, and changes
// nothing itself; the reset key asks only when there is something to reset.
TEST_F(TempoPitchPanelTest, KeysAskForTheNextValueWithinTheRanges)
{
    struct Case
    {
        int tempo;
        int pitch;
        Key key;
        const char *expected; // empty: no signal
    };
    // Tempo moves by 5 within 50 to 150 and pitch by 1 within -12 to 12. A step that would
    // overshoot is cut to the limit: 52 - 5 is 47, so 50 is asked for. At the limit itself there
    // is no signal. Reset counts as needed when either value differs from 100 and 0.
    const Case cases[] = {
        {100, 0, Key::Slower, "tempo 95"},  {100, 0, Key::Faster, "tempo 105"},
        {100, 0, Key::Lower, "pitch -1"},   {100, 0, Key::Higher, "pitch 1"},
        {100, 0, Key::Reset, ""},           {80, 0, Key::Reset, "reset"},
        {100, -3, Key::Reset, "reset"},     {50, 0, Key::Slower, ""},
        {52, 0, Key::Slower, "tempo 50"},   {150, 0, Key::Faster, ""},
        {148, 0, Key::Faster, "tempo 150"}, {100, -12, Key::Lower, ""},
        {100, 12, Key::Higher, ""},
    };
    for (const Case &c : cases) {
        panel.setTempoPitch(c.tempo, c.pitch);
        // Cleared after the values are set, so that only signals caused by the click are compared.
        events.clear();
        click(c.key);
        EXPECT_EQ(events.join(","), QString(c.expected))
            << c.tempo << " % " << c.pitch << " key " << int(c.key);
        EXPECT_EQ(panel.tempo(), c.tempo);
        EXPECT_EQ(panel.pitch(), c.pitch);
    }
    events.clear();
    QTest::mouseClick(&panel, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(events.isEmpty()) << "the display itself is no key";
}

// Overlapping keys would make a click ambiguous, and one reaching outside the panel would be
// partly out of reach. The pairs include each key with itself, which the a == b test lets through.
TEST_F(TempoPitchPanelTest, KeysLieOnThePanelApartFromEachOther)
{
    const Key keys[] = {Key::Slower, Key::Faster, Key::Lower, Key::Higher, Key::Reset};
    for (Key a : keys) {
        EXPECT_TRUE(panel.rect().contains(panel.keyRect(a))) << int(a);
        for (Key b : keys)
            EXPECT_TRUE(a == b || !panel.keyRect(a).intersects(panel.keyRect(b))) << int(a) << " " << int(b);
    }
    // A changed value shows in darker ink than the song's own.
    const QImage plain = shot(&panel);
    panel.setTempoPitch(75, 0);
    EXPECT_NE(shot(&panel), plain);
}

} // namespace
