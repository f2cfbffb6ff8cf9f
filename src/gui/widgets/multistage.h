#pragma once

#include <QColor>
#include <QWidget>

#include <vector>

class QLabel;

// One point of a line in normalised coordinates, both 0 ... 1. In the grid, x is the
// fraction of the song's length and y the level.
class MSPoint
{
public:
    // Both must lie in [0, 1]: a programming error otherwise.
    MSPoint(double x, double y);
    virtual ~MSPoint() = default;
    MSPoint(const MSPoint &) = default;
    MSPoint &operator=(const MSPoint &) = default;

    // For values that come from a song (a level far above 1, a point past the song's end):
    // each coordinate clamped into [0, 1], anything not a number taken as 0.
    static MSPoint clamped(double x, double y);

    double x() const { return _x; }
    double y() const { return _y; }

private:
    double _x;
    double _y;
};

// Editor of a line of points, as under each track of the grid: a click on the line adds a
// point and drags it, a drag moves a point between its neighbours (snapping to a step when
// one is set), a right click or Delete/Backspace removes one. While a point is dragged a
// small pop-up shows its level. Every edit calls changedHook(), which emits changed();
// subclasses may report edits their own way. While a point is selected the editor owns
// Delete and Backspace: it accepts their ShortcutOverride, which the window asks before it
// acts on a key itself.
//
// Threads: GUI thread only.
class MultiStage : public QWidget
{
    Q_OBJECT

public:
    explicit MultiStage(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~MultiStage() override;

    void setLineColour(const QColor &colour);
    void setPointOutlineColour(const QColor &colour);
    // 0 means no snapping.
    void setSnap(double step);

    // In increasing x.
    const std::vector<MSPoint> &points() const { return _points; }
    // Replaces every point; ends a drag.
    void setPoints(const std::vector<MSPoint> &points);

    int draggedIndex() const { return _dragged; }
    int selectedIndex() const { return _selected; }
    // The level pop-up (a tool-tip window of its own) and whether it is up.
    QLabel *popup() const { return _popup; }
    bool isPopupShowing() const { return _popupShowing; }

    // Where a point is drawn, in widget coordinates.
    QPoint pointPosition(const MSPoint &point) const;

signals:
    void changed();

protected:
    // Called after every edit; emits changed().
    virtual void changedHook();

    // Claims Delete and Backspace while a point is selected, so that they delete the point
    // and not whatever the window binds them to.
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    static constexpr int RADIUS = 4;
    static constexpr int MARGIN_X = 5;
    static constexpr int MARGIN_Y = 4;

    // The drawing area: W and H of the point mapping.
    int lineWidth() const { return width() - 2 * MARGIN_X; }
    int lineHeight() const { return height() - 2 * MARGIN_Y - 1; }
    void updatePopup();

    std::vector<MSPoint> _points;
    double _snap = 0.0;
    int _dragged = -1;
    int _selected = -1;
    QColor _lineColour = Qt::black;
    QColor _pointOutlineColour = Qt::black;
    QLabel *_popup;
    bool _popupShowing = false;
};
