#pragma once

#include "gui/arteditor/artdialog.h"

class QLabel;

// "Track Label": the picture beside a track's name in the track list. Shows the track's
// current label picture (its "image" option names a song image) until a file is chosen.
//
// Threads: GUI thread only.
class TrackLabelDialog : public ArtDialog
{
    Q_OBJECT

public:
    explicit TrackLabelDialog(QWidget *parent = nullptr);

    // The song must not be null and must have the track.
    void setTrack(const Song *song, const QString &track);

    // The chosen picture file; empty until one was chosen.
    QString imagePath() const { return _imagePath; }
    // Takes path when it holds a picture, and shows it; otherwise warns and keeps the
    // previous choice. What load() does with the file dialog's answer.
    bool setImagePath(const QString &path);

public slots:
    void load();

private:
    QLabel *_picture;
    QString _imagePath;
};
