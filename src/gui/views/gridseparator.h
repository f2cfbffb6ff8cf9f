#pragma once

#include <QPen>
#include <QWidget>

// The one-pixel line after each track's rows in the grid (and in the track list beside it).
//
// Threads: GUI thread only.
class GridSeparator : public QWidget
{
    Q_OBJECT

public:
    explicit GridSeparator(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPen _pen;
};
