#pragma once

#include "gui/arteditor/artdialog.h"

class QLabel;

// "Track List Background": the picture behind the track list.
//
// Threads: GUI thread only.
class TracklistImageDialog : public ArtDialog
{
    Q_OBJECT

public:
    explicit TracklistImageDialog(QWidget *parent = nullptr);

    // Shows the song's "TrackListBackgroundImage". The song must not be null.
    void setSong(const Song *song);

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
