#pragma once

#include "base/types.h"

#include <QColor>
#include <QWidget>

#include <cstdint>

// Where the playing position is between two reports. The document reports the position once
// per output buffer, about 11 times a second; drawn only at the reports, the line would jump.
// While the reports advance as playback does, the position moves on at the sample rate from
// the last report, for at most HORIZON past it (so a stopped stream stops the line soon);
// every report sets the position exactly again. Reports that jump (a seek, a wind, a drag of
// the slider) or stand still show the report alone.
//
// Times are nanoseconds of a monotonic clock, passed in so that tests choose them. Plain
// values: no widgets, no threads.
class PositionExtrapolator
{
public:
    static constexpr std::int64_t HORIZON_NS = 200'000'000;
    static constexpr double FRAMES_PER_NS = 44100.0 / 1e9;

    void report(U32 frame, std::int64_t nowNs);
    // The position at nowNs, in frames: never before the last report.
    std::uint64_t at(std::int64_t nowNs) const;
    // Whether at() still changes with time at nowNs.
    bool moving(std::int64_t nowNs) const;
    bool playing() const { return _playing; }

private:
    U32 _frame = 0;
    std::int64_t _time = 0;
    bool _reported = false;
    bool _playing = false;
};

// The grid's play position: a vertical line with a small triangle on top, in the song's line
// colour. Passive: mouse events go through it to the rows below, and the grid only moves it.
//
// Threads: GUI thread only.
class PositionLine : public QWidget
{
    Q_OBJECT

public:
    static constexpr int WIDTH = 8;

    explicit PositionLine(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    void setColour(const QColor &colour);
    const QColor &colour() const { return _colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _colour{90, 90, 90, 255};
};
