/*
 * Lets the user edit a line of points with the mouse and keyboard. The points are kept in order of
 * x, and _dragged and _selected are indices into them, with -1 for none, so code that inserts or
 * removes points has to set both again. A press selects or adds a point, moves change it and the
 * release ends the drag; changedHook() reports the edits, while updatePopup() makes the pop-up
 * follow _dragged.
 */
#include "gui/widgets/multistage.h"

#include "base/zelkassert.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

MSPoint::MSPoint(double x, double y) : _x(x), _y(y)
{
    ZELK_ASSERT(-0.0f <= x && x <= 1.0f);
    ZELK_ASSERT(-0.0f <= y && y <= 1.0f);
}

MSPoint MSPoint::clamped(double x, double y)
{
    // NaN is tested first because std::clamp would hand it back and the constructor's assertion
    // would fail. Infinities end up at 0 or 1.
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    return MSPoint(unit(x), unit(y));
}

MultiStage::MultiStage(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), _popup(new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint))
{
    setFocusPolicy(Qt::ClickFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _popup->setFrameStyle(QFrame::Box | QFrame::Plain);
    _popup->setLineWidth(1);
    _popup->setAlignment(Qt::AlignCenter);
    QPalette palette = _popup->palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 220));
    _popup->setPalette(palette);
    _popup->setAutoFillBackground(true);
    _popup->hide();
}

MultiStage::~MultiStage() = default;

void MultiStage::setLineColour(const QColor &colour)
{
    _lineColour = colour;
    update();
}

void MultiStage::setPointOutlineColour(const QColor &colour)
{
    _pointOutlineColour = colour;
    update();
}

void MultiStage::setSnap(double step)
{
    // A negative, infinite or NaN step turns snapping off, so mouseMoveEvent() can divide by _snap
    // without further checks.
    _snap = std::isfinite(step) && step > 0 ? step : 0.0;
}

void MultiStage::setPoints(const std::vector<MSPoint> &points)
{
    _points = points;
    // The dragged index may mean another point in the new list. The selection is kept as long as
    // its index still exists.
    _dragged = -1;
    if (_selected >= int(_points.size()))
        _selected = -1;
    updatePopup();
    update();
}

void MultiStage::changedHook()
{
    emit changed();
}

QPoint MultiStage::pointPosition(const MSPoint &point) const
{
    // Level 1 is at the top, as y grows downwards in a widget. In a widget of 110 by 109 the
    // drawing area is 100 by 100, and the point (0.5, 0.75) lands at (55, 29).
    return QPoint(int(point.x() * lineWidth()) + MARGIN_X, int((1 - point.y()) * lineHeight()) + MARGIN_Y);
}

void MultiStage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pixel centres: one-pixel lines stay sharp where they run straight.
    painter.translate(0.5, 0.5);
    painter.setPen(_lineColour);
    if (_points.empty()) {
        const int y = int(0.2 * lineHeight()) + MARGIN_Y; // the level 0.8
        painter.drawLine(0, y, width(), y);
        return;
    }
    QPolygon line;
    // The line runs level from the widget's left edge to the first point, and likewise from the
    // last point to the right edge.
    line << QPoint(0, pointPosition(_points.front()).y());
    for (const MSPoint &point : _points)
        line << pointPosition(point);
    line << QPoint(width(), pointPosition(_points.back()).y());
    painter.drawPolyline(line);
    painter.setPen(_pointOutlineColour);
    for (size_t i = 0; i < _points.size(); ++i) {
        const QPoint p = pointPosition(_points[i]);
        painter.setBrush(int(i) == _selected ? _lineColour : QColor(Qt::white));
        // A circle 7 pixels across, centred on the point.
        painter.drawEllipse(
            QRectF(p.x() - RADIUS + 0.5, p.y() - RADIUS + 0.5, 2 * RADIUS - 1, 2 * RADIUS - 1));
    }
}

void MultiStage::updatePopup()
{
    if (_dragged < 0) {
        _popup->hide();
        _popupShowing = false;
        return;
    }
    const QPoint p = pointPosition(_points[size_t(_dragged)]);
    _popup->setText(QString::number(_points[size_t(_dragged)].y(), 'f', 2));
    _popup->adjustSize();
    // Placed 16 pixels right of the point and level with the widget's top; the pop-up is a window
    // of its own, so it needs screen coordinates.
    _popup->move(mapToGlobal(QPoint(p.x() - RADIUS + 20, 0)));
    _popup->show();
    _popupShowing = true;
}

void MultiStage::mousePressEvent(QMouseEvent *event)
{
    const int w = lineWidth(), h = lineHeight();
    // Also guards the divisions below.
    if (w <= 0 || h <= 0)
        return; // too small to edit
    const QPointF pos = event->position();
    const double px = std::clamp(pos.x() - MARGIN_X, 0.0, double(w)) / w;
    const double py = 1 - std::clamp(pos.y() - MARGIN_Y, 0.0, double(h)) / h;
    const bool right = event->button() == Qt::RightButton;
    // Backwards, because later points are painted over earlier ones: the topmost of two
    // overlapping points gets the click.
    for (int i = int(_points.size()) - 1; i >= 0; --i) {
        const MSPoint &point = _points[size_t(i)];
        if (std::abs(px - point.x()) <= double(RADIUS) / w &&
            std::abs(py - point.y()) <= double(RADIUS) / h) {
            if (right) {
                _points.erase(_points.begin() + i);
                _selected = -1;
                _dragged = -1;
                updatePopup();
                update();
                changedHook();
            } else {
                // Nothing has changed yet; moving the mouse or releasing the button reports it.
                _dragged = _selected = i;
                updatePopup();
                update();
            }
            return;
        }
    }
    if (right)
        return;
    // Inserting before the first point with a greater x keeps the order. With points at 0.2, 0.5
    // and 0.8, a click at x 0.5 but away from the point's circle gives index 2, after the equal
    // one.
    const auto after =
        std::find_if(_points.begin(), _points.end(), [px](const MSPoint &p) { return p.x() > px; });
    // Taken before the insertion, which invalidates the iterator.
    const int index = int(after - _points.begin());
    _points.insert(after, MSPoint(px, py));
    _dragged = _selected = index;
    updatePopup();
    // The new point is reported by the first move or by the release, not here.
    update();
}

void MultiStage::mouseMoveEvent(QMouseEvent *event)
{
    const int w = lineWidth(), h = lineHeight();
    if (_dragged < 0 || w <= 0 || h <= 0)
        return;
    const QPointF pos = event->position();
    double nx = std::clamp(pos.x() - MARGIN_X, 0.0, double(w)) / w;
    if (_snap > 0) {
        // Rounds to the nearest step: with a step of 0.25, 0.4 leaves a remainder of 0.15, at
        // least half a step, and becomes 0.5, while 0.3 becomes 0.25.
        const double r = std::fmod(nx, _snap);
        nx -= r;
        if (r >= _snap / 2)
            nx += _snap;
        // Rounding up to the next step can pass the end of the line.
        nx = std::min(nx, 1.0);
    }
    const size_t i = size_t(_dragged);
    const double current = _points[i].x();
    // A point stops just short of its neighbours, so dragging never changes the order and _dragged
    // stays right. With a neighbour at 0.3, a drag from 0.5 to 0.1 ends at 0.30001. A point
    // already closer than that keeps its x instead of being pushed away.
    if (i > 0 && nx <= _points[i - 1].x())
        nx = std::min(current, _points[i - 1].x() + 0.00001);
    if (i + 1 < _points.size() && nx >= _points[i + 1].x())
        nx = std::max(current, _points[i + 1].x() - 0.00001);
    const double ny = std::clamp(1 - (pos.y() - MARGIN_Y) / h, 0.0, 1.0);
    _points[i] = MSPoint(nx, ny);
    updatePopup();
    update();
    changedHook();
}

void MultiStage::mouseReleaseEvent(QMouseEvent *)
{
    if (_dragged < 0)
        return;
    // Reported while _dragged is still set, so that a hook can ask draggedIndex(). This comes even
    // if the mouse never moved.
    changedHook();
    _dragged = -1;
    updatePopup();
    update();
}

bool MultiStage::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && _selected >= 0 &&
            _selected < int(_points.size())) {
            // Accepting makes Qt send the key on as an ordinary key press, and keyPressEvent()
            // then does the removal.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void MultiStage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Delete && event->key() != Qt::Key_Backspace) {
        event->ignore();
        return;
    }
    // Taken even with nothing selected: a held Delete key must not repeat on into the window,
    // where it deletes song sections.
    event->accept();
    if (_selected < 0 || _selected >= int(_points.size()))
        return;
    _dragged = -1;
    const int removed = _selected;
    _points.erase(_points.begin() + removed);
    // The previous point is selected next, or the new first one if the first was removed, so
    // repeated presses can clear the line. Removing the only point leaves -1.
    _selected = removed - 1;
    if (removed == 0 && !_points.empty())
        _selected = 0;
    updatePopup();
    update();
    changedHook();
}

void MultiStage::focusOutEvent(QFocusEvent *event)
{
    // Without a selection, event() no longer claims the two keys.
    _selected = -1;
    update();
    QWidget::focusOutEvent(event);
}
