/*
 * Paints a shaded caption strip whose height depends on whether a song is set: setSong pins
 * minimum and maximum to one value, and the painting takes its geometry from the resulting height.
 */
#include "gui/views/gridtrackheading.h"

#include <QLinearGradient>
#include <QPainter>

GridTrackHeading::GridTrackHeading(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setMaximumHeight(0);
    setMinimumHeight(0);
}

void GridTrackHeading::setSong(const Song *song)
{
    _song = song;
    // A font 15 pixels high gives a strip of 18; without a song the strip collapses to nothing.
    const int height = song ? fontMetrics().height() + 3 : 0;
    setMaximumHeight(height);
    setMinimumHeight(height);
    update();
}

void GridTrackHeading::paintEvent(QPaintEvent *)
{
    if (!_song)
        return;
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height() - 2);
    gradient.setColorAt(0, QColor(234, 234, 234));
    gradient.setColorAt(0.5, QColor(190, 190, 190));
    gradient.setColorAt(1, QColor(146, 146, 146));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(80, 80, 80), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // One pixel outside on three sides: only the bottom edge shows.
    painter.drawRect(QRect(QPoint(-1, -1), QPoint(width(), height() - 2)).adjusted(0, 0, -1, -1));
    const QString text = tr("Tracks");
    painter.setPen(QColor(255, 255, 255, 75));
    // This translucent white copy sits one pixel right of and below the black text, so it must be
    // drawn first.
    painter.drawText(QRect(QPoint(0, 4), QPoint(width() + 1, height() - 3)), Qt::AlignCenter, text);
    painter.setPen(Qt::black);
    painter.drawText(QRect(QPoint(-1, 3), QPoint(width(), height() - 4)), Qt::AlignCenter, text);
}
