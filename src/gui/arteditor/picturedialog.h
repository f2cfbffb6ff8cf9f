#pragma once

#include "gui/arteditor/artdialog.h"

class QLabel;

// Base of the dialogs that choose one picture: a label with the current picture, or the
// dialog's title as a placeholder, and a "Load PNG image" button above "Okay" and "Cancel".
//
// Threads: GUI thread only.
class PictureDialog : public ArtDialog
{
    Q_OBJECT

public:
    // The chosen picture file; empty until one was chosen.
    QString imagePath() const { return _imagePath; }
    // Takes path when it holds a picture, and shows it; otherwise warns and keeps the
    // previous choice. What load() does with the file dialog's answer.
    bool setImagePath(const QString &path);

public slots:
    void load();

protected:
    // The title names the dialog and is the placeholder; minimum is the label's size.
    PictureDialog(const QString &title, const QSize &minimum, QWidget *parent);

    // Shows picture, or the placeholder when it is null.
    void showPicture(const QImage &picture);
    // Adds widget between the picture and the button.
    void addControl(QWidget *widget);

private:
    QLabel *_picture;
    QString _imagePath;
};
