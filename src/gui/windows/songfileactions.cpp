/*
 * Opens, saves and exports songs, and guards each step that would lose unsaved changes with a
 * question. Loading settles those changes first, then stops playback, loads, and tells the window
 * through its hooks; a request that arrives during a job waits until the document is no longer
 * busy. Both ways of saving end in saveTo, whose result tells the caller whether it may go on.
 * Failures arrive as ZelkError and end in a warning or the log. The folders used are remembered so
 * that the next file dialog can start there.
 */
#include "gui/windows/songfileactions.h"

#include "base/logger.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "gui/commands/mixhistory.h"
#include "gui/dialogs/windowdialogs.h"
#include "gui/widgets/waitcursor.h"
#include "gui/windows/mixmenu.h"
#include "gui/windows/windowcommands.h"
#include "model/mix.h"
#include "model/song.h"
#include "songfile/saveflags.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

Logger &windowLog()
{
    return Logger::getLogger("zelk.mainwindow");
}

// name with suffix (no dot) unless it already ends in it, in any case.
QString withSuffix(const QString &name, const QString &suffix)
{
    // With suffix "zlk", "Song" becomes "Song.zlk", "Song.ZLK" stays as it is, and "song.v2"
    // becomes "song.v2.zlk", since only the given suffix counts.
    if (name.endsWith("." + suffix, Qt::CaseInsensitive))
        return name;
    return name + "." + suffix;
}

} // namespace

SongFileActions::SongFileActions(ZelkDoc *doc, MixHistory *history, WindowDialogs *dialogs,
                                 WindowCommands *commands, QWidget *window, Hooks hooks)
    : QObject(window), _doc(doc), _history(history), _dialogs(dialogs), _window(window),
      _hooks(std::move(hooks))
{
    registerCommands(commands);
    connect(_doc, &ZelkDoc::busyChanged, this, &SongFileActions::busyChanged);
}

SongFileActions::~SongFileActions() = default;

// The first string is the filter shown in the file dialog, the second the format name given to
// ExportFormat::choose. exportAudio finds the chosen type by comparing filter texts, so they must
// stay distinct, even where two types share an extension.
const std::vector<SongFileActions::ExportType> &SongFileActions::exportTypes()
{
    // WAV of 16 bits first, as it always was.
    static const std::vector<ExportType> types = {
        {"WAV 16-bit (*.wav)", "wav"}, {"WAV 24-bit (*.wav)", "wav24"},
        {"FLAC (*.flac)", "flac"},     {"FLAC 24-bit (*.flac)", "flac24"},
        {"Ogg Vorbis (*.ogg)", "ogg"}, {"Opus (*.opus)", "opus"},
        {"MP3 (*.mp3)", "mp3"},
    };
    return types;
}

void SongFileActions::registerCommands(WindowCommands *commands)
{
    // Needs no song, since it is how the first one gets loaded.
    commands->add({.name = "Open",
                   .keys = {{Qt::Key_O, Qt::ControlModifier}},
                   .help = tr("Open a song or mix"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { openDialog(); }});
    // Follows the save button: a song that hides it is not saved from the keyboard.
    commands->add({.name = "Save",
                   .keys = {{Qt::Key_S, Qt::ControlModifier}},
                   .help = tr("Save the mix"),
                   .repeats = true,
                   .enabled = [this] { return canSave(); },
                   .run = [this] { save(); }});
    commands->add({.name = "Export tracks…",
                   .keys = {{Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier}},
                   .help = tr("Export each track of the mix to its own WAV file in a folder"),
                   .run = [this] { exportTracks(); }});
}

bool SongFileActions::hasSong() const
{
    return _doc->song() != nullptr && _doc->song()->activeMix() != nullptr;
}

bool SongFileActions::canSave() const
{
    // The hooks are optional: without this one, saving is allowed.
    return !_hooks.canSave || _hooks.canSave();
}

void SongFileActions::stopPlayback()
{
    if (_hooks.stopPlayback)
        _hooks.stopPlayback();
}

// Called after a successful load or save, the points at which nothing is left unsaved.
void SongFileActions::settled()
{
    if (_hooks.changesSettled)
        _hooks.changesSettled();
}

void SongFileActions::load(const QString &file, bool showErrors)
{
    if (_doc->isBusy()) {
        // A drop or a second launch while a job runs: loaded once the job is over.
        windowLog().info("Loading " + file + " once the current job has ended");
        // There is one slot, so a later request replaces one still waiting.
        _pendingLoad = file;
        _pendingShowErrors = showErrors;
        return;
    }
    // Asked before anything is touched: if the listener cancels, the present song stays loaded.
    if (!settleUnsavedChanges())
        return;
    stopPlayback();
    // Doubles as the success flag below: an empty text after the try block means the song was
    // loaded.
    _lastLoadError.clear();
    try {
        // Lives only inside the try block, so the wait cursor is gone before a warning opens.
        WaitCursor wait;
        _doc->loadSong(file, false);
    } catch (const ZelkError &e) {
        _lastLoadError = e.message();
    }
    if (_lastLoadError.isEmpty()) {
        if (_hooks.opened)
            _hooks.opened(file);
        settled();
        // An abort goes to the log even when errors are to be shown.
        _window->update();
    } else if (!showErrors || _lastLoadError == "Aborted") {
        windowLog().error("Load error: " + _lastLoadError);
    } else {
        _dialogs->warning(tr("Load Error"), _lastLoadError);
    }
}

void SongFileActions::busyChanged(bool busy)
{
    if (busy || _pendingLoad.isEmpty())
        return;
    const QString file = _pendingLoad;
    // Cleared before the load is queued, so the end of another job does not load the file again.
    // If a new job has started by the time the timer fires, load() simply puts the request back.
    _pendingLoad.clear();
    // After the job's own code has finished unwinding.
    QTimer::singleShot(0, this, [this, file, showErrors = _pendingShowErrors] { load(file, showErrors); });
}

void SongFileActions::openDialog()
{
    const QString file = _dialogs->openFileName("*.zlk");
    if (!file.isEmpty())
        load(file, true);
}

// Covers the window's own changes, reported by the hook, as well as the mix.
bool SongFileActions::hasUnsavedChanges() const
{
    return (_hooks.hasOtherChanges && _hooks.hasOtherChanges()) ||
           (hasSong() && _doc->song()->activeMix()->isModified());
}

// For switching mixes within a loaded song: other changes are not asked about, and discarding must
// really revert the mix because the song stays in memory. True means the caller may go on.
bool SongFileActions::settleModifiedMix()
{
    if (!hasSong() || !_doc->song()->activeMix()->isModified())
        return true;
    return askAndSettle(true);
}

// For replacing the whole song: a discarded mix needs no revert, as it goes away with the song.
bool SongFileActions::settleUnsavedChanges()
{
    return !hasUnsavedChanges() || askAndSettle(false);
}

bool SongFileActions::askAndSettle(bool revertOnDiscard)
{
    // Read once, so the question and the handling of its answer agree on whether saving is
    // possible.
    const bool saving = canSave();
    switch (_dialogs->askSaveChanges(saving)) {
    case WindowDialogs::Save:
        // Cancelling the file dialog gives an empty name, which saveTo refuses, so it counts as
        // Cancel here. A failed save also returns false, and the changes are not lost.
        return saving &&
               saveTo(_dialogs->saveFileName("*.zlk", "zlk", startFolder(windowmemory::SAVE)), "zlk");
    case WindowDialogs::Discard:
        if (revertOnDiscard)
            _history->revertMix();
        return true;
    case WindowDialogs::Cancel:
        break;
    }
    return false;
}

bool SongFileActions::saveTo(QString file, const QString &suffix)
{
    // An empty name means the file dialog was cancelled; that is no error, so no warning appears.
    if (file.isEmpty())
        return false;
    file = withSuffix(file, suffix);
    stopPlayback();
    QString error;
    try {
        WaitCursor wait;
        _history->saveSong(file, _saveFlags);
    } catch (const ZelkError &e) {
        error = e.message();
    }
    if (!error.isEmpty()) {
        _dialogs->warning(tr("Save error"), error);
        return false;
    }
    // Reached only after a successful save, so a folder that could not be written to is not
    // remembered.
    rememberFolder(file);
    settled();
    return true;
}

void SongFileActions::save()
{
    if (!hasSong())
        return;
    // The save flags decide the file type, and the dialog's filter and the suffix added to the
    // name follow it.
    const QString suffix = (_saveFlags & SAVE_XML) ? "xml" : "zlk";
    saveTo(_dialogs->saveFileName("*." + suffix, suffix, startFolder(windowmemory::SAVE)), suffix);
}

void SongFileActions::reset()
{
    if (hasSong())
        _history->revertMix();
}

// Tries the folder remembered for this kind of dialog, then the last one used by any of them here,
// then the song's own. An empty result names no folder.
QString SongFileActions::startFolder(windowmemory::Dialog dialog) const
{
    if (const QString remembered = windowmemory::folder(dialog); !remembered.isEmpty())
        return remembered;
    if (!_lastFolder.isEmpty())
        return _lastFolder;
    const QFileInfo song(_doc->songFileName());
    // A song carried inside the executable has no folder of its own on disk.
    if (_doc->songFileName().isEmpty() || !song.absoluteDir().exists())
        return QString();
    return song.absolutePath();
}

void SongFileActions::rememberFolder(const QString &file, windowmemory::Dialog dialog)
{
    _lastFolder = QFileInfo(file).absolutePath();
    windowmemory::setFolder(dialog, _lastFolder);
}

// The format is settled from the name and the chosen filter together, then the listener may be
// asked what to render, and only then does the export start.
void SongFileActions::exportAudio()
{
    if (!hasSong())
        return;
    // The type chosen decides between the two depths of one extension; a name's own extension
    // decides between the formats.
    const std::vector<ExportType> &types = exportTypes();
    QStringList filters;
    for (const ExportType &t : types)
        filters << t.filter;
    QString chosen;
    bool normalise = false;
    QString file = _dialogs->saveFileName(filters.join(";;"), "wav", startFolder(windowmemory::EXPORT),
                                          &chosen, tr("Normalise loudness to −14 LUFS"), &normalise);
    if (file.isEmpty())
        return;
    try {
        // First guess, from the file name alone; the loop below may replace it with the chosen
        // type.
        ExportFormat format = ExportFormat::choose(file, QString(), QString());
        const QString suffix = QFileInfo(file).suffix();
        // True when the name already ends in the extension of one of the offered types. A name
        // like "take.v2" does not count, so the chosen type decides.
        const bool named = std::any_of(types.begin(), types.end(), [&](const ExportType &t) {
            return suffix.compare(ExportFormat::choose(QString(), t.format, QString()).extension(),
                                  Qt::CaseInsensitive) == 0;
        });
        for (const ExportType &t : types) {
            const ExportFormat typed = ExportFormat::choose(QString(), t.format, QString());
            // "a.wav" with the 24-bit WAV filter becomes 24-bit, as both are the same kind.
            // "a.flac" with a WAV filter stays FLAC, because the name wins between kinds. "a" with
            // the Opus filter becomes Opus.
            if (chosen == t.filter && (!named || typed.kind == format.kind))
                format = typed;
        }
        file = withSuffix(file, format.extension());
        stopPlayback();
        // With tracks muted or soloed, or another tempo or key, the listener chooses what to
        // export.
        const bool listening = !_doc->mutedTracks().isEmpty() || !_doc->soloedTracks().isEmpty() ||
                               !_doc->tempoPitch().isPlain();
        // The question appears only if listening is true; otherwise the plain mix is exported
        // without asking.
        const bool asHeard =
            listening &&
            _dialogs->confirm(tr("Export"), tr("Export the mix as I hear it: without the tracks I do not "
                                               "hear, at the tempo and pitch I play it? (No: the plain "
                                               "mix)"));
        // An empty value means the loudness is left alone.
        const std::optional<double> lufs =
            normalise ? std::optional<double>(ZelkDoc::STREAMING_LUFS) : std::nullopt;
        if (asHeard)
            _doc->exportAudio(file, format, ZelkDoc::Rendering::AsHeard, _doc->tempoPitch(), lufs);
        else
            _doc->exportAudio(file, format, ZelkDoc::Rendering::PlainMix, {}, lufs);
        rememberFolder(file, windowmemory::EXPORT);
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Export error"), e.message());
    }
}

void SongFileActions::exportTracks()
{
    const QString folder =
        _dialogs->directoryName(tr("Export each track to a folder"), startFolder(windowmemory::EXPORT));
    if (folder.isEmpty())
        return;
    stopPlayback();
    try {
        _doc->exportTracks(folder, ExportFormat());
        // rememberFolder expects a file and keeps its parent. The added slash makes the folder
        // itself the parent: "/music/out/" gives "/music/out", where "/music/out" would give
        // "/music".
        rememberFolder(folder + "/", windowmemory::EXPORT);
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Export error"), e.message());
    }
}

// False only if unsaved changes were not settled; choosing nothing, or having no song, returns
// true.
bool SongFileActions::chooseMix(QWidget *button)
{
    if (!hasSong())
        return true;
    QMenu menu;
    addMixEntries(&menu, _doc->song(), _doc->song()->activeMix());
    QAction *chosen = _dialogs->chooseFromMenu(&menu, button->mapToGlobal(QPoint(0, 0)));
    if (!chosen)
        return true;
    // By name: saving below changes the sorted list the index points into.
    const U32 index = chosen->data().toUInt();
    ZelkMap<Mix> *mixes = _doc->song()->mixes();
    // Guards the lookup below in case the entry's number does not fit the list.
    if (index >= mixes->size())
        return true;
    const QString name = mixes->at(index)->name();
    const bool builtIn = mixes->at(index)->isBuiltIn();
    if (!settleModifiedMix())
        return false;
    _doc->selectMix(name, builtIn);
    return true;
}

// Accepts if at least one URL is a local file; a web link has an empty local path and is passed
// over.
void SongFileActions::acceptFileDrag(QDragEnterEvent *e)
{
    for (const QUrl &url : e->mimeData()->urls()) {
        if (!url.toLocalFile().isEmpty()) {
            e->acceptProposedAction();
            return;
        }
    }
}

void SongFileActions::postDroppedFile(QDropEvent *e)
{
    for (const QUrl &url : e->mimeData()->urls()) {
        const QString file = url.toLocalFile();
        if (!file.isEmpty()) {
            e->acceptProposedAction();
            // Posted rather than loaded here, so the drop handler returns before any question or
            // long load begins. The event queue owns and deletes the event. Only the first local
            // file is taken.
            QCoreApplication::postEvent(qApp, new OpenFileEvent(file, true));
            return;
        }
    }
    e->ignore();
}
