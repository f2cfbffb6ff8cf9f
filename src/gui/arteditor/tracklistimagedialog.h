#pragma once

#include "gui/arteditor/picturedialog.h"

// "Track List Background": the picture behind the track list.
//
// Threads: GUI thread only.
class TracklistImageDialog : public PictureDialog
{
    Q_OBJECT

public:
    explicit TracklistImageDialog(QWidget *parent = nullptr);

    // Shows the song's "TrackListBackgroundImage". The song must not be null.
    void setSong(const Song *song);
};
