/*
 * Keeps a short list of file names in the preference store and hands it out with a note of which
 * files are gone. add() runs read(), added() and write() inside one updateRegistry() call, while
 * load() runs read() and then entries(). A name's place in the list is the number in its key, so
 * the order survives the store.
 */
#include "gui/library/recentfiles.h"

#include "base/settingsstore.h"
#include "prefs/preferences.h"

#include <QDir>
#include <QFileInfo>

namespace {

const char GROUP[] = "recent";
// Longer than any path the system takes: a longer value is not a file name.
constexpr qsizetype MAX_PATH_CHARS = 4096;

QString normalised(const QString &file)
{
    // Works on the text of the path, so a file that no longer exists still gets a name to compare.
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

} // namespace

QStringList RecentFiles::added(const QStringList &files, const QString &file)
{
    const QString name = normalised(file);
    QStringList list = {name};
    for (const QString &other : files) {
        if (list.size() >= MAX)
            break;
        // Compares cleaned names but keeps the older entry's own spelling.
        if (!other.isEmpty() && normalised(other) != name)
            list << other;
    }
    return list;
}

std::vector<RecentFiles::Entry> RecentFiles::entries(const QStringList &files)
{
    std::vector<Entry> list;
    for (const QString &file : files)
        list.push_back({file, !QFileInfo(file).isFile()});
    return list;
}

QStringList RecentFiles::read(Prefgroup *prefs)
{
    QStringList files;
    for (int i = 0; i < MAX; ++i) {
        const Prefvalue *value = prefs->value(QString("%1.f%2").arg(GROUP).arg(i));
        // A gap in the numbering is skipped and does not end the list.
        if (!value)
            continue;
        const QString file = QString::fromUtf8(value->toText());
        if (!file.isEmpty() && file.size() <= MAX_PATH_CHARS && !files.contains(file))
            files << file;
    }
    return files;
}

void RecentFiles::write(Prefgroup *prefs, const QStringList &files)
{
    // Cleared first, or a shorter list would leave old entries behind it.
    prefs->remove(GROUP);
    for (int i = 0; i < files.size() && i < MAX; ++i) {
        if (Prefvalue *value = prefs->createValue(QString("%1.f%2").arg(GROUP).arg(i)))
            value->setString(files[i]);
    }
}

std::vector<RecentFiles::Entry> RecentFiles::load()
{
    Preferences prefs;
    prefs.loadRegistry(PREFS_COMPANY, PREFS_PRODUCT);
    return entries(read(&prefs));
}

bool RecentFiles::add(const QString &file)
{
    return Preferences::updateRegistry(PREFS_COMPANY, PREFS_PRODUCT, [&file](Preferences &prefs) {
        write(&prefs, added(read(&prefs), file));
        return true;
    });
}
