#include "gui/widgets/bandphotoframe.h"

#include "base/zelkassert.h"
#include "gui/geometry/rowlayout.h"
#include "model/song.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const int MINIMUM_HEIGHT = 55;

QPixmap songPicture(const Song *song, const QString &option)
{
    const Image *image = song->imageNamed(song->options()->get(option));
    return image ? QPixmap::fromImage(image->toImage()) : QPixmap();
}

} // namespace

BandPhotoFrame::BandPhotoFrame(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(MINIMUM_HEIGHT);
}

void BandPhotoFrame::setHeardMix(const Mix *mix)
{
    if (mix == _heardMix)
        return;
    _heardMix = mix;
    update();
}

QString BandPhotoFrame::shownMixName() const
{
    const Mix *mix = _heardMix ? _heardMix : (_song ? _song->activeMix() : nullptr);
    return mix ? mix->name() : QString();
}

void BandPhotoFrame::setSong(const Song *song)
{
    _song = song;
    _heardMix = nullptr;
    _band = _tiling = QPixmap();
    _textColour = Qt::white;
    _shadowColour = Qt::black;
    const int texts = bannerTextsHeight(font());
    setMinimumHeight(std::max(MINIMUM_HEIGHT, texts));
    if (song) {
        // The band picture shows on its own too; tiles only continue it to the right edge.
        _band = songPicture(song, "BandImage");
        if (!_band.isNull()) {
            _tiling = songPicture(song, "BandTilingImage");
            // A picture of any size must not make the window taller than a screen: scaled
            // down to the banner's cap, the tiles by the same factor so that they still join.
            const QSize shown = fitPicture(_band.size(), QSize(QWIDGETSIZE_MAX, MAX_BANNER_HEIGHT));
            if (shown != _band.size()) {
                const double factor = double(shown.height()) / _band.height();
                _band = _band.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                if (!_tiling.isNull()) {
                    const QSize tile(std::max(1, int(_tiling.width() * factor)),
                                     std::max(1, int(_tiling.height() * factor)));
                    _tiling = _tiling.scaled(tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                }
            }
            // A picture lower than the texts leaves them room all the same.
            setMinimumHeight(std::max(_band.height(), texts));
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
    const Mix *mix = _heardMix ? _heardMix : _song->activeMix();
    ZELK_ASSERT(mix);
    QPainter painter(this);
    if (hasPictures()) {
        painter.drawPixmap(0, 0, _band);
        // A tile without width would never reach the right edge.
        for (int x = _band.width(); _tiling.width() > 0 && x < width(); x += _tiling.width())
            painter.drawPixmap(x, 0, _tiling);
    }
    paintBannerTexts(painter, font(), size(), mix->name(), mix->creator(), _textColour, _shadowColour);
}

int bannerTextsHeight(QFont font)
{
    font.setWeight(QFont::Bold);
    font.setPointSize(12);
    const int name = QFontMetrics(font).height();
    font.setWeight(QFont::Normal);
    font.setPointSize(10);
    // Drawn 10 px down, the creator's line under the name's, each with its 1 px shadow.
    return 10 + name + QFontMetrics(font).height() + 1;
}

void paintBannerTexts(QPainter &painter, QFont font, QSize area, const QString &name, const QString &creator,
                      const QColor &text, const QColor &shadow)
{
    const int w = area.width(), h = area.height();
    font.setWeight(QFont::Bold);
    font.setPointSize(12);
    painter.setFont(font);
    const int align = Qt::AlignRight | Qt::AlignTop;
    painter.setPen(shadow);
    painter.drawText(QRect(QPoint(0, 11), QPoint(w - 10, h + 10)), align, name);
    painter.setPen(text);
    painter.drawText(QRect(QPoint(0, 10), QPoint(w - 11, h + 9)), align, name);

    const int line = painter.fontMetrics().height();
    font.setWeight(QFont::Normal);
    font.setPointSize(10);
    painter.setFont(font);
    painter.setPen(shadow);
    painter.drawText(QRect(QPoint(0, line + 11), QPoint(w - 10, h + line + 10)), align, creator);
    painter.setPen(text);
    painter.drawText(QRect(QPoint(0, line + 10), QPoint(w - 11, h + line + 9)), align, creator);
}
