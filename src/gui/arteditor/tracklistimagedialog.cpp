#include "gui/arteditor/tracklistimagedialog.h"

#include "base/zelkassert.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const char *const PLACEHOLDER = "Track List Background";

} // namespace

TracklistImageDialog::TracklistImageDialog(QWidget *parent)
    : ArtDialog(parent), _picture(pictureLabel(QSize(250, 400)))
{
    setWindowTitle("Track List Background");
    _picture->setText(PLACEHOLDER);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_picture, 1);
    auto *load = new QPushButton("Load PNG image");
    layout->addWidget(load, 0, Qt::AlignLeft);
    addButtons(layout);
    connect(load, &QPushButton::clicked, this, &TracklistImageDialog::load);
}

void TracklistImageDialog::setSong(const Song *song)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    showPicture(_picture, songPicture(s, "TrackListBackgroundImage"), PLACEHOLDER);
}

bool TracklistImageDialog::setImagePath(const QString &path)
{
    const QImage picture = readPicture(path);
    if (picture.isNull())
        return false;
    _imagePath = path;
    showPicture(_picture, picture, PLACEHOLDER);
    return true;
}

void TracklistImageDialog::load()
{
    const QString path = askForPicture();
    if (!path.isEmpty())
        setImagePath(path);
}
