/*
 * Paints a section plan across the widget's width and turns mouse and key input into cursor moves
 * and plan edits. Frames and pixels convert through xOf() and frameAt(), which scale the plan's
 * length to the current width. An edit asks the plan first; if the plan agrees, the strip repaints
 * and emits edited(). Cursor moves from input pass through setPosition(), which clamps them and
 * emits positionMoved(). The plan and the envelope are borrowed, so their owner must keep them
 * alive while the strip holds them.
 */
#include "gui/stems/sectionstrip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int RULER = 16;
constexpr int GRAB = 5;
} // namespace

SectionStrip::SectionStrip(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Move events are wanted with no button down too, so that the pointer can change shape over a
    // boundary.
    setMouseTracking(true);
    setAccessibleName(tr("Sections"));
    setAccessibleDescription(tr("Left and Right move the cursor by bar, with Shift by beat; Ctrl+Left and "
                                "Ctrl+Right move the boundary before the cursor; S splits, M merges with the "
                                "next section"));
}

void SectionStrip::setPlan(SectionPlan *plan, const std::vector<float> *envelope)
{
    _plan = plan;
    _envelope = envelope;
    // Goes back to the start without emitting positionMoved(); whoever sets the plan refreshes
    // what depends on the cursor.
    _cursor = 0;
    update();
}

void SectionStrip::setPosition(long long frame)
{
    // The last valid position is the last frame: a plan of 1000 frames allows 0 to 999. With no
    // plan, or an empty one, the cursor stays at 0. Callers may therefore pass a frame outside the
    // plan.
    const long long end = _plan ? std::max(0LL, _plan->length() - 1) : 0;
    _cursor = std::clamp(frame, 0LL, end);
    update();
    emit positionMoved();
}

int SectionStrip::currentSection() const
{
    return _plan ? _plan->sectionAt(_cursor) : -1;
}

bool SectionStrip::splitAtCursor(SectionPlan::Snap snap)
{
    if (!_plan || !_plan->split(_cursor, snap))
        return false;
    update();
    emit edited();
    return true;
}

bool SectionStrip::mergeCurrent()
{
    if (!_plan || !_plan->merge(currentSection()))
        return false;
    update();
    emit edited();
    return true;
}

// boundary is the index of the section whose start moves, the same number boundaryNear() returns.
bool SectionStrip::moveBoundaryTo(int boundary, long long frame, SectionPlan::Snap snap)
{
    if (!_plan || !_plan->moveBoundary(boundary, frame, snap))
        return false;
    update();
    emit edited();
    return true;
}

QSize SectionStrip::sizeHint() const
{
    return {640, 140};
}

QSize SectionStrip::minimumSizeHint() const
{
    return {200, 80};
}

double SectionStrip::xOf(long long frame) const
{
    if (!_plan || _plan->length() <= 0)
        return 0;
    return static_cast<double>(frame) / static_cast<double>(_plan->length()) * width();
}

long long SectionStrip::frameAt(double x) const
{
    if (!_plan || width() <= 0)
        return 0;
    // At the right edge this gives the length itself, one past the last frame, which setPosition()
    // brings back. With a width of 640 and 64000 frames, x = 320 gives 32000.
    return static_cast<long long>(std::clamp(x / width(), 0.0, 1.0) * static_cast<double>(_plan->length()));
}

int SectionStrip::boundaryNear(double x) const
{
    if (!_plan)
        return -1;
    const auto &sections = _plan->sections();
    // Starts at 1, since the start of section 0 is the start of the song and not a boundary
    // between two sections. Where two boundaries lie within reach, the earlier one wins.
    for (std::size_t i = 1; i < sections.size(); ++i)
        if (std::abs(xOf(sections[i].start) - x) <= GRAB)
            return static_cast<int>(i);
    return -1;
}

long long SectionStrip::step(long long from, int direction, SectionPlan::Snap snap) const
{
    const StemStructure s = _plan->structure();
    const std::vector<long long> &grid = snap == SectionPlan::Snap::Bar ? s.downbeats : s.beats;
    // With no beats or bars to step by, moves a fixed RATE frames; the result can lie outside the
    // plan.
    if (grid.empty())
        return from + direction * static_cast<long long>(StemSet::RATE);
    if (direction > 0) {
        // Both searches leave out the point from itself stands on, so a step from a grid point
        // moves on. With a grid of 0, 100, 200, a step right from 100 gives 200 and a step left
        // gives 0; from 150, left gives 100. Past either end of the grid, the song's last or first
        // frame is taken.
        const auto next = std::upper_bound(grid.begin(), grid.end(), from);
        return next == grid.end() ? _plan->length() - 1 : *next;
    }
    auto before = std::lower_bound(grid.begin(), grid.end(), from);
    return before == grid.begin() ? 0 : *(before - 1);
}

void SectionStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (!_plan || _plan->length() <= 0)
        return;
    const int h = height() - RULER;
    const auto &sections = _plan->sections();
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const QRectF r(xOf(sections[i].start), RULER, xOf(sections[i].end) - xOf(sections[i].start), h);
        // Steps the hue by 67 degrees so that neighbours differ: 0, 67, 134 and so on, with
        // section 6 wrapping from 402 to 42.
        QColor c = QColor::fromHsv(static_cast<int>(i * 67 % 360), 60, 235);
        if (static_cast<int>(i) == currentSection())
            c = c.darker(112);
        p.fillRect(r, c);
        p.setPen(palette().text().color());
        p.drawText(r.adjusted(4, 2, -2, 0), Qt::AlignLeft | Qt::AlignTop, sections[i].name);
        if (i > 0)
            p.drawLine(QPointF(r.left(), RULER), QPointF(r.left(), height()));
    }
    if (_envelope && !_envelope->empty()) {
        const double framesPerPoint = StemSet::RATE / StemStructure::ENVELOPE_RATE;
        p.setPen(palette().windowText().color());
        const double mid = RULER + h / 2.0;
        for (int x = 0; x < width(); ++x) {
            const auto index = static_cast<std::size_t>(frameAt(x) / framesPerPoint);
            if (index >= _envelope->size())
                break;
            // Levels are doubled and cut at 1, so 0.5 and above draw at full height. A level of
            // 0.25 becomes 0.5 and reaches a fifth of h above and below the middle.
            const double level = std::clamp(static_cast<double>((*_envelope)[index]) * 2.0, 0.0, 1.0);
            p.drawLine(QPointF(x, mid - level * h / 2.5), QPointF(x, mid + level * h / 2.5));
        }
    }
    // The bar ruler: a tick a bar, a number every few bars so that they never crowd.
    const StemStructure s = _plan->structure();
    p.setPen(palette().text().color());
    int every = 1;
    // Doubles the spacing until numbers are at least 28 pixels apart. 100 bars in 640 pixels are
    // 6.4 apart, so every goes 1, 2, 4, 8 and the numbers shown are 1, 9, 17 and so on. The limit
    // of 1024 ends the loop for a very narrow widget.
    while (every < 1024 && !s.downbeats.empty() && width() / (double(s.downbeats.size()) / every) < 28)
        every *= 2;
    for (std::size_t b = 0; b < s.downbeats.size(); ++b) {
        const double x = xOf(s.downbeats[b]);
        p.drawLine(QPointF(x, RULER - 4), QPointF(x, RULER));
        if (b % every == 0)
            p.drawText(QPointF(x + 2, RULER - 5), QString::number(b + 1));
    }
    // Drawn after the sections and the waveform so that neither covers the cursor.
    p.setPen(QPen(palette().highlight().color(), 2));
    p.drawLine(QPointF(xOf(_cursor), 0), QPointF(xOf(_cursor), height()));
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void SectionStrip::mousePressEvent(QMouseEvent *event)
{
    // A press on a boundary starts a drag and leaves the cursor where it was; a press elsewhere
    // only places the cursor.
    _dragging = boundaryNear(event->position().x());
    if (_dragging < 0)
        setPosition(frameAt(event->position().x()));
}

void SectionStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragging < 0) {
        // This sets the shape of the mouse pointer; the position in the song is _cursor.
        QWidget::setCursor(boundaryNear(event->position().x()) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        return;
    }
    const auto snap =
        event->modifiers() & Qt::ShiftModifier ? SectionPlan::Snap::Beat : SectionPlan::Snap::Bar;
    // Each move is applied to the plan at once. If the plan refuses one, the boundary stays put
    // and the drag goes on with the next move.
    moveBoundaryTo(_dragging, frameAt(event->position().x()), snap);
}

void SectionStrip::mouseReleaseEvent(QMouseEvent *)
{
    _dragging = -1;
}

void SectionStrip::keyPressEvent(QKeyEvent *event)
{
    if (!_plan) {
        // The base class ignores the key, which lets the parent widget have it.
        QWidget::keyPressEvent(event);
        return;
    }
    const auto snap =
        event->modifiers() & Qt::ShiftModifier ? SectionPlan::Snap::Beat : SectionPlan::Snap::Bar;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = event->key() == Qt::Key_Left ? -1 : 1;
        if (ctrl) {
            const int boundary = std::max(1, currentSection());
            const long long from = _plan->sections()[boundary].start;
            // The start is read back from the plan, since snapping may have put the boundary
            // elsewhere than asked.
            if (moveBoundaryTo(boundary, step(from, direction, snap), snap))
                setPosition(_plan->sections()[boundary].start);
        } else {
            setPosition(step(_cursor, direction, snap));
        }
        return;
    }
    case Qt::Key_Home:
        setPosition(0);
        return;
    case Qt::Key_End:
        setPosition(_plan->length() - 1);
        return;
    case Qt::Key_S:
        splitAtCursor(snap);
        return;
    case Qt::Key_M:
        mergeCurrent();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
