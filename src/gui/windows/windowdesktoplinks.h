#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class LibraryWindow;
class QMenu;
class QWidget;
class TrackList;
class WindowCommands;
class ZelkDoc;

// What the player window remembers and offers beyond the song on show: the recent files and
// the library on the Open button's menu, its own frame (saved when it closes; put back on a
// visible screen at start-up by windowmemory::restoreGeometry), and the volume rows open in each song (saved
// as they open and close, opened again when the song comes back). The window keeps one and calls it at a few
// places; everything else happens through the signals and events it watches.
//
// Threads: GUI thread only.
class WindowDesktopLinks : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Loads a file as the window's Open does (asking about a modified mix first).
        std::function<void(const QString &file)> load;
        // The window's Open dialog.
        std::function<void()> openDialog;
        // Shows menu at a global position and waits for the choice.
        std::function<void(QMenu *menu, const QPoint &at)> showMenu;
        // The menu's "New Song from Stems…"; null: not offered.
        std::function<void()> newFromStems = {};
    };

    // window, doc and trackList must outlive this object (the window owns it).
    WindowDesktopLinks(QWidget *window, ZelkDoc *doc, TrackList *trackList, Hooks hooks);
    ~WindowDesktopLinks() override;

    // The Open button's menu under near (the button), or at the window's centre without one.
    void showOpenMenu(QWidget *near);
    void showLibrary();
    // The library window while it is open; null otherwise.
    LibraryWindow *library() const;
    // file was opened: it heads the recent files.
    void opened(const QString &file);
    // The keys for the Open button's menu (shown under openButton) and the library.
    void registerCommands(WindowCommands *commands, QWidget *openButton);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void restoreRows();
    void saveRows();

    QWidget *_window;
    ZelkDoc *_doc;
    TrackList *_trackList;
    Hooks _hooks;
    QPointer<LibraryWindow> _library;
    QMenu *_menu;
    // Rows are being opened from memory: not a change to remember.
    bool _restoringRows = false;
    // The song whose rows were last opened from memory; compared, never followed.
    const void *_rowsSong = nullptr;
};
