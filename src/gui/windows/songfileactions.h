#pragma once

#include "gui/desktop/windowmemory.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class MixHistory;
class QDragEnterEvent;
class QDropEvent;
class QWidget;
class WindowCommands;
class WindowDialogs;
class ZelkDoc;

// Asks the player to load a file once the event that delivered the name (a drop) is over.
// The application object hands it to its window's file actions.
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

// A window that loads song files when asked: the application hands it the files dropped on
// it or named by a second launch.
class SongFileWindow
{
public:
    virtual ~SongFileWindow() = default;
    // Loads file (after asking about unsaved changes); failures are shown in a box when
    // showErrors is set, otherwise logged.
    virtual void load(QString file, bool showErrors) = 0;
};

// The song as a file: loading (a load that comes while the document is busy waits for it),
// saving, the question about changes before a song or a mix is left (Save, Discard, Cancel),
// the mix button's choice of mix, the export of the mix as heard or plain and of each track,
// and the folders the save and export dialogs start in. It registers Open, Save and Export
// tracks in the command table.
//
// Threads: GUI thread only.
class SongFileActions : public QObject
{
    Q_OBJECT
public:
    // What the window adds; each may be null.
    struct Hooks
    {
        // Before a song is left, saved or exported: playback pauses.
        std::function<void()> stopPlayback;
        // Whether the window offers saving now (its save button shows).
        std::function<bool()> canSave;
        // Changes the window keeps beyond the active mix's (the art editor's).
        std::function<bool()> hasOtherChanges;
        // The song was saved or another one loaded: nothing is left to lose.
        std::function<void()> changesSettled;
        // A song file was opened.
        std::function<void(const QString &file)> opened;
    };

    // Every pointer must outlive this object; window is where the dialogs belong and owns it.
    SongFileActions(ZelkDoc *doc, MixHistory *history, WindowDialogs *dialogs, WindowCommands *commands,
                    QWidget *window, Hooks hooks);
    ~SongFileActions() override;

    // SaveFlag bits passed to every save.
    void setSaveFlags(int flags) { _saveFlags = flags; }
    int saveFlags() const { return _saveFlags; }

    // Loads file, after asking about a modified mix (Cancel: nothing happens); failures are
    // shown in a box when showErrors is set, otherwise logged. While the document is busy the
    // load waits until it is no longer.
    void load(const QString &file, bool showErrors);
    // The Open dialog, then load().
    void openDialog();
    // The save dialog, then a save of the mix (or of the whole song, as the flags say).
    void save();
    // The mix as the song has it.
    void reset();
    // The export dialog; with tracks muted or soloed or another tempo or pitch the user
    // chooses between the mix as heard and the plain mix.
    void exportAudio();
    // One file per track of the mix into a folder the user chooses.
    void exportTracks();
    // The mix button's menu under button; a modified mix is asked about before another is
    // chosen. False when the choice was cancelled at the question.
    bool chooseMix(QWidget *button);
    // Before the song is left (close, load, drop): asks when there are unsaved changes. False
    // when the user cancelled or the save failed.
    bool settleUnsavedChanges();
    bool hasUnsavedChanges() const;

    // The message of the last load that failed; empty after one that succeeded.
    QString lastLoadError() const { return _lastLoadError; }
    // Where a save or export dialog starts: the folder that dialog was last left in (in this
    // run or an earlier one), else the folder of the last file saved or exported, else the
    // song's folder; empty when there is none.
    QString startFolder(windowmemory::Dialog dialog = windowmemory::SAVE) const;
    // file was saved or exported through dialog: its folder is where the next one starts.
    void rememberFolder(const QString &file, windowmemory::Dialog dialog = windowmemory::SAVE);

    // The file types the export offers, as the dialog's filters with their format names.
    struct ExportType
    {
        const char *filter;
        const char *format;
    };
    static const std::vector<ExportType> &exportTypes();

    // A drag that carries a local file is accepted; its drop posts an OpenFileEvent for the
    // first local file (a browser's drag may put web addresses before it).
    static void acceptFileDrag(QDragEnterEvent *e);
    static void postDroppedFile(QDropEvent *e);

private:
    bool hasSong() const;
    void registerCommands(WindowCommands *commands);
    void busyChanged(bool busy);
    void stopPlayback();
    // Before the active mix is left for another mix of the song: asks about a modified mix.
    bool settleModifiedMix();
    // The Save/Discard/Cancel question; false when the user cancelled or the save failed.
    bool askAndSettle(bool revertOnDiscard);
    bool canSave() const;
    // Saves the active mix to file (suffix added unless present); false with a box on failure.
    bool saveTo(QString file, const QString &suffix);
    void settled();

    ZelkDoc *_doc;
    MixHistory *_history;
    WindowDialogs *_dialogs;
    QWidget *_window;
    Hooks _hooks;
    int _saveFlags = 0;
    QString _lastLoadError;
    // The folder of the last file saved or exported; empty until then.
    QString _lastFolder;
    QString _pendingLoad;
    bool _pendingShowErrors = false;
};
