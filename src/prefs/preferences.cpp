#include "prefs/preferences.h"

#include "PrefLexer.hpp"
#include "PrefParser.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>
#include <QThread>

#include <fstream>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The store's lock between processes: an flock on "<store>.save-lock", which the kernel drops
// when its holder dies, so a killed job never leaves a lock that others wait for. The holder
// removes the file before letting go; a waiter that then gets the removed file's lock tries
// again on the new one. Every reader and writer of the store takes it, so QSettings' own lock
// file, when one exists while it is held, was left by a killed process and is removed.
class StoreLock
{
public:
    explicit StoreLock(const QString &storeFile) : _path(QFile::encodeName(storeFile + ".save-lock"))
    {
        // A holder works for milliseconds; one that takes this long is stuck.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            _fd = ::open(_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (_fd < 0)
                return;
            if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) {
                struct stat held, named;
                if (::fstat(_fd, &held) == 0 && ::stat(_path.constData(), &named) == 0 &&
                    held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
                    QFile::remove(storeFile + ".lock");
                    return;
                }
            } else if (errno != EWOULDBLOCK && errno != EINTR) {
                release();
                return;
            }
            ::close(_fd);
            _fd = -1;
            QThread::msleep(2);
        }
    }

    ~StoreLock() { release(); }
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

    bool isLocked() const { return _fd >= 0; }

private:
    void release()
    {
        if (_fd < 0)
            return;
        ::unlink(_path.constData());
        ::close(_fd);
        _fd = -1;
    }

    QByteArray _path;
    int _fd = -1;
};

QString storeFileName(const QString &company, const QString &product)
{
    return openStore(company, product)->fileName();
}

// Runs work holding this process's store mutex and the store's file lock, once the store's
// folder exists; false when the names are unusable, the folder cannot be made or the lock had.
bool withStoreLocked(const QString &company, const QString &product, const std::function<bool()> &work)
{
    if (!isStoreName(company) || !isStoreName(product))
        return false;
    QMutexLocker locker(&storeMutex());
    const QString fileName = storeFileName(company, product);
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    StoreLock lock(fileName);
    return lock.isLocked() && work();
}

} // namespace

Preferences::Preferences() = default;

bool Preferences::loadRegistry(const QString &company, const QString &product)
{
    if (!isStoreName(company) || !isStoreName(product))
        return false;
    QMutexLocker locker(&storeMutex());
    const QString fileName = storeFileName(company, product);
    if (!QFileInfo::exists(fileName))
        return true; // nothing stored yet, and nothing to create
    StoreLock lock(fileName);
    return lock.isLocked() && loadLocked(company, product);
}

bool Preferences::saveRegistry(const QString &company, const QString &product) const
{
    return withStoreLocked(company, product, [&] { return saveLocked(company, product); });
}

bool Preferences::updateRegistry(const QString &company, const QString &product,
                                 const std::function<bool(Preferences &)> &change)
{
    return withStoreLocked(company, product, [&] {
        Preferences tree;
        if (!tree.loadLocked(company, product))
            return false;
        return !change(tree) || tree.saveLocked(company, product);
    });
}

bool Preferences::loadLocked(const QString &company, const QString &product)
{
    const std::unique_ptr<QSettings> store = openStore(company, product);
    if (store->status() != QSettings::NoError)
        return false;
    return loadFrom(*store);
}

bool Preferences::saveLocked(const QString &company, const QString &product) const
{
    // QSettings merges its changes into whatever another process wrote since it read the
    // file; the store lock, held from before the read, makes this a replacement of the whole
    // tree.
    std::unique_ptr<QSettings> store = openStore(company, product);
    const QString fileName = store->fileName();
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
