#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class Prefgroup;

// The songs and mix files opened last, newest first, at most MAX of them, kept in the
// preference store ("Zelk", "prefs") under "recent" beside the loader's registry: the store
// the program already keeps its settings in, so that one file holds everything it remembers.
// Names are absolute and cleaned, so one file is listed once however it was named.
//
// Threads: GUI thread.
class RecentFiles
{
public:
    static constexpr int MAX = 10;

    struct Entry
    {
        QString file;
        // The file is gone (moved, deleted, on a disk not mounted): shown, but greyed.
        bool missing = false;
    };

    // The list with file put in front, once, cut to MAX.
    static QStringList added(const QStringList &files, const QString &file);
    // The entries of files, each looked up on disk.
    static std::vector<Entry> entries(const QStringList &files);

    // The list as prefs holds it; names that are empty or too long to be a path are left out.
    static QStringList read(Prefgroup *prefs);
    // Replaces the list in prefs.
    static void write(Prefgroup *prefs, const QStringList &files);

    // The stored list, each entry looked up on disk.
    static std::vector<Entry> load();
    // Puts file in front of the stored list; false when the store cannot be written.
    static bool add(const QString &file);
};
