/*
 * Shows one picture with a load button and remembers the path of the last file that could be read.
 * Derived dialogs put in the song's picture with showPicture(), which leaves the path alone.
 */
#include "gui/arteditor/picturedialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

PictureDialog::PictureDialog(const QString &title, const QSize &minimum, QWidget *parent)
    : ArtDialog(parent), _picture(pictureLabel(minimum))
{
    setWindowTitle(title);
    _picture->setText(title);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_picture, 1);
    auto *load = new QPushButton(tr("Load PNG image"));
    layout->addWidget(load, 0, Qt::AlignLeft);
    addButtons(layout);
    connect(load, &QPushButton::clicked, this, &PictureDialog::load);
}

bool PictureDialog::setImagePath(const QString &path)
{
    const QImage picture = readPicture(path);
    if (picture.isNull())
        return false;
    _imagePath = path;
    showPicture(picture);
    return true;
}

void PictureDialog::load()
{
    const QString path = askForPicture();
    if (!path.isEmpty())
        setImagePath(path);
}

void PictureDialog::showPicture(const QImage &picture)
{
    ArtDialog::showPicture(_picture, picture, windowTitle());
}

void PictureDialog::addControl(QWidget *widget)
{
    // The constructor installed a QVBoxLayout, so the cast holds. Index 1 is right after the
    // picture, so a second control would land above the first.
    static_cast<QBoxLayout *>(layout())->insertWidget(1, widget);
}
