#pragma once

#include "gui/widgets/letterbutton.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class Song;
class Track;

// The picture that a track's "image" option names, decoded; null when the option is empty,
// names no image of the song, or the picture is refused. Its size (capped by labelSize())
// sets the track's lane height in the grid and in the track list alike.
QImage trackLabelPicture(const Song *song, const Track *track);

// The small plus/minus box that shows or hides a track's volume row. A press toggles it.
//
// Threads: GUI thread only.
class ExpandButton : public QWidget
{
    Q_OBJECT

public:
    explicit ExpandButton(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    bool isExpanded() const { return _expanded; }
    // Shows the state without a signal, for rows rebuilt in a known state.
    void setExpanded(bool expanded);

signals:
    void expanded(bool is_expanded);

public slots:
    // Flips the state, repaints and emits expanded().
    void toggle();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap _expandPicture;
    QPixmap _collapsePicture;
    bool _expanded = false;
};

// One track's row in the track list: its label picture (scaled down to the label bounds) or
// its name (cut short with "…" beyond the same width), room for the track list's mute and
// solo buttons (controlsLeft()) and the expand button in the bottom-right corner. A press on
// the name emits clicked(); a press on the button or within 3 pixels left of it toggles the
// expansion.
//
// Threads: GUI thread only. Song and track are not owned and must outlive the lane's use
// of them (the list rebuilds its lanes when the song changes).
class TrackLane : public QWidget
{
    Q_OBJECT

public:
    explicit TrackLane(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // track must not be null. Fixes the lane's height and minimum width.
    void setTrack(const Song *song, Track *track);

    Track *track() const { return _track; }
    QString text() const { return _text; }
    // The name as drawn: cut short with "…" where the lane has no room for all of it.
    QString shownText() const;
    // The label picture at the size it is drawn; null without one.
    const QPixmap &label() const { return _label; }
    ExpandButton *expandButton() const { return _button; }
    // Where the track list places the mute and solo buttons, CONTROLS_WIDTH wide, left of the
    // expand button; the name and the picture stay left of it.
    int controlsLeft() const;

    // The two LetterButtons and the gap between them.
    static constexpr int CONTROLS_WIDTH = 2 * LetterButton::SIZE + 2;

signals:
    void clicked(QString track);
    void expanded(QString track, bool is_expanded);

private slots:
    void handleExpanded(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int MARGIN = 6;
    static constexpr int BUTTON_RIGHT_GAP = 3;
    // Between the controls and the expand button (clear of its 3-px strip that also expands).
    static constexpr int CONTROLS_RIGHT_GAP = 4;
    // Between the name or picture and the controls.
    static constexpr int TEXT_RIGHT_GAP = 4;

    // The width beside the name or picture: margin, controls, expand button and the gaps.
    int chromeWidth() const;

    const Song *_song = nullptr;
    Track *_track = nullptr;
    QPixmap _label;
    QString _text;
    ExpandButton *_button;
};
