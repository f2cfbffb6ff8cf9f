#pragma once

#include "gui/dialogs/windowdialogs.h"
#include "gui/widgets/buttonpictures.h"
#include "gui/windows/songfileactions.h"
#include "gui/windows/windowcommands.h"
#include "gui/windows/zelkwindow.h"

#include <QMainWindow>

#include <memory>

class ArtDialogs;
class ArtEditor;
class KeyRouter;
class MixHistory;
class SectionActions;
class TransportButton;

// The window for the people who prepare a song's look: the song view (banner, track list,
// grid) with the file buttons, and an ArtEditor deciding what clicks on the views and the
// export button do. It plays nothing: there is no transport. The sections are selected and
// arranged as in the player, and songs and mixes are loaded and saved as there, but a save
// writes the whole song, and the save and export buttons show whatever the song says.
// Closing, loading and dropping ask about the editor's changes as about a modified mix.
//
// Threads: GUI thread only, like the player's window.
class ZelkArtWindow : public QMainWindow, public SongFileWindow
{
    Q_OBJECT
public:
    explicit ZelkArtWindow(ZelkDoc *doc, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    // Takes ownership of both (tests script the answers).
    ZelkArtWindow(ZelkDoc *doc, WindowDialogs *dialogs, ArtDialogs *artDialogs, QWidget *parent = nullptr,
                  Qt::WindowFlags flags = {});
    ~ZelkArtWindow() override;

    // Whole songs, chained, whatever else the command line asks.
    void setSettings(const WindowSettings &settings);
    void load(QString file, bool showErrors) override;
    QString lastLoadError() const;

    // An accepted dialog changed the song since it was loaded or saved.
    bool isSongModified() const;
    ArtEditor *editor() const { return _editor; }
    SongView *view() const { return _view; }
    Grid *grid() const { return _view->grid(); }
    TrackList *trackList() const { return _view->trackList(); }
    BandPhotoFrame *banner() const { return _view->banner(); }
    const WindowCommands &commands() const { return _commands; }

public slots:
    void slotLoad();

private slots:
    void slotSave();
    void slotSongChanged();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void layoutWindow();
    bool hasSong() const;

    ZelkDoc *_doc;
    std::unique_ptr<WindowDialogs> _dialogs;
    std::unique_ptr<MixHistory> _history;
    WindowCommands _commands;
    ButtonPictures _pictures;
    SongView *_view = nullptr;
    SongFileActions *_files = nullptr;
    SectionActions *_sections = nullptr;
    KeyRouter *_keys = nullptr;
    ArtEditor *_editor = nullptr;
    TransportButton *_loadButton = nullptr;
    TransportButton *_saveButton = nullptr;
    TransportButton *_resetButton = nullptr;
    TransportButton *_mixButton = nullptr;
    TransportButton *_exportButton = nullptr;
};
