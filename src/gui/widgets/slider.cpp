/*
 * Implements a horizontal slider drawn from pictures, with mouse and keyboard control. Positions
 * and values are converted by knobCentreFor() and its inverse valueAt(). Keys, clicks beside the
 * knob and drags all change the value through setValue(), which clamps it, emits valueChanged()
 * and repaints only the strip the knob crossed. The two full-width tracks are composed on resize,
 * so a paint merely copies parts of them.
 */
#include "gui/widgets/slider.h"

#include "base/zelkassert.h"
#include "gui/widgets/pictures.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// A transparent pixmap of a logical size for the screen's pixel ratio.
QPixmap blank(QSize size, qreal ratio)
{
    // Allocated in device pixels: a logical 20 by 10 at ratio 2 needs 40 by 20.
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

} // namespace

Slider::Slider(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _trackLeft(loadPicture(":/gui_images/slider/track_left.xpm")),
      _trackFull(loadPicture(":/gui_images/slider/track_full.xpm")),
      _trackEmpty(loadPicture(":/gui_images/slider/track_empty.xpm")),
      _trackRight(loadPicture(":/gui_images/slider/track_right.xpm")),
      _knobLeft(loadPicture(":/gui_images/slider/knob_left.xpm")),
      _knobMiddle(loadPicture(":/gui_images/slider/knob_middle.xpm")),
      _knobRight(loadPicture(":/gui_images/slider/knob_right.xpm"))
{
    const int left = logicalSize(_knobLeft).width(), middle = logicalSize(_knobMiddle).width();
    _knobWidth = left + middle + logicalSize(_knobRight).width();
    _knob = blank(QSize(_knobWidth, logicalSize(_knobLeft).height()), _knobMiddle.devicePixelRatio());
    {
        // The block ends the painter before the pixmap is used elsewhere.
        QPainter painter(&_knob);
        painter.drawPixmap(0, 0, _knobLeft);
        painter.drawPixmap(left, 0, _knobMiddle);
        painter.drawPixmap(left + middle, 0, _knobRight);
    }
    setFixedHeight(logicalSize(_knobMiddle).height());
    setMinimumWidth(_knobWidth + 50);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reached by Tab only; a click does not take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
}

QPixmap Slider::composeTrack(const QPixmap &middle) const
{
    // As large as the whole widget, so paintEvent() can draw it at the origin and let the clip
    // choose the part.
    QPixmap track = blank(size(), _trackFull.devicePixelRatio());
    QPainter painter(&track);
    const int y0 = (height() - logicalSize(_trackFull).height()) / 2;
    painter.drawPixmap(0, y0, _trackLeft);
    const int rightWidth = logicalSize(_trackRight).width();
    painter.drawPixmap(width() - rightWidth, y0, _trackRight);
    for (int x = logicalSize(_trackLeft).width(); x <= width() - rightWidth - 1; ++x)
        painter.drawPixmap(x, y0, middle);
    return track;
}

void Slider::resizeEvent(QResizeEvent *)
{
    _emptyTrack = composeTrack(_trackEmpty);
    _fullTrack = composeTrack(_trackFull);
}

int Slider::knobCentreFor(int value) const
{
    // Subtracted as doubles because the span of a wide range can overflow an int. Without room the
    // knob sits at the start and nothing is divided by zero.
    const float f = hasRoom() ? float(double(value) - _minimum) / float(double(_maximum) - _minimum) : 0.0f;
    // The centre stays half a knob away from either end. With a width of 120, a knob of 20 and a
    // range of 0 to 100, the value 50 gives 100 * 0.5 + 10 = 60.
    return int((width() - _knobWidth) * f + _knobWidth / 2);
}

int Slider::knobCentre() const
{
    return knobCentreFor(_value);
}

int Slider::valueAt(double x) const
{
    const double room = width() - _knobWidth;
    // Positions beyond the ends count as the ends, and a widget no wider than its knob gives the
    // minimum.
    const double ratio = room > 0 ? std::clamp((x - _knobWidth / 2) / room, 0.0, 1.0) : 0.0;
    // In 64 bits: the span of an int range does not fit an int.
    const qint64 span = qint64(_maximum) - _minimum;
    // Truncated, so the maximum is reached only at the very end of the track. In the example of
    // knobCentreFor(), x = 60 gives 50 again and x = 59.9 gives 49.
    return int(_minimum + qint64(std::trunc(double(span) * ratio)));
}

void Slider::setValue(int value)
{
    value = std::clamp(value, _minimum, _maximum);
    // An unchanged value emits nothing, which also stops a loop between the slider and a listener
    // that sets it back.
    if (value == _value)
        return;
    // Must be read before _value changes, as the old knob has to be erased too.
    const int oldCentre = knobCentre();
    _value = value;
    emit valueChanged(value);
    // Told only while the slider has the focus: playback moves it all the time.
    if (hasFocus() && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
    const int newCentre = knobCentre();
    // Covers both knob positions and a pixel on each side. With a knob of 20 moving from 60 to 70,
    // the strip starts at 49 and is 32 wide.
    const int left = std::min(oldCentre, newCentre) - _knobWidth / 2 - 1;
    update(left, 0, std::abs(newCentre - oldCentre) + _knobWidth + 2, height());
}

void Slider::setRange(int min, int max)
{
    if (min >= max) {
        // Nothing to choose from (an empty or one-frame song): the knob rests at the start.
        _minimum = _maximum = _value = min;
        // A drag under way ends, so later mouse moves are ignored.
        _dragging = false;
        setEnabled(false);
        update();
        return;
    }
    _minimum = min;
    _maximum = max;
    // A value pulled into the new range is not announced through valueChanged(); callers that need
    // it have to read it.
    _value = std::clamp(_value, min, max);
    update();
}

void Slider::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const int c = knobCentre();
    const int trackHeight = logicalSize(_trackFull).height();
    const int y0 = (height() - trackHeight) / 2;
    // The filled track shows left of the knob's centre and the empty one right of it. Intersecting
    // with the event's rectangle keeps the copying to the area being repainted.
    painter.setClipRect(QRect(0, y0, c, trackHeight) & event->rect());
    painter.drawPixmap(0, 0, _fullTrack);
    painter.setClipRect(QRect(c, y0, width() - c, trackHeight) & event->rect());
    painter.drawPixmap(0, 0, _emptyTrack);
    painter.setClipping(false);
    painter.drawPixmap(c - _knobWidth / 2, 0, _knob);
    if (hasFocus() && _focusShown)
        drawFocusFrame(painter, QRect(c - _knobWidth / 2, 0, _knobWidth, height()));
}

int Slider::valueForKey(int key) const
{
    const int range = _maximum - _minimum;
    // At least 1, or a short range would not move: 10 / 50 is 0. For a range of 0 to 99 the steps
    // are 1 and 9.
    const int small = std::max(1, range / 50);
    const int large = std::max(1, range / 10);
    switch (key) {
    case Qt::Key_Left:
        return std::max(_minimum, _value - small);
    case Qt::Key_Right:
        return std::min(_maximum, _value + small);
    case Qt::Key_PageDown:
        return std::max(_minimum, _value - large);
    case Qt::Key_PageUp:
        return std::min(_maximum, _value + large);
    case Qt::Key_Home:
        return _minimum;
    case Qt::Key_End:
        return _maximum;
    default:
        // Marks a key the slider does not use. Callers test for a result below 0, so this relies
        // on a range without negative values.
        return -1;
    }
}

bool Slider::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride && hasRoom()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys with Ctrl, Shift or Alt are left to the window's shortcuts; the keypad flag is
        // ignored so that the keypad's arrows work too.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && valueForKey(key->key()) >= 0) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void Slider::focusInEvent(QFocusEvent *event)
{
    _focusShown = showsFocusFrom(event->reason());
    QWidget::focusInEvent(event);
    update();
}

void Slider::focusOutEvent(QFocusEvent *event)
{
    _focusShown = false;
    QWidget::focusOutEvent(event);
    update();
}

void Slider::keyPressEvent(QKeyEvent *event)
{
    if (!_focusShown) {
        _focusShown = true;
        update();
    }
    const int to = hasRoom() && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
                       ? valueForKey(event->key())
                       : -1;
    if (to < 0) {
        // The base class ignores the key, which lets the parent have it.
        QWidget::keyPressEvent(event);
        return;
    }
    // A key step is reported as a complete press, change and release, so listeners can treat it
    // like a drag. At the end of the range the value stays and only valueChanged() is left out.
    emit sliderPressed();
    setValue(to);
    emit sliderReleased(_value);
}

void Slider::mousePressEvent(QMouseEvent *me)
{
    ZELK_ASSERT(me);
    if (!hasRoom())
        return;
    const double x = me->position().x();
    // Beside the knob the value jumps to the mouse and the action is finished at once, without
    // starting a drag.
    if (std::abs(x - knobCentre()) > _knobWidth / 2) {
        emit sliderPressed();
        setValue(valueAt(x));
        emit sliderReleased(_value);
    } else {
        // On the knob the value stays until the mouse moves; the first move then centres the knob
        // on the mouse.
        _dragging = true;
        emit sliderPressed();
    }
}

void Slider::mouseMoveEvent(QMouseEvent *me)
{
    ZELK_ASSERT(me);
    if (_dragging)
        setValue(valueAt(me->position().x()));
}

void Slider::mouseReleaseEvent(QMouseEvent *me)
{
    ZELK_ASSERT(me);
    // After a jump there is nothing to end, as mousePressEvent() has already emitted
    // sliderReleased().
    if (!_dragging)
        return;
    _dragging = false;
    emit sliderReleased(_value);
}
