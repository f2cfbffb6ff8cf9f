#pragma once

#include "songmaker/sectionplan.h"

#include <QWidget>

// The combined waveform of a set of stems under its proposed sections, with a bar ruler and a
// cursor. A drag moves a boundary onto the nearest bar (with Shift, beat); the keys move the
// cursor (Left/Right by bar, Shift by beat), move the boundary before it (Ctrl+Left/Right),
// split at it (S) and merge its section with the next (M). Edits go through the SectionPlan,
// which refuses what would break the sections.
class SectionStrip : public QWidget
{
    Q_OBJECT

public:
    explicit SectionStrip(QWidget *parent = nullptr);

    void setPlan(SectionPlan *plan, const std::vector<float> *envelope);
    long long position() const { return _cursor; }
    void setPosition(long long frame);
    int currentSection() const;

    bool splitAtCursor(SectionPlan::Snap snap);
    bool mergeCurrent();
    // Moves the boundary nearest the cursor to frame.
    bool moveBoundaryTo(int boundary, long long frame, SectionPlan::Snap snap);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void edited();
    void positionMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    double xOf(long long frame) const;
    long long frameAt(double x) const;
    int boundaryNear(double x) const;
    long long step(long long from, int direction, SectionPlan::Snap snap) const;

    SectionPlan *_plan = nullptr;
    const std::vector<float> *_envelope = nullptr;
    long long _cursor = 0;
    int _dragging = -1;
};
