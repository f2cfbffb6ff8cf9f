#include "gui/widgets/bandphotoframe.h"

#include "base/zelkassert.h"
#include "model/song.h"

#include <QPainter>

namespace {

const int MINIMUM_HEIGHT = 55;

QPixmap songPicture(const Song *song, const QString &option)
{
    const Image *image = song->images()->find(song->options()->get(option));
    return image ? QPixmap::fromImage(image->toImage()) : QPixmap();
}

} // namespace

BandPhotoFrame::BandPhotoFrame(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(MINIMUM_HEIGHT);
}

void BandPhotoFrame::setSong(Song *song)
{
    _song = song;
    _band = _tiling = QPixmap();
    _textColour = Qt::white;
    _shadowColour = Qt::black;
    setMinimumHeight(MINIMUM_HEIGHT);
    if (song) {
        QPixmap band = songPicture(song, "BandImage");
        QPixmap tiling = songPicture(song, "BandTilingImage");
        // The band picture shows also without tiles, as the art editor's preview shows it. A
        // tile without width would never reach the right edge.
        if (!band.isNull()) {
            _band = band;
            if (tiling.width() > 0)
                _tiling = tiling;
            setMinimumHeight(_band.height());
        }
        const Options *options = song->options();
        _textColour = options->getColour("BandframeTextColor", QColor(255, 255, 255, 255));
        _shadowColour = options->getColour("BandframeShadowTextColor", QColor(0, 0, 0, 255));
    }
    updateGeometry();
    update();
}

void BandPhotoFrame::mousePressEvent(QMouseEvent *)
{
    emit clicked();
}

void BandPhotoFrame::paintEvent(QPaintEvent *)
{
    if (!_song || _song->mixes()->size() == 0)
        return;
    const Mix *mix = _song->activeMix();
    ZELK_ASSERT(mix);
    QPainter painter(this);
    if (hasPictures()) {
        painter.drawPixmap(0, 0, _band);
        for (int x = _band.width(); !_tiling.isNull() && x < width(); x += _tiling.width())
            painter.drawPixmap(x, 0, _tiling);
    }
    const int w = width(), h = height();
    QFont font = this->font();
    font.setWeight(QFont::Bold);
    font.setPointSize(12);
    painter.setFont(font);
    const QString name = mix->name();
    const int align = Qt::AlignRight | Qt::AlignTop;
    painter.setPen(_shadowColour);
    painter.drawText(QRect(QPoint(0, 11), QPoint(w - 10, h + 10)), align, name);
    painter.setPen(_textColour);
    painter.drawText(QRect(QPoint(0, 10), QPoint(w - 11, h + 9)), align, name);

    const int line = painter.fontMetrics().height();
    font.setWeight(QFont::Normal);
    font.setPointSize(10);
    painter.setFont(font);
    const QString creator = mix->creator();
    painter.setPen(_shadowColour);
    painter.drawText(QRect(QPoint(0, line + 11), QPoint(w - 10, h + line + 10)), align, creator);
    painter.setPen(_textColour);
    painter.drawText(QRect(QPoint(0, line + 10), QPoint(w - 11, h + line + 9)), align, creator);
}
