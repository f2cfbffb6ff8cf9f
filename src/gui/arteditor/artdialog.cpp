/*
 * Holds the parts that the art dialogs share: buttons, picture labels, file choice and picture
 * loading. A subclass gets a path from askForPicture(), decodes it with readPicture() and passes
 * the result to showPicture(), where a null image leads to the placeholder, so a failed load needs
 * no separate path.
 */
#include "gui/arteditor/artdialog.h"

#include "base/zelkerror.h"
#include "model/image.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>

#include <memory>

namespace {

// The largest picture a dialog shows unscaled.
const QSize MAX_SHOWN(800, 600);

} // namespace

ArtDialog::ArtDialog(QWidget *parent) : QDialog(parent)
{
    setModal(true);
}

void ArtDialog::showWarning(const QString &text)
{
    QMessageBox::warning(this, windowTitle(), text, QMessageBox::Ok);
}

QImage ArtDialog::readPicture(const QString &path)
{
    try {
        // The same reading the window does when it makes the song's image from this file.
        std::unique_ptr<Image> image(Image::fromFile(QString(), path));
        return image->toImage();
    } catch (const ZelkError &error) {
        showWarning(tr("Unable to load image: %1 - %2").arg(path, error.message()));
        return QImage();
    }
}

QString ArtDialog::askForPicture()
{
    return QFileDialog::getOpenFileName(this, QString(), QString(), "*.png");
}

void ArtDialog::addButtons(QBoxLayout *layout)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *okay = new QPushButton(tr("Okay"));
    okay->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"));
    row->addWidget(okay);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(okay, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QLabel *ArtDialog::pictureLabel(const QSize &minimum)
{
    // Made without a parent; the label gets one when it is put in a layout that belongs to a
    // widget.
    auto *label = new QLabel;
    label->setMinimumSize(minimum);
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    return label;
}

void ArtDialog::showPicture(QLabel *label, const QImage &picture, const QString &placeholder)
{
    if (picture.isNull()) {
        label->setPixmap(QPixmap());
        // A QLabel holds either text or a pixmap, so setting one replaces the other.
        label->setText(placeholder);
        return;
    }
    QImage shown = picture;
    if (shown.width() > MAX_SHOWN.width() || shown.height() > MAX_SHOWN.height())
        shown = shown.scaled(MAX_SHOWN, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(QPixmap::fromImage(shown));
}

QImage ArtDialog::songPicture(const Song *song, const QString &key)
{
    // The option holds an image name, not a path, so the lookup takes two steps: option to name,
    // name to image.
    const Image *image = song->imageNamed(song->options()->get(key));
    return image ? image->toImage() : QImage();
}
