/*
 * Paints one sample block from the colour set that blockColours() computes; the mode fixed at
 * construction picks which of those colours are used.
 */
#include "gui/arteditor/trackcolourpreview.h"

#include <QLinearGradient>
#include <QPainter>

TrackColourPreview::TrackColourPreview(int mode, QWidget *parent)
    : QWidget(parent), _mode(mode), _colours(blockColours(255, 1.0f, 1.0f, false))
{}

void TrackColourPreview::setColours(int h, float s, float v, bool dark)
{
    _colours = blockColours(h, s, v, dark);
    update();
}

void TrackColourPreview::paintEvent(QPaintEvent *)
{
    // The rectangle, pens and gradient of GridLane's blocks.
    QPainter painter(this);
    const int w = width(), h = height();
    if (_mode == 1) {
        QLinearGradient gradient(0, 0, 0, h - 2);
        gradient.setColorAt(0, _colours.top);
        gradient.setColorAt(1, _colours.bottom);
        painter.setPen(QPen(_colours.outline, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(gradient);
    } else {
        painter.setPen(QPen(_colours.offOutline, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(_colours.offFill);
    }
    // The outline is centred on the rectangle's edge, so its right line falls at x = w - 2: at a
    // width of 120 it covers columns 0 to 118 and leaves column 119 free.
    painter.drawRect(0, 0, w - 2, h - 2);
}
