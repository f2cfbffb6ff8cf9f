#pragma once

#include "gui/geometry/blockcolours.h"

#include <QWidget>

// One block of the grid in a track's colours, as the grid paints it: a block that is on
// (mode 1: a gradient from top to bottom inside the on outline) or off (mode 0: the off
// fill inside the off outline). The colour dialog shows one of each.
//
// Threads: GUI thread only.
class TrackColourPreview : public QWidget
{
    Q_OBJECT

public:
    explicit TrackColourPreview(int mode, QWidget *parent = nullptr);

    int mode() const { return _mode; }
    // Hue in degrees (taken modulo 360), saturation and value factors (1.0 is the track's
    // plain colour), and whether the grid's background is dark. Repaints.
    void setColours(int h, float s, float v, bool dark);
    const BlockColours &colours() const { return _colours; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _mode;
    BlockColours _colours;
};
