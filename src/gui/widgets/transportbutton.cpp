/*
 * Keeps the hover, pressed and focus frame flags up to date in the event handlers and lets
 * paintEvent() choose the picture from them. The handlers pass their events on to QPushButton,
 * which does the actual clicking and signalling; only Enter and Return are settled here.
 */
#include "gui/widgets/transportbutton.h"

#include "base/zelkassert.h"
#include "gui/widgets/pictures.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

TransportButton::TransportButton(QPixmap *active, QPixmap *inactive, QPixmap *hover, QWidget *parent)
    : QPushButton(parent), _active(active), _inactive(inactive), _hoverImage(hover)
{
    ZELK_ASSERT(active);
    ZELK_ASSERT(inactive);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QSize size = logicalSize(*_inactive);
    setMinimumSize(size);
    setMaximumSize(size);
}

void TransportButton::setActiveImage(QPixmap *active)
{
    ZELK_ASSERT(active);
    _active = active;
    update();
}

void TransportButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Returning early keeps hover, the pressed shift and the focus frame off a disabled button.
    if (!isEnabled()) {
        painter.drawPixmap(0, 0, *_inactive);
        return;
    }
    const int shift = _pressed ? 1 : 0;
    const QPixmap *picture = (_hover && _hoverImage) ? _hoverImage : _active;
    painter.drawPixmap(shift, shift, *picture);
    if (hasFocus() && _focusShown)
        drawFocusFrame(painter, rect());
}

bool TransportButton::event(QEvent *event)
{
    switch (event->type()) {
    // With a tip of Play the name becomes Play, and a later tip of Pause replaces it because the
    // name still equals the last tip. A name such as Start, set by hand, matches neither test and
    // stays.
    case QEvent::ToolTipChange:
        // An icon says nothing to a screen reader: the tip names the button.
        if (accessibleName().isEmpty() || accessibleName() == _nameFromTip) {
            _nameFromTip = toolTip();
            setAccessibleName(_nameFromTip);
        }
        break;
    case QEvent::ShortcutOverride: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Accepting the override makes Qt send the key as an ordinary press instead of trying
        // shortcuts, so it reaches keyPressEvent().
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QPushButton::event(event);
}

void TransportButton::focusInEvent(QFocusEvent *event)
{
    _focusShown = showsFocusFrom(event->reason());
    QPushButton::focusInEvent(event);
}

void TransportButton::focusOutEvent(QFocusEvent *event)
{
    _focusShown = false;
    QPushButton::focusOutEvent(event);
}

void TransportButton::keyPressEvent(QKeyEvent *event)
{
    // A key press shows the frame even when the focus came in a way that did not.
    if (!_focusShown) {
        _focusShown = true;
        update();
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            animateClick();
        // Accepted on a disabled button too, so the key does not go on to the parent.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void TransportButton::enterEvent(QEnterEvent *event)
{
    if (isEnabled()) {
        _hover = true;
        update();
    }
    QPushButton::enterEvent(event);
}

void TransportButton::leaveEvent(QEvent *event)
{
    if (isEnabled()) {
        _hover = false;
        update();
    }
    QPushButton::leaveEvent(event);
}

void TransportButton::mousePressEvent(QMouseEvent *event)
{
    if (isEnabled()) {
        _pressed = true;
        update();
    }
    QPushButton::mousePressEvent(event);
}

void TransportButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (isEnabled()) {
        _pressed = false;
        update();
    }
    QPushButton::mouseReleaseEvent(event);
}
