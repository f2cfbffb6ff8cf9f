/*
 * Paints a sample banner from a stored picture and two colours; the setters only store and call
 * update(), so several changes in a row can share one repaint.
 */
#include "gui/arteditor/bandphotopreview.h"

#include "gui/widgets/bandphotoframe.h"

#include <QPainter>

BandPhotoPreview::BandPhotoPreview(QWidget *parent) : QFrame(parent)
{
    setMinimumSize(500, 80);
}

void BandPhotoPreview::setPicture(const QImage &picture)
{
    _picture = picture;
    update();
}

void BandPhotoPreview::setTextColour(const QColor &colour)
{
    _textColour = colour;
    update();
}

void BandPhotoPreview::setShadowColour(const QColor &colour)
{
    _shadowColour = colour;
    update();
}

void BandPhotoPreview::paintEvent(QPaintEvent *event)
{
    {
        // The inner block ends this painter before QFrame::paintEvent() paints, as a widget can
        // have only one active painter.
        QPainter painter(this);
        if (!_picture.isNull())
            painter.drawImage(rect(), _picture);
        paintBannerTexts(painter, font(), size(), tr("Mix name"), tr("Mix creator name"), _textColour,
                         _shadowColour);
    }
    QFrame::paintEvent(event);
}
