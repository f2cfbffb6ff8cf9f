/*
 * Ties the player window to the recent files, the library window and the remembered layout. The
 * Open menu and the library both load through the window's hooks, and opened() feeds the result
 * back into the recent files and a library that is showing. Rows are opened again when the
 * document's song changes and saved when the track list reports one opened or closed; a flag keeps
 * the first from setting off the second.
 */
#include "gui/windows/windowdesktoplinks.h"

#include "doc/zelkdoc.h"
#include "gui/desktop/windowmemory.h"
#include "gui/library/librarywindow.h"
#include "gui/library/openmenu.h"
#include "gui/library/recentfiles.h"
#include "gui/views/tracklane.h"
#include "gui/views/tracklist.h"
#include "gui/windows/windowcommands.h"
#include "model/song.h"
#include "model/songrecords.h"

#include <QEvent>
#include <QMenu>
#include <QWidget>

WindowDesktopLinks::WindowDesktopLinks(QWidget *window, ZelkDoc *doc, TrackList *trackList, Hooks hooks)
    : QObject(window), _window(window), _doc(doc), _trackList(trackList), _hooks(std::move(hooks)),
      _menu(new QMenu(window))
{
    _menu->setAccessibleName(tr("Recent songs"));
    window->installEventFilter(this);
    connect(_doc, &ZelkDoc::songChanged, this, &WindowDesktopLinks::restoreRows);
    connect(_trackList, &TrackList::expanded, this, [this] {
        if (!_restoringRows)
            saveRows();
    });
}

WindowDesktopLinks::~WindowDesktopLinks()
{
    // The library is created without a parent, so no widget deletes it. If the user has closed it
    // the QPointer is null and the delete does nothing.
    delete _library;
}

void WindowDesktopLinks::showOpenMenu(QWidget *near)
{
    fillOpenMenu(_menu, RecentFiles::load(),
                 {_hooks.openDialog, [this](const QString &file) { _hooks.load(file); },
                  [this] { showLibrary(); }, _hooks.newFromStems});
    const QPoint at =
        near ? near->mapToGlobal(QPoint(0, near->height())) : _window->mapToGlobal(_window->rect().center());
    _hooks.showMenu(_menu, at);
}

void WindowDesktopLinks::showLibrary()
{
    if (!_library) {
        _library = new LibraryWindow;
        // Closing deletes the window and so clears the QPointer: the next call builds a new one,
        // while a library still open is only reloaded and brought to the front.
        _library->setAttribute(Qt::WA_DeleteOnClose);
        connect(_library, &LibraryWindow::openRequested, this,
                [this](const QString &file) { _hooks.load(file); });
    } else {
        _library->reload();
    }
    _library->show();
    _library->raise();
    _library->activateWindow();
}

LibraryWindow *WindowDesktopLinks::library() const
{
    return _library;
}

void WindowDesktopLinks::opened(const QString &file)
{
    RecentFiles::add(file);
    if (_library)
        _library->reload();
}

bool WindowDesktopLinks::eventFilter(QObject *watched, QEvent *e)
{
    // An event filter runs before the window handles the event, so the frame is saved even if the
    // close is then refused. For a maximised or full-screen window the geometry it would return to
    // is saved instead.
    if (watched == _window && e->type() == QEvent::Close) {
        const QRect frame = _window->isMaximized() || _window->isFullScreen()
                                ? _window->normalGeometry()
                                : QRect(_window->pos(), _window->size());
        windowmemory::saveGeometry(frame);
    }
    return QObject::eventFilter(watched, e);
}

void WindowDesktopLinks::restoreRows()
{
    // Edits change the song too: only a song newly shown is looked up.
    const Song *song = _trackList->song();
    if (!song || song == _rowsSong)
        return;
    _rowsSong = song;
    const QStringList open = windowmemory::openRows(song->uuid());
    // toggle() can come back through the expanded signal. With Bass and Drums remembered, a save
    // after the first toggle would store Bass alone and lose Drums.
    _restoringRows = true;
    for (TrackLane *lane : _trackList->lanes()) {
        ExpandButton *button = lane->expandButton();
        if (lane->track() && open.contains(lane->track()->name()) && !button->isExpanded())
            button->toggle();
    }
    _restoringRows = false;
}

void WindowDesktopLinks::saveRows()
{
    const Song *song = _trackList->song();
    // The uuid is the key the rows are stored under, so a song without one keeps nothing.
    if (!song || song->uuid().isEmpty())
        return;
    QStringList open;
    for (const TrackLane *lane : _trackList->lanes()) {
        if (lane->track() && lane->expandButton()->isExpanded())
            open << lane->track()->name();
    }
    windowmemory::setOpenRows(song->uuid(), open);
}

void WindowDesktopLinks::registerCommands(WindowCommands *commands, QWidget *openButton)
{
    commands->add({.name = "Recent Songs",
                   .keys = {{Qt::Key_R, Qt::ControlModifier}},
                   .help = tr("Open a recent song or mix, or the library"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this, openButton] { showOpenMenu(openButton); }});
    commands->add({.name = "Library",
                   .keys = {{Qt::Key_L, Qt::ControlModifier}},
                   .help = tr("Show every known song and its mixes"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { showLibrary(); }});
}
