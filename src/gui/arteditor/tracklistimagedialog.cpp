/*
 * Fills the picture dialog with the song's track list background; choosing a file is left to the
 * base class.
 */
#include "gui/arteditor/tracklistimagedialog.h"

#include "base/zelkassert.h"
#include "model/song.h"

TracklistImageDialog::TracklistImageDialog(QWidget *parent)
    : PictureDialog(tr("Track List Background"), QSize(250, 400), parent)
{}

void TracklistImageDialog::setSong(const Song *song)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    showPicture(songPicture(s, "TrackListBackgroundImage"));
}
