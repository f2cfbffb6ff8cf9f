/*
 * Writes a file by filling a temporary one in the same folder and renaming it over the target at
 * commit, so the old contents stay in place until then. A target that exists but is no regular
 * file is written directly instead; an empty _temp marks that mode, and the later steps test it.
 * Without a successful commit the destructor removes the temporary file. Files left behind by
 * processes that have ended are cleared by removeStale, which the constructor runs before it
 * creates a new one.
 */
#include "base/replacingfile.h"

#include "base/zelkerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pattern in removeStale spells this mark out again, so the two must change together.
const char TEMP_MARK[] = ".zelk-tmp-";

// Host names may hold '-' but not '/'; the pid and the letters are read from the right.
QString hostTag()
{
    QString host = QSysInfo::machineHostName();
    host.replace('/', '_');
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// Signal 0 delivers nothing and only tests whether the process exists. Zero and negative numbers
// are kept out because kill would take them as process groups. Every doubtful case answers false,
// so the file is kept.
bool processIsGone(qint64 pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // EPERM: a process of another user lives under that number.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

// For target /music/a.wav, host "box" and pid 4321 this gives /music/.a.wav.zelk-tmp-box-4321-
// plus the suffix. The folder is the target's own because rename works only within one file
// system.
QString ReplacingFile::tempName(const QString &target, qint64 pid, const QString &suffix)
{
    const QFileInfo info(target);
    return info.absolutePath() + "/." + info.fileName() + TEMP_MARK + hostTag() + "-" + QString::number(pid) +
           "-" + suffix;
}

void ReplacingFile::removeStale(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.zelk-tmp-(.+)-(\\d+)-[a-z]{8}$"));
    const QDir dir(folder);
    const QString host = hostTag();
    const QStringList names =
        dir.entryList({QStringLiteral(".*") + TEMP_MARK + "*"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        // A pid means something only on the machine that issued it, so files made by other hosts
        // in a shared folder are skipped.
        if (!match.hasMatch() || match.captured(1) != host)
            continue;
        const QString path = dir.filePath(name);
        // Only our own regular files; a link of that name is left alone.
        if (QFileInfo(path).isSymLink())
            continue;
        if (processIsGone(match.captured(2).toLongLong()))
            QFile::remove(path);
    }
}

ReplacingFile::ReplacingFile(const QString &target, const QString &openFailure) : _target(target)
{
    const QString failure =
        openFailure.isNull()
            ? QCoreApplication::translate("ReplacingFile", "Unable to open file for writing: %1 - ")
                  .arg(target)
            : openFailure;
    if (theFileFactory.isExecutable(target))
        throw ZelkError(
            QCoreApplication::translate("ReplacingFile", "Can't write to read-only file: %1").arg(target));
    // Replace what a symbolic link points at, not the link.
    QString path = target;
    const QFileInfo info(target);
    // A link that points at nothing has no canonical path; the link's own path is kept then.
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        path = info.canonicalFilePath();
    _path = QFile::encodeName(path);

    struct stat old;
    const bool exists = ::stat(_path.constData(), &old) == 0;
    int fd = -1;
    // Something like a device or a pipe must receive the bytes itself; a rename would put a
    // regular file in its place.
    if (exists && !S_ISREG(old.st_mode)) {
        fd = ::open(_path.constData(), O_WRONLY | O_CLOEXEC);
    } else {
        removeStale(QFileInfo(path).absolutePath());
        // O_EXCL makes open fail when the name is taken, and only that failure is worth another
        // random suffix. Any other error ends the loop with fd still negative.
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            QString suffix;
            for (int i = 0; i < 8; ++i)
                suffix += QChar('a' + QRandomGenerator::global()->bounded(26));
            _temp = QFile::encodeName(tempName(path, ::getpid(), suffix));
            // Created with the usual permissions, as the target would have been.
            fd = ::open(_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        // The umask may have narrowed the mode given to open, so an existing target's permission
        // bits are set explicitly.
        if (fd >= 0 && exists)
            ::fchmod(fd, old.st_mode & 07777);
    }
    if (fd < 0) {
        // The text is fetched at once, before another call can change errno.
        const QString reason = errnoText();
        _temp.clear();
        throw ZelkError(failure + reason);
    }
    _handle = ::fdopen(fd, "wb");
    if (!_handle) {
        const QString reason = errnoText();
        ::close(fd);
        // The destructor does not run when the constructor throws, so the temporary file has to be
        // removed here.
        if (!_temp.isEmpty())
            ::unlink(_temp.constData());
        throw ZelkError(failure + reason);
    }
    _file = std::make_unique<RealFile>(_handle, target);
}

ReplacingFile::~ReplacingFile()
{
    _file.reset();
    if (!_committed && !_temp.isEmpty())
        ::unlink(_temp.constData());
}

// Pushes buffered data to the kernel and asks it to begin writing to disk, so that less is left
// for the fsync in commit. The result of that request is not checked, as commit does its own
// fsync.
void ReplacingFile::startWriteBack()
{
    if (std::fflush(_handle) != 0) {
        const QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("ReplacingFile", "Unable to write to %1: %2").arg(_target, reason));
    }
    if (_temp.isEmpty())
        return;
#ifdef __linux__
    ::sync_file_range(::fileno(_handle), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

// The order matters: the data is synced before the rename, or a power loss could leave the
// target's name on incomplete contents.
void ReplacingFile::commit()
{
    // Buffered data reaches the disk only now; a full disk shows here, not at close.
    if (std::fflush(_handle) != 0 || (!_temp.isEmpty() && ::fsync(::fileno(_handle)) != 0)) {
        const QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("ReplacingFile", "Unable to write to %1: %2").arg(_target, reason));
    }
    _file.reset();
    _committed = true;
    if (_temp.isEmpty())
        return;
    if (::rename(_temp.constData(), _path.constData()) != 0) {
        // Reset so that the destructor still removes the temporary file.
        _committed = false;
        const QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("ReplacingFile", "Unable to replace %1: %2").arg(_target, reason));
    }
    // The rename lives in the folder: until the folder is on disk, a power loss can undo it.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(_path)).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // EINVAL is accepted because some file systems cannot sync a folder. When this step throws,
    // the target already has its new contents.
    if (dirFd < 0 || (::fsync(dirFd) != 0 && errno != EINVAL)) {
        const QString reason = errnoText();
        if (dirFd >= 0)
            ::close(dirFd);
        throw ZelkError(
            QCoreApplication::translate("ReplacingFile", "Unable to write to %1: %2").arg(_target, reason));
    }
    ::close(dirFd);
}
