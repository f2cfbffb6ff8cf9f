#pragma once

#include "gui/widgets/linedframe.h"

#include <QPixmap>
#include <QWidget>

class Slider;

// Meter: one channel's level as a lit bar over an unlit one, smoothed over the last few
// reports. MeterFrame: the left and right meters and the volume slider (0 ... 0.99) in a
// rounded frame.
//
// Threads: GUI thread only; levels arrive through the document's signals.
class Meter : public QWidget
{
    Q_OBJECT

public:
    explicit Meter(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    float level() const { return _level; }
    // Width of the lit part in pixels.
    int litWidth() const;

public slots:
    void setLevel(float level);
    void reset();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap _off;
    QPixmap _on;
    float _level = 0.0f;
};

class MeterFrame : public RoundedFrame
{
    Q_OBJECT

public:
    explicit MeterFrame(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    Meter *leftMeter() const { return _left; }
    Meter *rightMeter() const { return _right; }
    Slider *volumeSlider() const { return _volume; }

public slots:
    void setLevels(float left, float right);
    void reset();

signals:
    void volumeChanged(float volume);

private slots:
    void slotVolChanged(int value);

private:
    Slider *_volume;
    Meter *_left;
    Meter *_right;
};
