#include "gui/arteditor/tracklabeldialog.h"

#include "base/zelkassert.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

const char *const PLACEHOLDER = "Track Label";

} // namespace

TrackLabelDialog::TrackLabelDialog(QWidget *parent) : ArtDialog(parent), _picture(pictureLabel(QSize(250, 100)))
{
    setWindowTitle("Track Label");
    _picture->setText(PLACEHOLDER);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_picture, 1);
    auto *load = new QPushButton("Load PNG image");
    layout->addWidget(load, 0, Qt::AlignLeft);
    addButtons(layout);
    connect(load, &QPushButton::clicked, this, &TrackLabelDialog::load);
}

void TrackLabelDialog::setTrack(const Song *song, const QString &track)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    const Track *t = s->tracks()->find(track);
    ZELK_ASSERT(t);
    QImage picture;
    const QString name = t->options()->get("image");
    if (const Image *image = name.isEmpty() ? nullptr : s->images()->find(name))
        picture = image->toImage();
    showPicture(_picture, picture, PLACEHOLDER);
}

bool TrackLabelDialog::setImagePath(const QString &path)
{
    const QImage picture = readPicture(path);
    if (picture.isNull())
        return false;
    _imagePath = path;
    showPicture(_picture, picture, PLACEHOLDER);
    return true;
}

void TrackLabelDialog::load()
{
    const QString path = askForPicture();
    if (!path.isEmpty())
        setImagePath(path);
}
