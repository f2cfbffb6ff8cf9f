#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

class Song;

// The banner: the song's band picture with its tiling picture repeated to the right edge,
// and the active mix's name and creator at the top right, each with a one-pixel shadow.
// The pictures and colours come from the song's options; a press emits clicked().
//
// Threads: GUI thread only. The song is not owned; setSong must be called again (or with
// null) before it is destroyed.
class BandPhotoFrame : public QWidget
{
    Q_OBJECT

public:
    explicit BandPhotoFrame(QWidget *parent);

    void setSong(Song *song);
    bool hasPictures() const { return !_band.isNull(); }
    QColor textColour() const { return _textColour; }
    QColor shadowColour() const { return _shadowColour; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Song *_song = nullptr;
    QPixmap _band;
    QPixmap _tiling;
    QColor _textColour = Qt::white;
    QColor _shadowColour = Qt::black;
};
