#include "base/replacingfile.h"

#include "base/zelkerror.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ReplacingFile::ReplacingFile(const QString &target, const QString &openFailure) : _target(target)
{
    const QString failure =
        openFailure.isNull() ? "Unable to open file for writing: " + target + " - " : openFailure;
    if (theFileFactory.isExecutable(target))
        throw ZelkError("Can't write to read-only file: " + target);
    // Replace what a symbolic link points at, not the link.
    QString path = target;
    const QFileInfo info(target);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        path = info.canonicalFilePath();
    _path = QFile::encodeName(path);

    struct stat old;
    const bool exists = ::stat(_path.constData(), &old) == 0;
    int fd = -1;
    if (exists && !S_ISREG(old.st_mode)) {
        fd = ::open(_path.constData(), O_WRONLY | O_CLOEXEC);
    } else {
        const QFileInfo resolved(path);
        const QString stem = resolved.absolutePath() + "/." + resolved.fileName() + ".";
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            QString suffix;
            for (int i = 0; i < 8; ++i)
                suffix += QChar('a' + QRandomGenerator::global()->bounded(26));
            _temp = QFile::encodeName(stem + suffix);
            // Created with the usual permissions, as the target would have been.
            fd = ::open(_temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd >= 0 && exists)
            ::fchmod(fd, old.st_mode & 07777);
    }
    if (fd < 0) {
        const QString reason = errnoText();
        _temp.clear();
        throw ZelkError(failure + reason);
    }
    _handle = ::fdopen(fd, "wb");
    if (!_handle) {
        const QString reason = errnoText();
        ::close(fd);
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

void ReplacingFile::commit()
{
    // Buffered data reaches the disk only now; a full disk shows here, not at close.
    if (std::fflush(_handle) != 0 || (!_temp.isEmpty() && ::fsync(::fileno(_handle)) != 0)) {
        const QString reason = errnoText();
        throw ZelkError("Unable to write to " + _target + ": " + reason);
    }
    _file.reset();
    if (!_temp.isEmpty() && ::rename(_temp.constData(), _path.constData()) != 0) {
        const QString reason = errnoText();
        throw ZelkError("Unable to replace " + _target + ": " + reason);
    }
    _committed = true;
}
