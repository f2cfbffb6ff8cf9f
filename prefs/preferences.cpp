#include "prefs/preferences.h"

#include "PrefLexer.hpp"
#include "PrefParser.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QSettings>

#include <fstream>
#include <memory>

namespace {

// Company and product name a directory and a file of the user's configuration.
bool isStoreName(const QString &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\\');
}

std::unique_ptr<QSettings> openStore(const QString &company, const QString &product)
{
    auto store = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, company, product);
    // Only the user's own file is the tree; system-wide defaults would reappear after a save.
    store->setFallbacksEnabled(false);
    return store;
}

// QSettings objects of one file share their pending changes within a process, so a load
// must not see a save half done.
QMutex &storeMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

Preferences::Preferences() = default;

bool Preferences::loadRegistry(const QString &company, const QString &product)
{
    if (!isStoreName(company) || !isStoreName(product))
        return false;
    QMutexLocker locker(&storeMutex());
    const std::unique_ptr<QSettings> store = openStore(company, product);
    if (store->status() != QSettings::NoError)
        return false;
    return loadFrom(*store);
}

bool Preferences::saveRegistry(const QString &company, const QString &product) const
{
    if (!isStoreName(company) || !isStoreName(product))
        return false;
    QMutexLocker locker(&storeMutex());
    const QString fileName = openStore(company, product)->fileName();
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;

    // QSettings writes atomically under its own lock, but merges its changes into whatever
    // another process wrote since it read the file. Holding a second lock from before the
    // read makes the save a replacement of the whole tree. (QSettings' own lock file cannot
    // serve: it is not recursive.)
    QLockFile lock(fileName + ".save-lock");
    if (!lock.tryLock(30000))
        return false;

    std::unique_ptr<QSettings> store = openStore(company, product);
    if (store->status() == QSettings::FormatError) {
        // The tree is replaced anyway, and an unreadable file would keep its error sticky.
        store.reset();
        if (!QFile::remove(fileName))
            return false;
        store = openStore(company, product);
    }
    if (store->status() != QSettings::NoError)
        return false;
    store->clear();
    if (!saveTo(*store))
        return false;
    store->sync();
    return store->status() == QSettings::NoError;
}

bool Preferences::loadText(const QString &fileName)
{
    std::ifstream input(QFile::encodeName(fileName).toStdString(), std::ios::in | std::ios::binary);
    if (!input)
        return false;
    try {
        PrefLexer lexer(input);
        PrefParser parser(lexer);
        parser.setGroup(this);
        parser.file();
    } catch (const antlr::ANTLRException &) {
        return false;
    } catch (const std::exception &) {
        return false;
    }
    // A read error (or a directory) looks like the end of the input to the lexer.
    return !input.bad();
}

bool Preferences::saveText(const QString &fileName) const
{
    FILE *file = std::fopen(QFile::encodeName(fileName).constData(), "w");
    if (!file)
        return false;
    bool ok = writeText(file, 0);
    ok = std::ferror(file) == 0 && ok;
    // Buffered data is written only now; a full disk shows here.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
