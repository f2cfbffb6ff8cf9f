#pragma once

#include "gui/arteditor/picturedialog.h"

// "Track Label": the picture beside a track's name in the track list. Shows the track's
// current label picture (its "image" option names a song image) until a file is chosen.
//
// Threads: GUI thread only.
class TrackLabelDialog : public PictureDialog
{
    Q_OBJECT

public:
    explicit TrackLabelDialog(QWidget *parent = nullptr);

    // The song must not be null and must have the track.
    void setTrack(const Song *song, const QString &track);
};
