#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>

class QPainter;
class Mix;
class Song;

// The banner: the song's band picture with its tiling picture (if any) repeated to the right edge,
// and the name and creator of the mix heard at the top right, each with a one-pixel shadow.
// The pictures and colours come from the song's options; a press emits clicked(). Its height
// is the band picture's, scaled down to MAX_BANNER_HEIGHT, but never less than the texts need.
//
// Threads: GUI thread only. The song is not owned; setSong must be called again (or with
// null) before it is destroyed.
class BandPhotoFrame : public QWidget
{
    Q_OBJECT

public:
    explicit BandPhotoFrame(QWidget *parent);

    void setSong(const Song *song);
    // The mix heard when it is not the active one (comparing, the other side plays); null: the
    // active mix. Its name and creator are shown instead. Cleared by setSong; not owned.
    void setHeardMix(const Mix *mix);
    // The name of the mix the texts show; empty without a song.
    QString shownMixName() const;
    bool hasPictures() const { return !_band.isNull(); }
    QColor textColour() const { return _textColour; }
    QColor shadowColour() const { return _shadowColour; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    const Song *_song = nullptr;
    const Mix *_heardMix = nullptr;
    QPixmap _band;
    QPixmap _tiling;
    QColor _textColour = Qt::white;
    QColor _shadowColour = Qt::black;
};

// The height that paintBannerTexts needs from the top of its area.
int bannerTextsHeight(QFont font);

// The banner's texts at the top right of area: a mix's name in bold 12 point over its
// creator in 10 point (font gives the family), each drawn first in shadow and then one pixel
// up and to the left in text. Shared with the art editor's preview of the banner.
void paintBannerTexts(QPainter &painter, QFont font, QSize area, const QString &name, const QString &creator,
                      const QColor &text, const QColor &shadow);
