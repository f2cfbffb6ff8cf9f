#pragma once

#include "gui/windows/zelkwindow.h"

#include <memory>

class ArtDialogs;
class Image;
class Song;

// The window for the people who prepare a song's look. It keeps the player's layout and its
// song, mix and file handling but plays nothing: a click on the grid, the track list, the
// banner, a block or a track heading opens an editing dialog, and the export button writes
// the song's images and options to a folder. Each accepted edit is made on a copy of the
// current song, which is handed to the document to install as if it had been loaded; a
// failed install is shown and the previous song stays. Saving writes the whole song.
//
// The song carries a modified state of its own here: every accepted dialog sets it and a
// save or a newly loaded song clears it. Closing, loading and dropping ask about it as about
// a modified mix.
//
// Threads: GUI thread only, like the player's window.
class ZelkArtWindow : public ZelkWindow
{
    Q_OBJECT
public:
    explicit ZelkArtWindow(ZelkDoc *doc, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    // Takes ownership of both (tests script the answers).
    ZelkArtWindow(ZelkDoc *doc, WindowDialogs *dialogs, ArtDialogs *artDialogs, QWidget *parent = nullptr,
                  Qt::WindowFlags flags = {});
    ~ZelkArtWindow() override;

    // An accepted dialog changed the song since it was loaded or saved.
    bool isSongModified() const { return _songModified; }

public slots:
    void slotGridClicked();
    void slotTracklistClicked();
    void slotBandPhotoFrameClicked();

private slots:
    // A block: its track's colours.
    void slotPartSelection(QString track, U32 section, QString part) override;
    // A track heading: its label picture.
    void slotTrackListSelection(QString track) override;
    // Writes the art, not audio.
    void slotExportAudio() override;

    // Playing, winding and pages: nothing here.
    void slotHelp() override {}
    void slotWWW() override {}
    void slotBannerWWW() override {}
    void slotBegin() override {}
    void slotRewindPressed() override {}
    void slotRewindReleased() override {}
    void slotFastForwardPressed() override {}
    void slotFastForwardReleased() override {}
    void slotEnd() override {}
    void slotScrollStart() override {}
    void slotScroll(int) override {}
    void slotScrollEnd(int) override {}
    void slotTimer() override {}
    void slotGridLevels(GridController *) override {}
    void slotGridLevelsDragged(GridController *) override {}
    void slotVolumeChanged(float) override {}
    void slotReachedEnd() override {}
    void slotPositionChanged(U32) override {}
    void slotPlaybackError(QString) override {}
    void slotTogglePlayback() override {}

private:
    friend class ZelkArtWindowTest;

    void connectArtSignals();
    // The current song, or null while there is none or the document is busy.
    const Song *editableSong() const;
    // An image made from the file at path, or null (with a box) when it cannot be read or
    // is no picture. An empty path gives null without a box.
    Image *imageFrom(const QString &name, const QString &path);
    // Hands the edited copy to the document; the song is modified from now on.
    void install(Song *copy);

    bool hasUnsavedChanges() const override;
    void changesSettled() override { _songModified = false; }

    std::unique_ptr<ArtDialogs> _artDialogs;
    bool _songModified = false;
};
