/*
 * Turns a sample count into hours, minutes and seconds and paints them as digit pictures over a
 * background. All pictures are loaded once in the constructor; setPosition() stores the three
 * numbers and asks for a repaint, and paintEvent() only picks pictures by them.
 */
#include "gui/widgets/display.h"

#include "gui/widgets/pictures.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

const U32 RATE = 44100;
const U32 SAMPLES_PER_MINUTE = 60 * RATE;
const U32 SAMPLES_PER_HOUR = 60 * SAMPLES_PER_MINUTE;

} // namespace

namespace widgets {

Display::Display(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _background(loadPicture(":/gui_images/counter.xpm")),
      _bigColon(loadPicture(":/gui_images/counter_digits/big_colon.png")),
      _smallColon(loadPicture(":/gui_images/counter_digits/small_colon.png"))
{
    for (int d = 0; d < 10; ++d) {
        _big[d] = loadPicture(QString(":/gui_images/counter_digits/big_%1.png").arg(d));
        _small[d] = loadPicture(QString(":/gui_images/counter_digits/small_%1.png").arg(d));
    }
    setFixedSize(logicalSize(_background));
}

void Display::setPosition(U32 samples)
{
    const int whole = int(samples / RATE);
    // Both start at 0, so a first call within second 0 returns early and the digits already read
    // zero.
    if (whole == _shownSeconds)
        return;
    _shownSeconds = whole;
    // For example 164,184,300 samples are 3723 seconds: 1 hour, 2 minutes and 3 seconds.
    _hours = int(samples / SAMPLES_PER_HOUR);
    _minutes = int(samples % SAMPLES_PER_HOUR / SAMPLES_PER_MINUTE);
    _seconds = int(samples % SAMPLES_PER_HOUR % SAMPLES_PER_MINUTE / RATE);
    update();
}

void Display::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRect(event->rect());
    painter.drawPixmap(0, 0, _background);
    painter.setClipping(false);
    // The last % 10 keeps the index inside the ten pictures; minutes and seconds stay below 60.
    painter.drawPixmap(12, 11, _big[_hours / 10 % 10]);
    painter.drawPixmap(32, 11, _big[_hours % 10]);
    painter.drawPixmap(52, 15, _bigColon);
    painter.drawPixmap(61, 11, _big[_minutes / 10]);
    painter.drawPixmap(81, 11, _big[_minutes % 10]);
    painter.drawPixmap(101, 17, _smallColon);
    painter.drawPixmap(110, 15, _small[_seconds / 10]);
    painter.drawPixmap(125, 15, _small[_seconds % 10]);
}

} // namespace widgets
