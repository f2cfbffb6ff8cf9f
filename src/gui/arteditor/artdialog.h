#pragma once

#include <QDialog>
#include <QImage>
#include <QSize>
#include <QString>

class QBoxLayout;
class QLabel;
class Song;

// Base of the art editor's dialogs: each is modal, made for one click, filled from the current
// song and read by the window after exec() returns accepted. Picture files are read here, so
// that every dialog refuses a file that is unreadable or not a picture in the same words, and
// the window can make its image from a file the dialog has already shown.
//
// Threads: GUI thread only. The dialogs keep no pointer to the song they were filled from.
class ArtDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ArtDialog(QWidget *parent = nullptr);

protected:
    // Tells the user why a chosen file was not taken. A message box; tests override it to
    // record the text instead of blocking.
    virtual void showWarning(const QString &text);

    // The decoded picture in the file at path; a null image after showWarning with
    // "Unable to load image: FILE - REASON".
    QImage readPicture(const QString &path);
    // The file dialog for a picture ("*.png"); empty when cancelled.
    QString askForPicture();

    // "Okay" (accepts, the default button) and "Cancel" (rejects) in a row at the end of layout.
    void addButtons(QBoxLayout *layout);
    // A label for a picture or its placeholder text, at least minimum in size.
    static QLabel *pictureLabel(const QSize &minimum);
    // Shows picture, or placeholder when it is null. Pictures larger than a screen's share are
    // shown scaled down, so that a huge file cannot make the dialog larger than the desktop.
    static void showPicture(QLabel *label, const QImage &picture, const QString &placeholder);
    // The picture of the song image named by the song option key; null when the option, the
    // image or its picture is missing.
    static QImage songPicture(const Song *song, const QString &key);
};
