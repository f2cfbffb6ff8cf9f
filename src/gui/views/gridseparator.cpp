/*
 * Paints a grey line along the top pixel row of a widget that stretches sideways but keeps one
 * fixed height.
 */
#include "gui/views/gridseparator.h"

#include "gui/geometry/rowlayout.h"

#include <QPaintEvent>
#include <QPainter>

GridSeparator::GridSeparator(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _pen(QColor(192, 192, 192), 1)
{
    setFixedHeight(RowLayout::SEPARATOR_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void GridSeparator::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setPen(_pen);
    const QRect damaged = event->rect();
    // Only the columns due for repaint are drawn.
    painter.drawLine(damaged.left(), 0, damaged.right(), 0);
}
