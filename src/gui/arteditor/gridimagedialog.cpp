#include "gui/arteditor/gridimagedialog.h"

#include "base/zelkassert.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

const char *const PLACEHOLDER = "Grid Background";

} // namespace

GridImageDialog::GridImageDialog(QWidget *parent)
    : ArtDialog(parent), _picture(pictureLabel(QSize(400, 250))), _dark(new QCheckBox("Is the background dark?"))
{
    setWindowTitle("Grid Background");
    _picture->setText(PLACEHOLDER);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_picture, 1);
    layout->addWidget(_dark);
    auto *load = new QPushButton("Load PNG image");
    layout->addWidget(load, 0, Qt::AlignLeft);
    addButtons(layout);
    connect(load, &QPushButton::clicked, this, &GridImageDialog::load);
}

void GridImageDialog::setSong(const Song *song)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    showPicture(_picture, songPicture(s, "BackgroundImage"), PLACEHOLDER);
    _dark->setChecked(s->options()->get("DarkBackground") == "true");
}

bool GridImageDialog::setImagePath(const QString &path)
{
    const QImage picture = readPicture(path);
    if (picture.isNull())
        return false;
    _imagePath = path;
    showPicture(_picture, picture, PLACEHOLDER);
    return true;
}

bool GridImageDialog::isDark() const
{
    return _dark->isChecked();
}

void GridImageDialog::load()
{
    const QString path = askForPicture();
    if (!path.isEmpty())
        setImagePath(path);
}
