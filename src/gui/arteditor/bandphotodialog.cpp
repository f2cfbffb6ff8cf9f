/*
 * Holds the user's choice of the banner's main picture, tiling picture and two colours until the
 * caller reads it. setSong() fills the widgets from the song; after that the buttons run load(),
 * loadTiling() and the colour slots, which ask the user and pass the answer to the matching
 * setter. The preview widget is the only place where the current colours are kept, while the
 * picture paths are kept in the dialog and change only when a file could be read. The song is read
 * here and not written.
 */
#include "gui/arteditor/bandphotodialog.h"

#include "base/zelkassert.h"
#include "gui/arteditor/bandphotopreview.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const QColor TEXT_COLOUR(255, 255, 255);
const QColor SHADOW_COLOUR(0, 0, 0);

// Only the red, green and blue are written back to the song.
QColor opaque(const QColor &colour)
{
    // The three-argument constructor sets alpha to 255, so (10, 20, 30) at alpha 128 comes out
    // solid and the preview shows what the song can hold.
    return QColor(colour.red(), colour.green(), colour.blue());
}

} // namespace

BandPhotoDialog::BandPhotoDialog(QWidget *parent)
    : ArtDialog(parent), _preview(new BandPhotoPreview), _tiling(pictureLabel(QSize(100, 80)))
{
    setWindowTitle(tr("Banner Settings"));
    auto *layout = new QVBoxLayout(this);
    auto *pictures = new QHBoxLayout;
    pictures->addWidget(_preview, 1);
    pictures->addWidget(_tiling);
    layout->addLayout(pictures);

    auto *controls = new QGridLayout;
    auto *load = new QPushButton(tr("Load PNG image"));
    auto *loadTiling = new QPushButton(tr("Load PNG image"));
    auto *text = new QPushButton(tr("Text Colour"));
    auto *shadow = new QPushButton(tr("Shadow Colour"));
    controls->addWidget(new QLabel(tr("Main Image")), 0, 0);
    controls->addWidget(load, 1, 0);
    controls->addWidget(new QLabel(tr("Tiling Image")), 0, 1);
    controls->addWidget(loadTiling, 1, 1);
    controls->addWidget(text, 1, 3);
    controls->addWidget(shadow, 1, 4);
    // Column 2 has no widgets and takes the spare width, which keeps the colour buttons at the
    // right edge.
    controls->setColumnStretch(2, 1);
    layout->addLayout(controls);
    addButtons(layout);

    connect(load, &QPushButton::clicked, this, &BandPhotoDialog::load);
    connect(loadTiling, &QPushButton::clicked, this, &BandPhotoDialog::loadTiling);
    connect(text, &QPushButton::clicked, this, &BandPhotoDialog::slotTextColour);
    connect(shadow, &QPushButton::clicked, this, &BandPhotoDialog::slotShadowColour);
}

void BandPhotoDialog::setSong(const Song *song)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    // The song's pictures are shown without touching the paths, so imagePath() and tilingPath()
    // report files the user chose, not what the song had already.
    _preview->setPicture(songPicture(s, "BandImage"));
    showPicture(_tiling, songPicture(s, "BandTilingImage"), QString());

    // Both colours or neither: a pair of which one is unreadable falls back as a whole.
    const Options *options = s->options();
    // The invalid default tells a missing option from a real colour. With a text colour but no
    // shadow colour, the preview gets white text and a black shadow.
    const QColor text = options->getColour("BandframeTextColor", QColor());
    const QColor shadow = options->getColour("BandframeShadowTextColor", QColor());
    const bool both = text.isValid() && shadow.isValid();
    _preview->setTextColour(both ? opaque(text) : TEXT_COLOUR);
    _preview->setShadowColour(both ? opaque(shadow) : SHADOW_COLOUR);
}

QColor BandPhotoDialog::textColour() const
{
    return _preview->textColour();
}

QColor BandPhotoDialog::shadowColour() const
{
    return _preview->shadowColour();
}

bool BandPhotoDialog::setImagePath(const QString &path)
{
    const QImage picture = readPicture(path);
    // Leaving before the assignments keeps the path and the preview in step: both still belong to
    // the previous choice.
    if (picture.isNull())
        return false;
    _imagePath = path;
    _preview->setPicture(picture);
    return true;
}

bool BandPhotoDialog::setTilingPath(const QString &path)
{
    const QImage picture = readPicture(path);
    if (picture.isNull())
        return false;
    _tilingPath = path;
    showPicture(_tiling, picture, QString());
    return true;
}

void BandPhotoDialog::setTextColour(const QColor &colour)
{
    if (colour.isValid())
        _preview->setTextColour(opaque(colour));
}

void BandPhotoDialog::setShadowColour(const QColor &colour)
{
    if (colour.isValid())
        _preview->setShadowColour(opaque(colour));
}

void BandPhotoDialog::load()
{
    const QString path = askForPicture();
    // An empty path means that no file was picked, so it must not reach setImagePath(), which
    // would warn about it.
    if (!path.isEmpty())
        setImagePath(path);
}

void BandPhotoDialog::loadTiling()
{
    const QString path = askForPicture();
    if (!path.isEmpty())
        setTilingPath(path);
}

void BandPhotoDialog::slotTextColour()
{
    // The picker starts at the current colour, and its result goes through the setter, which drops
    // the invalid colour of a cancel.
    setTextColour(QColorDialog::getColor(textColour(), this));
}

void BandPhotoDialog::slotShadowColour()
{
    setShadowColour(QColorDialog::getColor(shadowColour(), this));
}
