#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

class Prefgroup;
class QWidget;

// What the player window remembers between runs: its frame, the folder each file dialog was
// last left in, and which tracks' volume rows were open in each song. Kept in the preference
// store ("Zelk", "prefs") under "window", beside the loader's registry and the recent files:
// the store this program already keeps its settings in, written atomically under a lock so
// that two running players never lose each other's changes. Nothing here throws; a store that
// cannot be read is an empty memory.
//
// Threads: GUI thread.
namespace windowmemory {

enum Dialog { OPEN, SAVE, EXPORT };

// Where a window saved at saved goes on screens (their available areas): on the screen it
// overlaps most, shrunk to fit and moved inside it. Nothing when it overlaps none of them
// (a screen since unplugged) or is empty: the window system then places it.
std::optional<QRect> placeOnScreens(const QRect &saved, const QList<QRect> &screens);

// window's frame as stored, or nothing.
std::optional<QRect> savedGeometry();
void saveGeometry(const QRect &geometry);
// Moves and sizes window as saved, when that lands on one of the current screens.
void restoreGeometry(QWidget *window);

// The folder the dialog was last left in; empty when unknown or gone.
QString folder(Dialog dialog);
void setFolder(Dialog dialog, const QString &folder);

// The tracks of the song (by identifier) whose volume rows were open.
QStringList openRows(const QString &songId);
void setOpenRows(const QString &songId, const QStringList &tracks);

// The readers and writers of the above on a tree, for the tests and for several changes in
// one store update.
std::optional<QRect> readGeometry(Prefgroup *prefs);
void writeGeometry(Prefgroup *prefs, const QRect &geometry);
QStringList readOpenRows(Prefgroup *prefs, const QString &songId);
void writeOpenRows(Prefgroup *prefs, const QString &songId, const QStringList &tracks);

// At most this many songs keep their open rows and this many rows each.
inline constexpr int MAX_SONGS = 200;
inline constexpr int MAX_ROWS = 256;

} // namespace windowmemory
