#pragma once

#include <QPixmap>
#include <QWidget>

class QKeyEvent;
class QMouseEvent;

// A horizontal slider drawn from pictures: a groove filled up to the knob and empty after
// it. A press away from the knob jumps there (sliderPressed, valueChanged, sliderReleased);
// a press on the knob drags it. A range with no room (minimum not below maximum, as an empty
// song gives) disables the slider instead of failing. Takes the focus by Tab (never by a
// click) and then owns Left/Right (a fiftieth of the range), Page Up/Down (a tenth), Home and
// End: each key is a press away from the knob (sliderPressed, valueChanged,
// sliderReleased).
//
// Threads: GUI thread only.
class Slider : public QWidget
{
    Q_OBJECT

public:
    explicit Slider(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    int value() const { return _value; }
    int minimum() const { return _minimum; }
    int maximum() const { return _maximum; }
    // Horizontal centre of the knob for the current value, in widget coordinates.
    int knobCentre() const;

public slots:
    void setValue(int value);
    void setRange(int min, int max);

signals:
    void sliderPressed();
    void valueChanged(int value);
    void sliderReleased(int value);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *me) override;
    void mouseMoveEvent(QMouseEvent *me) override;
    void mouseReleaseEvent(QMouseEvent *me) override;

private:
    int knobCentreFor(int value) const;
    // Where a key takes the value; −1 when the key is none of the slider's.
    int valueForKey(int key) const;
    // The value under a pointer x, the pointer ratio clamped to the track.
    int valueAt(double x) const;
    bool hasRoom() const { return _minimum < _maximum; }
    QPixmap composeTrack(const QPixmap &middle) const;

    int _value = 0;
    int _minimum = 0;
    int _maximum = 100;
    bool _dragging = false;
    // The focus frame shows: the focus came by keyboard.
    bool _focusShown = false;
    QPixmap _trackLeft, _trackFull, _trackEmpty, _trackRight;
    QPixmap _knobLeft, _knobMiddle, _knobRight;
    QPixmap _emptyTrack, _fullTrack, _knob;
    int _knobWidth = 0;
};
