/*
 * Adds a check box for dark backgrounds to the picture dialog and sets both from the song.
 */
#include "gui/arteditor/gridimagedialog.h"

#include "base/zelkassert.h"
#include "model/song.h"

#include <QCheckBox>

GridImageDialog::GridImageDialog(QWidget *parent)
    : PictureDialog(tr("Grid Background"), QSize(400, 250), parent),
      _dark(new QCheckBox(tr("Is the background dark?")))
{
    addControl(_dark);
}

void GridImageDialog::setSong(const Song *song)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    showPicture(songPicture(s, "BackgroundImage"));
    // Only the exact text "true" ticks the box; "True" or "1" clears it.
    _dark->setChecked(s->options()->get("DarkBackground") == "true");
}

bool GridImageDialog::isDark() const
{
    return _dark->isChecked();
}
