#pragma once

#include "gui/windows/zelkwindow.h"

class ArtDialogs;
class ArtEditor;

// The window for the people who prepare a song's look: the player's layout, song, mix and file
// handling without playback, with an ArtEditor deciding what clicks and the export button do.
// Saving writes the whole song. Closing, loading and dropping ask about the editor's changes as
// about a modified mix.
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
    bool isSongModified() const;
    ArtEditor *editor() const { return _editor; }

private:
    bool hasUnsavedChanges() const override;
    void changesSettled() override;
    // Whole songs, chained, with the save and export buttons whatever the song says.
    WindowSettings effectiveSettings(const WindowSettings &settings) const override;

    ArtEditor *_editor;
};
