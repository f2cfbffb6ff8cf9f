#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>

// The banner as the banner dialog's choices would make it: the band picture scaled to the
// whole frame, and placeholders for the mix's name and creator in the text and shadow
// colours, drawn as the banner draws them.
//
// Threads: GUI thread only.
class BandPhotoPreview : public QFrame
{
    Q_OBJECT

public:
    explicit BandPhotoPreview(QWidget *parent = nullptr);

    // A null picture draws none.
    void setPicture(const QImage &picture);
    void setTextColour(const QColor &colour);
    void setShadowColour(const QColor &colour);
    const QImage &picture() const { return _picture; }
    QColor textColour() const { return _textColour; }
    QColor shadowColour() const { return _shadowColour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage _picture;
    QColor _textColour = Qt::white;
    QColor _shadowColour = Qt::black;
};
