/*
 * Shows two smoothed audio levels and offers a volume slider. MeterFrame passes each level to its
 * Meter, which averages it into the stored one and repaints; the slider's whole numbers leave as a
 * volume fraction through volumeChanged().
 */
#include "gui/widgets/meter.h"

#include "gui/widgets/pictures.h"
#include "gui/widgets/slider.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

Meter::Meter(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _off(loadPicture(":/gui_images/meter/meter_off.xpm")),
      _on(loadPicture(":/gui_images/meter/meter_on.xpm"))
{
    setFixedSize(logicalSize(_on));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Meter::setLevel(float level)
{
    // The old level weighs two thirds: from 0, repeated reports of 0.9 give 0.3, 0.5 and then
    // about 0.63. Since each result feeds the next, a NaN would otherwise stay for good.
    _level = (2 * _level + level) / 3;
    // Levels come from the audio: a broken one must not stick.
    if (!std::isfinite(_level))
        _level = 0.0f;
    update();
}

void Meter::reset()
{
    _level = 0.0f;
    update();
}

int Meter::litWidth() const
{
    const int offWidth = logicalSize(_off).width();
    // Bounded before the conversion: a level far above 1 must not overflow the int.
    const float lit = std::clamp(_level * 120.0f, 0.0f, float(offWidth));
    // The extra pixel keeps a sliver lit even at level 0, and the minimum keeps the bar within the
    // picture. A level of 0.5 lights 1 + 60 = 61 pixels if the picture is that wide.
    return std::min(1 + int(lit), offWidth);
}

void Meter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, _off);
    // The lit picture is drawn whole at the same origin; the clip alone decides how much of it
    // covers the unlit one.
    painter.setClipRect(0, 0, litWidth(), logicalSize(_off).height());
    painter.drawPixmap(0, 0, _on);
}

namespace {

QLabel *pictureLabel(const QString &path, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(loadPicture(path));
    return label;
}

} // namespace

MeterFrame::MeterFrame(QWidget *parent, Qt::WindowFlags flags)
    : RoundedFrame(parent, flags), _volume(new Slider(this)), _left(new Meter(this)), _right(new Meter(this))
{
    // Three columns: the meters and the slider share the middle one, with their labels on both
    // sides.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    layout->addWidget(pictureLabel(":/gui_images/meter/meter_l.xpm", this), 0, 0);
    layout->addWidget(_left, 0, 1);
    layout->addWidget(pictureLabel(":/gui_images/meter/meter_l.xpm", this), 0, 2, Qt::AlignRight);
    layout->addWidget(pictureLabel(":/gui_images/meter/meter_r.xpm", this), 1, 0);
    layout->addWidget(_right, 1, 1);
    layout->addWidget(pictureLabel(":/gui_images/meter/meter_r.xpm", this), 1, 2, Qt::AlignRight);
    layout->addWidget(pictureLabel(":/gui_images/meter/meter_lo.xpm", this), 2, 0, Qt::AlignBottom);
    layout->addWidget(_volume, 2, 1, Qt::AlignBottom);
    layout->addWidget(pictureLabel(":/gui_images/meter/meter_hi.xpm", this), 2, 2,
                      Qt::AlignRight | Qt::AlignBottom);

    // The range comes first because setValue() clamps to it.
    _volume->setRange(0, 99);
    _volume->setValue(99);
    _volume->setToolTip(tr("Playback volume"));
    _left->setAccessibleName(tr("Left level"));
    _right->setAccessibleName(tr("Right level"));
    // Connected after the starting value is set, so construction emits no volumeChanged().
    connect(_volume, &Slider::valueChanged, this, &MeterFrame::slotVolChanged);
}

void MeterFrame::setLevels(float left, float right)
{
    _left->setLevel(left);
    _right->setLevel(right);
}

void MeterFrame::reset()
{
    _left->reset();
    _right->reset();
}

void MeterFrame::slotVolChanged(int value)
{
    // The slider's top value of 99 gives 0.99, so full volume is never quite 1.
    emit volumeChanged(value / 100.0f);
}
