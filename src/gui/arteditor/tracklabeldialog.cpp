/*
 * Fills the picture dialog with a track's label, looked up among the song's images by the name in
 * the track's options.
 */
#include "gui/arteditor/tracklabeldialog.h"

#include "base/zelkassert.h"
#include "model/song.h"

TrackLabelDialog::TrackLabelDialog(QWidget *parent)
    : PictureDialog(tr("Track Label"), QSize(250, 100), parent)
{}

void TrackLabelDialog::setTrack(const Song *song, const QString &track)
{
    const Song *s = song;
    ZELK_ASSERT(s);
    const Track *t = s->tracks()->find(track);
    ZELK_ASSERT(t);
    // Stays null when the name is empty or no image has it, which brings up the placeholder.
    QImage picture;
    const QString name = t->options()->get("image");
    if (const Image *image = name.isEmpty() ? nullptr : s->images()->find(name))
        picture = image->toImage();
    showPicture(picture);
}
