#include "gui/views/positionline.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

// A buffer of 4096 frames is reported when it is rendered; reports come through the event
// loop, so two of them may arrive close together. An advance up to twice the real time plus
// two buffers still counts as playing.
constexpr double SLACK_FRAMES = 2 * 4096.0;

} // namespace

void PositionExtrapolator::report(U32 frame, std::int64_t nowNs)
{
    _playing = false;
    if (_reported && frame > _frame) {
        const std::int64_t dt = nowNs - _time;
        const double advance = double(frame - _frame);
        _playing = dt > 0 && dt <= 2 * HORIZON_NS && advance <= 2 * double(dt) * FRAMES_PER_NS + SLACK_FRAMES;
    }
    _frame = frame;
    _time = nowNs;
    _reported = true;
}

std::uint64_t PositionExtrapolator::at(std::int64_t nowNs) const
{
    if (!_playing)
        return _frame;
    const std::int64_t elapsed = std::clamp<std::int64_t>(nowNs - _time, 0, HORIZON_NS);
    return _frame + std::uint64_t(double(elapsed) * FRAMES_PER_NS);
}

bool PositionExtrapolator::moving(std::int64_t nowNs) const
{
    return _playing && nowNs - _time < HORIZON_NS;
}

PositionLine::PositionLine(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags)
{
    setFixedWidth(WIDTH);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PositionLine::setColour(const QColor &colour)
{
    _colour = colour;
    update();
}

void PositionLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(_colour);
    painter.setBrush(_colour);
    painter.drawLine(4, 2, 4, height() - 1);
    painter.drawPolygon(QPolygon({QPoint(0, 2), QPoint(8, 2), QPoint(4, 8)}), Qt::OddEvenFill);
}
