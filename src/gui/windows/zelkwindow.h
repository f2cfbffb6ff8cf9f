#pragma once

#include "base/types.h"
#include "gui/desktop/windowmemory.h"
#include "gui/geometry/timescale.h"
#include "gui/windows/windowcommands.h"

#include <QEvent>
#include <QMainWindow>
#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <QTimer>

#include <list>
#include <memory>
#include <vector>

class BandPhotoFrame;
namespace widgets {
class Display;
}
class EnvelopeCache;
class Grid;
class GridController;
class GridLocatorDisplay;
class GridTrackHeading;
class HelpBrowser;
class LetterButton;
class LinedFrame;
class TempoPitchPanel;
class MeterFrame;
class MixHistory;
class MprisService;
class QAction;
class QGridLayout;
class QMenu;
class QPoint;
class QUrl;
class QScrollBar;
class QSizeGrip;
class Slider;
class TrackList;
class TransportButton;
class TransportController;
class WindowDesktopLinks;
class ZelkDoc;

// A scroll area that reports each scroll of its contents as contentsMoving(dx, dy), after
// the contents have moved.
class ZelkScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ZelkScrollArea(QWidget *parent = nullptr);

signals:
    void contentsMoving(int dx, int dy);

protected:
    void scrollContentsBy(int dx, int dy) override;
};

// Asks the player to load a file once the event that delivered the name (a drop) is over.
// The application object hands it to its window's load().
class OpenFileEvent : public QEvent
{
public:
    static constexpr QEvent::Type TYPE = QEvent::Type(QEvent::User + 100);

    OpenFileEvent(const QString &file, bool showErrors) : QEvent(TYPE), _file(file), _showErrors(showErrors)
    {}

    const QString &file() const { return _file; }
    bool showErrors() const { return _showErrors; }

private:
    QString _file;
    bool _showErrors;
};

// The boxes and file dialogs through which the window asks the user, so that tests can
// answer them. The default asks with the toolkit's message boxes and file dialogs.
class WindowDialogs
{
public:
    enum SaveAnswer { Save, Discard, Cancel };

    virtual ~WindowDialogs() = default;
    virtual void warning(const QString &title, const QString &text);
    virtual void information(const QString &title, const QString &text);
    // "Save changes to current mix?"; without canSave only Discard and Cancel are offered.
    virtual SaveAnswer askSaveChanges(bool canSave);
    // Empty when the user cancelled.
    virtual QString openFileName(const QString &filter);
    // suffix (without the dot) is added to a name without it before the dialog checks for
    // an existing file, so that the check sees the name that is written; with several
    // filters (";;" between them) the suffix follows the filter chosen, which goes to
    // selectedFilter (where not null). The dialog starts in folder (the working directory
    // when it is empty).
    virtual QString saveFileName(const QString &filter, const QString &suffix, const QString &folder,
                                 QString *selectedFilter = nullptr);
    // Shows menu at at (global) and waits for a choice; null when none was made.
    virtual QAction *chooseFromMenu(QMenu *menu, const QPoint &at);
    // Hands url to the desktop's default handler; a failure is not reported.
    virtual void openUrl(const QUrl &url);
    // An existing folder; empty when the user cancelled. Starts in folder, as saveFileName.
    virtual QString directoryName(const QString &caption, const QString &folder);
    // A yes/no question; true for yes.
    virtual bool confirm(const QString &title, const QString &text);
    // Why something the user asked for did not happen, in a few words: a tool tip over near
    // (the button or bar the user acted on), which goes by itself.
    virtual void notice(const QString &text, QWidget *near);
};

// What the command line decides about the window.
struct WindowSettings
{
    // SaveFlag bits passed to every save.
    int saveFlags = 0;
    // "-savebutton": the save button shows whatever the song says about it.
    bool saveButton = false;
    bool artMode = false;
};

// The player's main window: the song's grid and track list, the banner, the transport and
// the file buttons. Every action becomes a call on the document (mix edits through the undo
// history); the document's signals keep the position, the grid and the buttons current.
// It owns no song data. Dialogs and boxes go through WindowDialogs.
//
// While the document is busy (a load, save or export processing events) the window ignores
// the keys and clicks meant for it.
//
// Threads: GUI thread only; the document's signals arrive there.
class ZelkWindow : public QMainWindow
{
    Q_OBJECT
public:
    // A press this soon after the release of the same key (in the events' milliseconds) is
    // the key repeating.
    static constexpr unsigned long REPEAT_GAP_MS = 15;

    // doc must not be null and must outlive the window. Opens the audio output.
    explicit ZelkWindow(ZelkDoc *doc, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    // Takes ownership of dialogs (tests script the answers; the audio box comes at once).
    ZelkWindow(ZelkDoc *doc, WindowDialogs *dialogs, QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~ZelkWindow() override;

    void setSettings(const WindowSettings &settings);

    // Loads file, after asking about a modified mix (Cancel: nothing happens); failures are
    // shown in a box when showErrors is set, otherwise logged. While the document is busy the
    // load waits until it is no longer.
    virtual void load(QString file, bool showErrors);

    // The desktop's media controls (borrowed, outliving the window) act on the window, and
    // follow its song and playback.
    void attachMediaControls(MprisService *controls);

    // The message of the last load that failed; empty after one that succeeded.
    QString lastLoadError() const { return _lastLoadError; }
    MixHistory *history() const { return _history.get(); }
    // Playback; null in a window that plays nothing.
    TransportController *transport() const { return _transport; }
    Grid *grid() const { return _grid; }
    TrackList *trackList() const { return _trackList; }
    BandPhotoFrame *banner() const { return _banner; }
    TransportButton *exportButton() const { return _exportButton; }
    WindowDialogs *dialogs() const { return _dialogs.get(); }
    // Where a save or export dialog starts: the folder that dialog was last left in (in this
    // run or an earlier one), else the folder of the last file saved or exported, else the
    // song's folder; empty when there is none.
    QString startFolder(windowmemory::Dialog dialog = windowmemory::SAVE) const;
    // file was saved or exported through dialog: its folder is where the next one starts.
    void rememberFolder(const QString &file, windowmemory::Dialog dialog = windowmemory::SAVE);

public slots:
    void slotLoad();

private slots:
    void slotReset();
    void slotPhone();
    void slotSave();
    void slotHelp();
    void slotExportAudio();
    void slotMix();
    void slotWWW();
    void slotBannerWWW();
    void slotLocatorSelection(U32 section);
    void slotLocatorDrag(U32 selection, U32 section);
    void slotShowSectionMenu(U32 section);
    void slotPartSelection(QString track, U32 section, QString part);
    void slotTrackListSelection(QString track);
    void slotSongChanged();
    void slotGridLevels(GridController *gc);
    // A point of a volume line is being dragged: playback follows it at once.
    void slotGridLevelsDragged(GridController *gc);
    void slotVolumeChanged(float volume);
    void slotGridMoving(int dx, int dy);
    void slotTracklistMoving(int dx, int dy);

protected:
    // A window that plays nothing (the art editor's): no transport and no audio output; what
    // a click on the grid, the track list, the banner or the export button does is left to
    // the subclass to connect.
    struct PlaysNothing
    {};
    ZelkWindow(ZelkDoc *doc, WindowDialogs *dialogs, PlaysNothing, QWidget *parent, Qt::WindowFlags flags);

    ZelkDoc *doc() const { return _doc; }
    // Whether leaving the song (closing, loading another) would lose changes: the active mix's
    // modified flag here.
    virtual bool hasUnsavedChanges() const;
    // The song was saved or another one loaded: nothing is left to lose.
    virtual void changesSettled() {}
    // The settings this window works with, given the command line's.
    virtual WindowSettings effectiveSettings(const WindowSettings &settings) const { return settings; }

    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    // Keys and clicks for this window while the document is busy.
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class ScrollBarMonitor;
    friend class ZelkWindowTest;

    // A compiled-in picture kept for the buttons' lifetime (they borrow it).
    QPixmap *picture(const QString &path);
    TransportButton *makeButton(const QString &folder, const QString &name, const QString &ext, bool hover,
                                const QString &tip);
    void layoutWindow();
    // The Tab order through the window's controls.
    void setKeyboardOrder();
    void connectSignals();
    void placeSizeGrip();
    // Grid, display and slider.
    void showPosition(U32 position);
    void stopPlayback();
    // The player's own connections: transport, mix edits from the views, pages, export.
    void connectPlayer();
    void showPlaying(bool playing);
    // A song with an active mix.
    bool hasSong() const;
    U32 songLength() const;
    // Runs a load that came while the document was busy, once it is no longer.
    void slotBusyChanged(bool busy);
    // Before the active mix is left for another mix of the song: asks about a modified mix.
    // False when the user cancelled or the save failed; Discard reverts the mix.
    bool settleModifiedMix();
    // Before the song is left (close, load, drop): asks when hasUnsavedChanges(). False when
    // the user cancelled or the save failed.
    bool settleUnsavedChanges();
    // The Save/Discard/Cancel question; false when the user cancelled or the save failed.
    bool askAndSettle(bool revertOnDiscard);
    // Saves the active mix to file (suffix added unless present); false with a box on failure.
    bool saveTo(QString file, const QString &suffix);
    void rebuildMixMenu();
    // A song option's page; false (logged) when it is refused, and then also said in a notice
    // over near unless near is null.
    bool openPage(const QString &value, QWidget *near);
    // Arrangement indexes of the active mix.
    std::vector<U32> selectedSections() const;
    U32 sectionCount() const;
    // Moves to the first selected section unless playing.
    void locate();
    void selectOnly(U32 section);
    // A click on section i in the locator with the given modifiers.
    void selectWith(U32 i, Qt::KeyboardModifiers modifiers);
    void deleteAndReselect(bool cut);
    // Inserts a copy of the last selected section after it and selects the copy.
    void insertCopyOfSelected();
    // Whether the widget that has the key (watched) claims it for itself through its
    // ShortcutOverride, before the window's keyboard table sees it: the volume editor's Delete.
    static bool widgetOwnsKey(QObject *watched, const QKeyEvent *e);
    // A press that repeats a held key, flagged as such or not.
    bool isKeyRepeat(const QKeyEvent *e) const;
    // Tells the media controls what plays.
    void announcePlayback();
    void announceSong();
    // Next or previous section from the media controls: the one after (before) the last selected.
    void stepSection(int direction);
    // Every command with keys, once: the key handling, the section menu and the help read it.
    void declareCommands();
    // "Export tracks…": one file per track of the mix into a folder the user chooses.
    void exportTracks();
    // The practice controls (loop, mute and solo, A/B), kept apart in zelkwindowpractice.cpp:
    // their commands, connections, and the document's listening state shown in the views.
    void declarePracticeCommands();
    void connectPractice();
    void toggleLoop();
    void chooseCompareMix();
    void showListening();
    // The keys' own steps: the section before or after the last selected one; the selected
    // run around it grown or shrunk on the left or the right.
    void stepSelection(int direction);
    void growSelection(bool left);
    // Runs the command of the key; false for keys it does not handle.
    bool handleKey(QKeyEvent *e);

    ZelkDoc *_doc;
    TransportController *_transport = nullptr;
    // Which of two compared mixes plays ("A", "B"); a click flips. Shown while comparing.
    LetterButton *_sideButton = nullptr;
    Slider *_slider = nullptr;
    widgets::Display *_display = nullptr;
    TempoPitchPanel *_tempoPitchPanel = nullptr;
    LinedFrame *_bannerFrame = nullptr;
    BandPhotoFrame *_banner = nullptr;
    QPixmap _background;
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
    QMenu *_mixMenu = nullptr;
    QMenu *_sectionMenu = nullptr;
    QMenu *_insertMenu = nullptr;
    QAction *_deleteAction = nullptr;
    QAction *_cutAction = nullptr;
    QAction *_copyAction = nullptr;
    QAction *_pasteAction = nullptr;
    QAction *_undoAction = nullptr;
    QAction *_redoAction = nullptr;
    MeterFrame *_meterFrame = nullptr;
    GridTrackHeading *_trackHeading = nullptr;
    GridLocatorDisplay *_locatorDisplay = nullptr;
    HelpBrowser *_helpBrowser = nullptr;
    QSizeGrip *_sizeGrip = nullptr;
    Grid *_grid = nullptr;
    LinedFrame *_gridFrame = nullptr;
    QGridLayout *_gridFrameLayout = nullptr;
    QScrollBar *_gridScrollBar = nullptr;
    ZelkScrollArea *_gridScrollArea = nullptr;
    LinedFrame *_trackListFrame = nullptr;
    TrackList *_trackList = nullptr;
    ZelkScrollArea *_trackListScrollArea = nullptr;
    // The slider's values for the current song's frames.
    SliderScale _sliderScale;
    // The last key released in the window and when (the event's timestamp).
    int _lastReleasedKey = 0;
    unsigned long _lastReleaseTime = 0;
    WindowCommands _commands;
    bool _copyingGridScroll = false;
    bool _copyingTrackListScroll = false;

    std::unique_ptr<WindowDialogs> _dialogs;
    std::unique_ptr<MixHistory> _history;
    std::unique_ptr<EnvelopeCache> _envelopes;
    WindowSettings _settings;
    MprisService *_mediaControls = nullptr;
    // The recent files, the library and what the window remembers; a child of the window.
    WindowDesktopLinks *_links = nullptr;
    QString _lastLoadError;
    // The folder of the last file saved or exported; empty until then.
    QString _lastFolder;
    QString _pendingLoad;
    bool _pendingShowErrors = false;
    // Stable addresses: the buttons hold pointers to these.
    std::list<QPixmap> _pictures;
};
