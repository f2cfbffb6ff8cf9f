#pragma once

#include "gui/arteditor/artdialog.h"

class QCheckBox;
class QLabel;

// "Grid Background": the picture behind the grid and whether it is dark (dark backgrounds
// get darker off blocks and lighter outlines).
//
// Threads: GUI thread only.
class GridImageDialog : public ArtDialog
{
    Q_OBJECT

public:
    explicit GridImageDialog(QWidget *parent = nullptr);

    // Shows the song's "BackgroundImage" and ticks the box when "DarkBackground" is "true".
    // The song must not be null.
    void setSong(const Song *song);

    // The chosen picture file; empty until one was chosen.
    QString imagePath() const { return _imagePath; }
    // Takes path when it holds a picture, and shows it; otherwise warns and keeps the
    // previous choice. What load() does with the file dialog's answer.
    bool setImagePath(const QString &path);
    bool isDark() const;
    // Borrowed, for tests.
    QCheckBox *darkBox() const { return _dark; }

public slots:
    void load();

private:
    QLabel *_picture;
    QCheckBox *_dark;
    QString _imagePath;
};
