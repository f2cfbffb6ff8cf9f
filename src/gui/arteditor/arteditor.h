#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ArtDialogs;
class Image;
class QPushButton;
class QWidget;
class Song;
class SongFileActions;
class SongView;
class WindowDialogs;
class ZelkDoc;

// What the people who prepare a song's look do in a window of their own: a click on the grid,
// the track list, the banner, a block or a track heading opens an editing dialog, and the
// export button writes the song's images and options to a folder. Each accepted edit is made
// on a copy of the current song, which is handed to the document to install as if it had
// been loaded; a failed install is shown and the previous song stays.
//
// The song carries a modified state of its own here: every accepted dialog sets it; the
// window clears it when the song is saved or another one loaded.
//
// Threads: GUI thread only.
class ArtEditor : public QObject
{
    Q_OBJECT
public:
    // Connects itself to view's banner, track list and grid and to exportButton; the boxes go
    // through dialogs, the export's folders through files. window (the parent of the dialogs)
    // owns the editor; artDialogs goes to it.
    ArtEditor(ZelkDoc *doc, SongView *view, QPushButton *exportButton, WindowDialogs *dialogs,
              SongFileActions *files, QWidget *window, ArtDialogs *artDialogs);
    ~ArtEditor() override;

    // An accepted dialog changed the song since it was loaded or saved.
    bool isModified() const { return _modified; }
    void clearModified() { _modified = false; }

    // A block: its track's colours.
    void partClicked(const QString &track);
    // A track heading: its label picture.
    void trackClicked(const QString &track);
    void trackListClicked();
    void gridClicked();
    void bannerClicked();
    // Writes the art to a folder the user chooses.
    void exportArt();

private:
    // The current song, or null while there is none or the document is busy.
    const Song *editableSong() const;
    // An image made from the file at path, or null (with a box) when it cannot be read or
    // is no picture. An empty path gives null without a box.
    Image *imageFrom(const QString &name, const QString &path);
    // Hands the edited copy to the document; the song is modified from now on.
    void install(Song *copy);

    ZelkDoc *_doc;
    WindowDialogs *_dialogs;
    SongFileActions *_files;
    QWidget *_window;
    std::unique_ptr<ArtDialogs> _artDialogs;
    bool _modified = false;
};
