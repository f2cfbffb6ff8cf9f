#pragma once

#include <QFrame>
#include <QPixmap>

// RoundedFrame: a frame with rounded corners drawn from eight pictures (four corners, four
// edge pieces repeated along the sides); the inside stays transparent so the window's metal
// shows through. The drawing is kept in a cache and redrawn only after a resize.
// LinedFrame: a thin sunken frame of grey lines around the grid, the track list and the
// banner; its children fill the inside.
//
// Threads: GUI thread only.
class RoundedFrame : public QFrame
{
    Q_OBJECT

public:
    explicit RoundedFrame(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();

    QPixmap _topLeftPicture, _top, _topRight, _right, _bottomRight, _bottom, _bottomLeft, _left;
    QPixmap _cache;
    bool _dirty = true;
};

class LinedFrame : public QFrame
{
    Q_OBJECT

public:
    explicit LinedFrame(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void paintEvent(QPaintEvent *event) override;
};
