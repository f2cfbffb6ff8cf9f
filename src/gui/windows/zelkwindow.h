#pragma once

#include "base/types.h"
#include "gui/desktop/windowmemory.h"
#include "gui/dialogs/windowdialogs.h"
#include "gui/geometry/timescale.h"
#include "gui/views/songview.h"
#include "gui/widgets/buttonpictures.h"
#include "gui/windows/songfileactions.h"
#include "gui/windows/windowcommands.h"

#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include <memory>

class BandPhotoFrame;
namespace widgets {
class Display;
}
class Grid;
class HelpBrowser;
class KeyRouter;
class LetterButton;
class MediaControlsBridge;
class MeterFrame;
class MixHistory;
class MprisService;
class PracticeController;
class SectionActions;
class SongFromStems;
class Slider;
class TempoPitchPanel;
class TrackList;
class TransportButton;
class TransportController;
class WindowDesktopLinks;
class ZelkDoc;

// What the command line decides about the window.
struct WindowSettings
{
    // SaveFlag bits passed to every save.
    int saveFlags = 0;
    // "-savebutton": the save button shows whatever the song says about it.
    bool saveButton = false;
};

// The player's main window. It lays out the song view (banner, track list, grid), the file
// buttons and the transport, and connects them to the classes that do the work, each of which
// registers its commands in the window's one command table: the transport controller (play,
// pause, winding, seeking), the section actions (selection and arrangement edits), the song
// file actions (load, save, export, the mix choice), the practice controls (loop, mute and
// solo, A/B, tempo and pitch), the desktop links (recent files, library) and the media
// controls. The key router runs the table from the keyboard. It owns no song data; dialogs
// and boxes go through WindowDialogs.
//
// Threads: GUI thread only; the document's signals arrive there.
class ZelkWindow : public QMainWindow, public SongFileWindow
{
    Q_OBJECT
public:
    // doc must not be null and must outlive the window. Opens the audio output.
    explicit ZelkWindow(ZelkDoc *doc, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    // Takes ownership of dialogs (tests script the answers; the audio box comes at once).
    ZelkWindow(ZelkDoc *doc, WindowDialogs *dialogs, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~ZelkWindow() override;

    void setSettings(const WindowSettings &settings);

    // Loads file as the file actions do (after asking about a modified mix; a load while the
    // document is busy waits).
    void load(QString file, bool showErrors) override;

    // The desktop's media controls (borrowed, outliving the window) act on the window, and
    // follow its song and playback.
    void attachMediaControls(MprisService *controls);

    // The message of the last load that failed; empty after one that succeeded.
    QString lastLoadError() const;
    MixHistory *history() const { return _history.get(); }
    TransportController *transport() const { return _transport; }
    SongView *view() const { return _view; }
    Grid *grid() const { return _view->grid(); }
    TrackList *trackList() const { return _view->trackList(); }
    BandPhotoFrame *banner() const { return _view->banner(); }
    TransportButton *exportButton() const { return _exportButton; }
    WindowDialogs *dialogs() const { return _dialogs.get(); }
    SongFileActions *fileActions() const { return _files; }
    SectionActions *sectionActions() const { return _sections; }
    const WindowCommands &commands() const { return _commands; }
    // Where a save or export dialog starts (see SongFileActions).
    QString startFolder(windowmemory::Dialog dialog = windowmemory::SAVE) const;

public slots:
    void slotLoad();

private slots:
    void slotSave();
    void slotHelp();
    void slotWWW();
    void slotBannerWWW();
    void slotSongChanged();

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    friend class ZelkWindowTest;

    void layoutWindow();
    // The Tab order through the window's controls.
    void setKeyboardOrder();
    void connectViews();
    void connectTransport();
    // The window's own commands: play or pause, help, quit.
    void registerCommands();
    void showPosition(U32 position);
    void showPlaying(bool playing);
    bool hasSong() const;
    // A song option's page; false (logged) when it is refused, and then also said in a notice
    // over near unless near is null.
    bool openPage(const QString &value, QWidget *near);

    ZelkDoc *_doc;
    std::unique_ptr<WindowDialogs> _dialogs;
    std::unique_ptr<MixHistory> _history;
    WindowCommands _commands;
    WindowSettings _settings;
    ButtonPictures _pictures;
    SongView *_view = nullptr;
    TransportController *_transport = nullptr;
    SongFileActions *_files = nullptr;
    SectionActions *_sections = nullptr;
    PracticeController *_practice = nullptr;
    SongFromStems *_stems = nullptr;
    MediaControlsBridge *_mediaControls = nullptr;
    KeyRouter *_keys = nullptr;
    // The recent files, the library and what the window remembers; a child of the window.
    WindowDesktopLinks *_links = nullptr;
    HelpBrowser *_helpBrowser = nullptr;
    // Which of two compared mixes plays ("A", "B"); a click flips. Shown while comparing.
    LetterButton *_sideButton = nullptr;
    Slider *_slider = nullptr;
    widgets::Display *_display = nullptr;
    TempoPitchPanel *_tempoPitchPanel = nullptr;
    MeterFrame *_meterFrame = nullptr;
    TransportButton *_playButton = nullptr;
    TransportButton *_startButton = nullptr;
    TransportButton *_rewindButton = nullptr;
    TransportButton *_fastForwardButton = nullptr;
    TransportButton *_endButton = nullptr;
    QPixmap *_playImage = nullptr;
    QPixmap *_pauseImage = nullptr;
    TransportButton *_loadButton = nullptr;
    TransportButton *_mixButton = nullptr;
    TransportButton *_saveButton = nullptr;
    TransportButton *_helpButton = nullptr;
    TransportButton *_exportButton = nullptr;
    TransportButton *_wwwButton = nullptr;
    TransportButton *_phoneButton = nullptr;
    TransportButton *_resetButton = nullptr;
    // The slider's values for the current song's frames.
    SliderScale _sliderScale;
};
