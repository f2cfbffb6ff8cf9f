#pragma once

#include <QObject>
#include <QString>

#include <memory>

class ArtDialogs;
class Image;
class Song;
class ZelkDoc;
class ZelkWindow;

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
    // Connects itself to window's views and export button; window owns the editor and
    // artDialogs goes to it.
    ArtEditor(ZelkDoc *doc, ZelkWindow *window, ArtDialogs *artDialogs);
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
    ZelkWindow *_window;
    std::unique_ptr<ArtDialogs> _artDialogs;
    bool _modified = false;
};
