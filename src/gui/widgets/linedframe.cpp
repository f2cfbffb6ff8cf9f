/*
 * Draws two kinds of frame. RoundedFrame composes its border from pictures into a pixmap: a resize
 * only marks that pixmap dirty, the next paint rebuilds it once, and other paints just copy it.
 * LinedFrame has no cache and draws its few lines afresh each time.
 */
#include "gui/widgets/linedframe.h"

#include "base/zelkassert.h"
#include "gui/widgets/pictures.h"

#include <QPaintEvent>
#include <QPainter>

RoundedFrame::RoundedFrame(QWidget *parent, Qt::WindowFlags flags)
    : QFrame(parent, flags), _topLeftPicture(loadPicture(":/gui_images/rounded_frame/rounded_top_left.xpm")),
      _top(loadPicture(":/gui_images/rounded_frame/rounded_top.xpm")),
      _topRight(loadPicture(":/gui_images/rounded_frame/rounded_top_right.xpm")),
      _right(loadPicture(":/gui_images/rounded_frame/rounded_right.xpm")),
      _bottomRight(loadPicture(":/gui_images/rounded_frame/rounded_bottom_right.xpm")),
      _bottom(loadPicture(":/gui_images/rounded_frame/rounded_bottom.xpm")),
      _bottomLeft(loadPicture(":/gui_images/rounded_frame/rounded_bottom_left.xpm")),
      _left(loadPicture(":/gui_images/rounded_frame/rounded_left.xpm"))
{
    const QPixmap *_top_left = &_topLeftPicture; // the name the assertion message gives
    ZELK_ASSERT(!_top_left->isNull());
    setLineWidth(0);
}

void RoundedFrame::resizeEvent(QResizeEvent *event)
{
    // Only marked here, so that several resizes before a paint cost one redraw.
    _dirty = true;
    QFrame::resizeEvent(event);
}

void RoundedFrame::redraw()
{
    const qreal ratio = _topLeftPicture.devicePixelRatio();
    // The cache starts as a null pixmap of size 0, so the first redraw allocates it. It is made in
    // device pixels and then given the pictures' ratio, which lets the drawing below use widget
    // coordinates.
    if (logicalSize(_cache) != size() || _cache.devicePixelRatio() != ratio) {
        _cache = QPixmap(size() * ratio);
        _cache.setDevicePixelRatio(ratio);
    }
    // A new pixmap has undefined contents and a reused one still holds the old border.
    _cache.fill(Qt::transparent);
    QPainter painter(&_cache);
    const int w = width(), h = height();
    // The corner's width also serves as its height below, so the corner pictures must be square
    // and of one size.
    const int corner = logicalSize(_topLeftPicture).width();
    painter.drawPixmap(0, 0, _topLeftPicture);
    // The edge pieces are laid at one-pixel steps between the corners: with a width of 100 and
    // corners of 10, x runs from 10 to 89 and the right corner starts at 90.
    for (int x = corner; x <= w - corner - 1; ++x)
        painter.drawPixmap(x, 0, _top);
    painter.drawPixmap(w - corner, 0, _topRight);
    for (int y = corner; y <= h - corner - 1; ++y)
        painter.drawPixmap(w - logicalSize(_right).width(), y, _right);
    painter.drawPixmap(w - corner, h - corner, _bottomRight);
    for (int x = corner; x <= w - corner - 1; ++x)
        painter.drawPixmap(x, h - logicalSize(_bottom).height(), _bottom);
    painter.drawPixmap(0, h - corner, _bottomLeft);
    for (int y = corner; y <= h - corner - 1; ++y)
        painter.drawPixmap(0, y, _left);
}

void RoundedFrame::paintEvent(QPaintEvent *event)
{
    if (_dirty) {
        _dirty = false;
        redraw();
    }
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.drawPixmap(0, 0, _cache);
}

LinedFrame::LinedFrame(QWidget *parent, Qt::WindowFlags flags) : QFrame(parent, flags)
{
    setFrameStyle(QFrame::NoFrame | QFrame::Sunken);
    setLineWidth(0);
    setMidLineWidth(2);
}

void LinedFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width(), h = height();
    painter.setPen(QColor(229, 229, 229));
    painter.drawLine(0, 0, 0, h - 1);
    painter.drawLine(w - 1, h - 1, w - 1, 0);
    painter.setPen(QColor(245, 245, 245));
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.setPen(QColor(148, 148, 148));
    // Drawn after the sides and the bottom, so the two top corner pixels take this darker grey.
    painter.drawLine(0, 0, w - 1, 0);
    painter.setPen(QColor(100, 100, 100));
    // The outline covers 1 to w - 2 and 1 to h - 2, just inside the outer lines.
    painter.drawRect(1, 1, w - 3, h - 3);
}
