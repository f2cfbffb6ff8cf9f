#pragma once

#include <QWidget>

class Song;

// The "Tracks" caption above the track list, as high as the section bar above the grid.
// Without a song it has no height and paints nothing.
//
// Threads: GUI thread only.
class GridTrackHeading : public QWidget
{
    Q_OBJECT

public:
    explicit GridTrackHeading(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // Borrowed; null for none.
    void setSong(const Song *song);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const Song *_song = nullptr;
};
