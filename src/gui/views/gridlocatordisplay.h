#pragma once

#include "base/types.h"
#include "gui/geometry/arrangementsnapshot.h"
#include "gui/geometry/sectionboxes.h"
#include "gui/views/looprun.h"

#include <QEvent>
#include <QPixmap>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QLabel;
class Song;
class TransportButton;

// Posted by a section's menu arrow to the bar, so that the menu opens only after the
// button has finished its own click.
class SectionButtonEvent : public QEvent
{
public:
    static constexpr QEvent::Type TYPE = QEvent::Type(1002);

    explicit SectionButtonEvent(int section, unsigned generation = 0)
        : QEvent(TYPE), _section(section), _generation(generation)
    {}

    int section() const { return _section; }
    // The bar's song generation when the event was posted; a later setSong makes it stale.
    unsigned generation() const { return _generation; }

private:
    int _section;
    unsigned _generation;
};

// The section bar above the grid: one box per entry of the active mix's arrangement, as wide
// as the entry is on the grid's timeline, labelled, shaded when selected or hovered, with a
// menu arrow at its right end. It changes nothing itself: a click emits selection(), a drag
// drag(), a double click doubleClicked(), a right click or the arrow rightClicked(); the
// window turns them into document calls.
//
// A press starts a drag that shows the pointing-hand cursor and the drop arrow until the
// release. Anything that takes the mouse away first (a new song, focus or grab lost, a move
// with the button already up, Delete or Escape) ends it without a signal, so neither the
// cursor nor the arrow is ever left behind.
//
// Threads: GUI thread only. The song is not owned; the boxes are drawn from a copy of the
// arrangement taken by setSong() and slotSelectionChanged(), so painting takes no model lock.
class GridLocatorDisplay : public QWidget
{
    Q_OBJECT

public:
    explicit GridLocatorDisplay(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~GridLocatorDisplay() override;

    // Rebuilds the boxes and their arrow buttons from song's active mix (none without a song)
    // and ends a drag in progress. The window calls it on every change of the song.
    void setSong(const Song *song);
    const Song *song() const { return _song; }

    int leftIndent() const { return _leftIndent; }
    int rightIndent() const { return _rightIndent; }

    // −1 when none.
    int pressedSection() const { return _pressed; }
    int hoveredSection() const { return _hovered; }
    // The boxes at the current size, one per arrangement entry.
    const std::vector<SectionBox> &boxes() const { return _boxes; }
    // The menu arrow of entry i.
    TransportButton *sectionButton(int i) const;
    // Entry i's label as drawn: cut short with "…" where the box has no room for all of it;
    // empty for a box too narrow for any label.
    QString shownLabel(int i) const;
    // The top-level label that shows where a dragged section would land.
    QLabel *dropArrow() const { return _dropArrow; }
    // The looped run of entries, first to last, marked under their boxes; −1 for none.
    void setLoop(int first, int last);
    int loopFirst() const { return _loop.first; }
    int loopLast() const { return _loop.last; }
    // The loop's mark at the current size; empty without a loop (or one outside the boxes).
    QRect loopRect() const;

signals:
    void drag(U32 selection, U32 section);
    void selection(U32 section);
    void rightClicked(U32 section);
    void doubleClicked(U32 section);

public slots:
    void setIndents(int left, int right);
    void slotSelectionChanged();

private slots:
    void slotButtonClicked(int id);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layoutButtons();
    void showDropArrowAt(int x);
    // Ends a drag without a signal: cursor restored, arrow hidden.
    void cancelDrag();
    int sectionAt(int x) const { return ::sectionAt(_boxes, x); }

    QLabel *_dropArrow;
    const Song *_song = nullptr;
    int _leftIndent = 5;
    int _rightIndent = 5;
    int _pressed = -1;
    int _hovered = -1;
    Qt::MouseButton _dragButton = Qt::NoButton;
    bool _cursorOverridden = false;
    // Counts setSong calls, so that a deferred arrow click from an older arrangement is dropped.
    unsigned _generation = 0;
    QButtonGroup *_buttonGroup;
    std::vector<TransportButton *> _buttons;
    QPixmap _arrowOff;
    QPixmap _arrowOn;
    ArrangementSnapshot _snapshot;
    std::vector<SectionBox> _boxes;
    LoopRun _loop;
};
