#pragma once

#include "base/types.h"
#include "gui/geometry/arrangementsnapshot.h"
#include "gui/views/envelopecache.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/looprun.h"
#include "gui/views/positionline.h"
#include "model/partswitch.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>
#include <vector>

class GridGeometry;
class GridLane;
class GridSeparator;
class QKeyEvent;
class QMouseEvent;
class Song;

// The song on screen: per track a lane of blocks along the active mix's arrangement, the
// track's volume line under it when the track list expands it, and a separator; the
// selection highlight behind them and the play position in front.
//
// Rows are placed from one RowLayout (the track list places its rows from the same, so the
// two columns line up); every picture of the grid comes from one GridGeometry made from a
// snapshot of the song, rebuilt when the song, a track's states, an expansion, the selection
// or the width change. The widgets only paint and forward: a block's click goes out as
// clicked(track, section, part) for the window to switch through the document, a volume
// line's commit as levelsChanged(gc), each move of a dragged point before it as
// levelsDragged(gc). When a click's switch brings a group's rule into play
// (another part switched, or the rule's bound not kept), the grid says so: a tool tip naming
// the group and why, and a marker around the blocks concerned for a moment.
//
// Keyboard: the grid takes the focus by Tab and then shows a cursor on one block, or on a
// point of an expanded track's volume line. While it has the focus it claims its keys
// through ShortcutOverride, so the window's key table leaves them to it: the arrows move
// the cursor (clamped, never wrapping), Home and End go to a lane's first and last block,
// Enter switches the block's part as a click does, E asks for the track's volume line to
// open or close (expandRequested). On a volume line Left and Right pick a point,
// Shift+Left/Right move it in time, Shift+Up/Down change its level, Insert adds a point
// after it and Delete removes it; each edit commits as a drag's release does.
//
// A loop (setLoop) marks its run of sections as the section bar does, in the same colour:
// a light band behind the lanes and a frame over them.
//
// Between the position reports the line moves on from the last one by a monotonic clock;
// only the line's strip is repainted, the lanes copy from their caches.
//
// Threads: GUI thread only. The model is read through its own locks, copied into the
// snapshot, and never held while painting.
class Grid : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RULE_FEEDBACK_MS = 1500;

    explicit Grid(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~Grid() override;

    // Rebuilds the rows for a new song (borrowed; null for none), or refreshes them for the
    // same one. Rebuilt for the same song (by identifier, as after a save reads the mix
    // back), the tracks of the names expanded before are expanded again.
    void setSong(const Song *song);
    const Song *song() const { return _song; }
    // In frames of the active mix's timeline.
    void setPosition(U32 position);
    U32 position() const { return _position; }

    // The waveform overviews; borrowed, null for none. The grid hands it each song.
    void setEnvelopeCache(EnvelopeCache *cache);

    const QList<GridLane *> &lanes() const { return _lanes; }
    const QList<GridController *> &controllers() const { return _controllers; }
    PositionLine *positionLine() const { return _line; }
    // Null without a song.
    const GridGeometry *geometry() const { return _geometry.get(); }

    // What the last click's group rule did; empty text when nothing.
    struct RuleFeedback
    {
        QString text;
        QString group;
        // (track index, block index) of the blocks marked.
        std::vector<std::pair<int, int>> blocks;
    };
    const RuleFeedback &ruleFeedback() const { return _feedback; }

    // The keyboard cursor: a lane's block (an index into the geometry's blocks of the
    // track), or with onVolume a point of the track's volume line (−1 when it has none).
    // track is −1 without blocks.
    struct Cursor
    {
        int track = -1;
        int block = -1;
        bool onVolume = false;
        int point = -1;

        bool operator==(const Cursor &) const = default;
    };
    const Cursor &cursor() const { return _cursor; }
    // The cursor's frame, in grid coordinates; empty without a cursor.
    QRect cursorRect() const;
    // Switches a block's part as a click on it does (clicked(track, section, part)).
    void clickBlock(int track, int block);
    // Whether the grid takes the key while it has the focus.
    bool ownsKey(const QKeyEvent *e) const;

    // The looped run of sections (indexes into the arrangement), first to last; −1 for none.
    // Its columns are tinted behind the lanes and framed over them.
    void setLoop(int first, int last);
    int loopFirst() const { return _loop.first; }
    int loopLast() const { return _loop.last; }
    // The looped columns at the current size, the whole height; empty without a loop (or one
    // beyond the arrangement).
    QRect loopRect() const;
    // The track's expansion as the grid shows it.
    bool isExpanded(int track) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    // Redraws the lanes of a track whose parts changed; a null name means every lane.
    void trackChanged(QString track);
    void setExpanded(QString track, bool is_expanded);
    // The tracks the listener does not hear, drawn faded; kept for the lanes of a new song.
    void setDimmedTracks(const QSet<QString> &tracks);
    // The document's report of a switch: when it is the answer to this grid's click and the
    // part's group rule came into play, the grid says what the rule did.
    void partSwitched(QString track, U32 section, QString part, PartSwitch what);

signals:
    // A press on no row.
    void clicked();
    void clicked(QString track, U32 section, QString part);
    void levelsChanged(GridController *gc);
    void levelsDragged(GridController *gc);
    // The keyboard asks for a track's volume line to open or close; the track list does it
    // and tells the grid through setExpanded().
    void expandRequested(QString track, bool is_expanded);
    // The keyboard cursor moved (the accessible table follows it).
    void cursorMoved();
    void positionLineGrabbed();
    void positionLineChanged(int);
    void positionLineReleased(int);

private slots:
    void slotClicked(QString track, U32 section, QString part);
    void slotLineGrabbed();
    // x: how far the line was dragged, in pixels.
    void slotLineMoved(int x);
    void slotLineReleased(int x);
    void slotLevelsChanged(GridController *gc);
    void slotSelectionChanged();
    void slotEnvelopeReady(const QString &track);
    // Moves the line to where playback has got to since the last report.
    void slotSmoothTick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // A new geometry from the song at the current width and expansions, handed to the lanes.
    void rebuildGeometry();
    // Places the rows from the geometry's row layout.
    void layoutRows();
    void placeLine(std::uint64_t frame);
    void scheduleSmoothTick();
    void scaleBackground();
    // Delivers a mouse event that reached the grid to the row holding the mouse.
    void forward(QMouseEvent *event, QWidget *row);
    QWidget *rowWidgetAt(const QPoint &point) const;
    // Keeps the cursor on a block or point that exists and places its frame; reveal scrolls
    // it into view (after a key, not after a resize or a repaint).
    void placeCursor(bool reveal = false);
    void moveCursor(Cursor to);
    // The block of the track nearest to the given section and pixel column.
    int blockNear(int track, U32 section, int x) const;
    int pointNear(int track, int x) const;
    // A volume-line edit from the keyboard; false when the key is not one.
    bool editVolume(QKeyEvent *event);
    // Puts the loop's frame over the looped columns, or hides it.
    void placeLoop();
    void showFeedback(RuleFeedback feedback, const QPoint &at);
    void clearFeedback();

    const Song *_song = nullptr;
    U32 _position = 0;
    int _lastLineX = -1;
    std::shared_ptr<const GridGeometry> _geometry;
    std::vector<bool> _expanded;
    // By name, to carry expansions over to the rows of the same song installed again.
    QString _songId;
    QSet<QString> _expandedTracks;
    QSet<QString> _dimmedTracks;
    // Every row widget in order (lane, controller, separator per track).
    QList<QWidget *> _rows;
    QList<GridLane *> _lanes;
    QList<GridController *> _controllers;
    QList<GridSeparator *> _separators;
    PositionLine *_line;
    Cursor _cursor;
    // The cursor shows: the focus came by keyboard, or a key was pressed since.
    bool _cursorShown = false;
    QWidget *_cursorFrame;
    LoopRun _loop;
    QWidget *_loopFrame;
    QPointer<QWidget> _mouseRow;
    bool _forwarding = false;
    QColor _selectionColour{255, 255, 255, 130};
    QPixmap _background;
    QPixmap _scaledBackground;
    QPointer<EnvelopeCache> _envelopes;

    PositionExtrapolator _extrapolator;
    QElapsedTimer _clock;
    QTimer _smooth;

    // The click whose switch the document is to report.
    struct Click
    {
        QString track;
        U32 section = 0;
        QString part;
        bool pending = false;
    };
    Click _click;
    RuleFeedback _feedback;
    QTimer _feedbackTimer;
};
