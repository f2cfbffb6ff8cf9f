/*
 * Keeps the window's frame, the dialogs' folders and the open rows as text values in the
 * preference store. Reads load a fresh copy of the store and take their answer from it, while
 * changes run inside the store's own update call. The functions that take a tree hold the formats;
 * those without one wrap them with the load or the update.
 */
#include "gui/desktop/windowmemory.h"

#include "base/settingsstore.h"
#include "prefs/preferences.h"
#include "songfile/songloader.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace windowmemory {

namespace {

const char GEOMETRY[] = "window.geometry";
const char ROWS[] = "window.rows";
// A window smaller than this is not worth restoring; larger than this is not a real frame.
constexpr int MIN_SIDE = 100;
constexpr int MAX_SIDE = 100000;

const char *folderKey(Dialog dialog)
{
    switch (dialog) {
    case OPEN:
        return "window.folders.open";
    case SAVE:
        return "window.folders.save";
    case EXPORT:
        return "window.folders.export";
    }
    // Reached only by a value outside the enumeration, which then shares the open dialog's folder.
    return "window.folders.open";
}

// A missing value and an empty one read the same, so callers test for empty text only.
QString readText(Prefgroup *prefs, const QString &path)
{
    const Prefvalue *value = prefs->value(path);
    return value ? QString::fromUtf8(value->toText()) : QString();
}

void writeText(Prefgroup *prefs, const QString &path, const QString &text)
{
    if (Prefvalue *value = prefs->createValue(path))
        value->setString(text);
}

// change must work on the tree it is handed, not on one from stored(), because only the handed
// tree belongs to the update.
template <typename Change> void update(Change change)
{
    Preferences::updateRegistry(PREFS_COMPANY, PREFS_PRODUCT, [&](Preferences &prefs) {
        change(&prefs);
        return true;
    });
}

// Nothing is cached between calls. The tree dies with the returned pointer, so in
// readGeometry(stored().get()) it lasts just to the end of that statement and the result has to be
// a value of its own.
std::unique_ptr<Preferences> stored()
{
    auto prefs = std::make_unique<Preferences>();
    prefs->loadRegistry(PREFS_COMPANY, PREFS_PRODUCT);
    return prefs;
}

} // namespace

// With screens 1920x1080 at 0,0 and 1280x1024 at 1920,0, a frame of 800x600 at 1800,100 shares
// 120x600 with the first and 680x600 with the second. The second wins, and the left edge moves
// from 1800 to 1920.
std::optional<QRect> placeOnScreens(const QRect &saved, const QList<QRect> &screens)
{
    if (saved.width() < MIN_SIDE || saved.height() < MIN_SIDE)
        return std::nullopt;
    const QRect *best = nullptr;
    qint64 bestArea = 0;
    for (const QRect &screen : screens) {
        const QRect common = saved.intersected(screen);
        // Widened before multiplying: two sides of 100000 give 10^10, more than an int holds.
        const qint64 area = qint64(common.width()) * common.height();
        // On equal areas the earlier screen in the list stays.
        if (!common.isEmpty() && area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (!best)
        return std::nullopt;
    QRect placed = saved;
    // Shrinking has to precede the clamps: a frame wider than the screen would put the upper bound
    // below the lower one, which std::clamp does not allow. The + 1 below is there because QRect's
    // right and bottom are left + width - 1 and top + height - 1.
    placed.setWidth(std::min(saved.width(), best->width()));
    placed.setHeight(std::min(saved.height(), best->height()));
    placed.moveLeft(std::clamp(placed.left(), best->left(), best->right() - placed.width() + 1));
    placed.moveTop(std::clamp(placed.top(), best->top(), best->bottom() - placed.height() + 1));
    return placed;
}

std::optional<QRect> readGeometry(Prefgroup *prefs)
{
    const QStringList parts = readText(prefs, GEOMETRY).split(' ');
    // A missing value is empty text, which splits into one part and so ends here too.
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // The limit holds for the position as well as the size. Negative positions are valid, on a
        // screen left of the main one for example; a negative size passes here and is turned away
        // by placeOnScreens.
        if (!ok || std::abs(numbers[i]) > MAX_SIDE)
            return std::nullopt;
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// Writes x, y, width and height in the order readGeometry expects, such as "40 60 1024 768".
void writeGeometry(Prefgroup *prefs, const QRect &geometry)
{
    writeText(prefs, GEOMETRY,
              QString("%1 %2 %3 %4")
                  .arg(geometry.x())
                  .arg(geometry.y())
                  .arg(geometry.width())
                  .arg(geometry.height()));
}

std::optional<QRect> savedGeometry()
{
    return readGeometry(stored().get());
}

void saveGeometry(const QRect &geometry)
{
    update([&](Prefgroup *prefs) { writeGeometry(prefs, geometry); });
}

void restoreGeometry(QWidget *window)
{
    const std::optional<QRect> saved = savedGeometry();
    if (!saved)
        return;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    if (const std::optional<QRect> placed = placeOnScreens(*saved, screens)) {
        window->resize(placed->size());
        window->move(placed->topLeft());
    }
}

QString folder(Dialog dialog)
{
    const QString folder = readText(stored().get(), folderKey(dialog));
    // A folder that is gone is only hidden from the caller; the stored value stays, so it counts
    // again once the folder is back.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void setFolder(Dialog dialog, const QString &folder)
{
    // An empty folder leaves the last one remembered.
    if (folder.isEmpty())
        return;
    update([&](Prefgroup *prefs) { writeText(prefs, folderKey(dialog), QDir::cleanPath(folder)); });
}

QStringList readOpenRows(Prefgroup *prefs, const QString &songId)
{
    QStringList tracks;
    const Prefgroup *song = prefs->group(QString(ROWS) + "." + SongLoader::groupNameFor(songId));
    for (int i = 0; song && i < song->valueCount() && i < MAX_ROWS; ++i)
        tracks << QString::fromUtf8(song->valueAt(i)->toText());
    return tracks;
}

void writeOpenRows(Prefgroup *prefs, const QString &songId, const QStringList &tracks)
{
    const QString path = QString(ROWS) + "." + SongLoader::groupNameFor(songId);
    // Removing first drops the leftovers of a longer list: after five rows, writing two would
    // otherwise leave r2 to r4. It also takes this song out of the count below, so rewriting one
    // of 200 stored songs pushes out no other.
    prefs->remove(path);
    if (tracks.isEmpty())
        return;
    // Bounded: a song beyond the limit pushes out the one found first.
    if (Prefgroup *rows = prefs->group(ROWS); rows && rows->groupCount() >= MAX_SONGS)
        rows->removeChild(rows->groupAt(0));
    for (int i = 0; i < tracks.size() && i < MAX_ROWS; ++i)
        writeText(prefs, QString("%1.r%2").arg(path).arg(i), tracks[i]);
}

QStringList openRows(const QString &songId)
{
    return readOpenRows(stored().get(), songId);
}

void setOpenRows(const QString &songId, const QStringList &tracks)
{
    update([&](Prefgroup *prefs) { writeOpenRows(prefs, songId, tracks); });
}

} // namespace windowmemory
