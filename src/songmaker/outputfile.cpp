/*
 * Writes an output under a temporary name and renames it to the target in commit(). The
 * constructor checks the target and creates the temporary file or directory, the caller fills
 * temporaryPath(), and the destructor deletes what was not committed. A commit() that throws
 * leaves _committed false, so the temporary output is still removed. The static refuseInputs()
 * works without an object and compares files through sameFile().
 */
#include "songmaker/outputfile.h"

#include "base/zelkerror.h"
#include "songmaker/signalcleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

mode_t currentUmask()
{
    // umask() can be read only by setting it, so the mask becomes 0 and is put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

} // namespace

OutputFile::OutputFile(const QString &target, Kind kind) : _target(target), _kind(kind)
{
    const QFileInfo info(target);
    if (!info.absoluteDir().exists())
        throw ZelkError("Unable to write " + target + ": the directory " + info.absolutePath() +
                        " does not exist");
    // Beside the target, so that the final rename stays within one file system.
    const QString pattern = info.absoluteFilePath() + ".XXXXXX.part";
    if (kind == File) {
        // Lives to the end of this block, so it spans both the creation of the file and its entry
        // in the cleanup table.
        const SignalCleanup::Deferral deferral;
        QTemporaryFile file(pattern);
        // The QTemporaryFile is destroyed at the end of this block and would otherwise delete the
        // file.
        file.setAutoRemove(false);
        if (!file.open())
            throw ZelkError("Unable to write " + target + ": " + file.errorString());
        _temporary = file.fileName();
        _cleanupSlot = SignalCleanup::add(_temporary);
    } else {
        if (info.exists() && !info.isDir())
            throw ZelkError("Unable to unpack into " + target + ": it exists and is not a directory");
        if (info.isDir() && !QDir(target).isEmpty())
            throw ZelkError("Unable to unpack into " + target + ": the directory is not empty");
        QTemporaryDir dir(pattern);
        if (!dir.isValid())
            throw ZelkError("Unable to make a directory beside " + target + ": " + dir.errorString());
        dir.setAutoRemove(false);
        _temporary = dir.path();
    }
}

OutputFile::~OutputFile()
{
    if (!_committed) {
        if (_kind == File)
            QFile::remove(_temporary);
        else
            QDir(_temporary).removeRecursively();
    }
    // Only now: a signal before the removal still finds the file in the table.
    SignalCleanup::remove(_cleanupSlot);
}

void OutputFile::commit()
{
    const QByteArray from = QFile::encodeName(_temporary);
    const QByteArray to = QFile::encodeName(_target);
    // Qt makes temporary files and directories accessible to the owner alone; a umask of 022 gives
    // 0644 for a file and 0755 for a directory.
    const mode_t mode = (_kind == File ? 0666 : 0777) & ~currentUmask();
    if (chmod(from.constData(), mode) != 0)
        throw ZelkError("Unable to set the permissions of " + _temporary + ": " + std::strerror(errno));
    // rmdir() refuses a directory with contents, so files put there since the constructor's check
    // stop the commit instead of being lost.
    if (_kind == Directory && QFileInfo(_target).isDir() && rmdir(to.constData()) != 0)
        throw ZelkError("Unable to replace the directory " + _target + ": " + std::strerror(errno));
    if (std::rename(from.constData(), to.constData()) != 0)
        throw ZelkError("Unable to write " + _target + ": " + std::strerror(errno));
    _committed = true;
    SignalCleanup::remove(_cleanupSlot);
    _cleanupSlot = -1;
}

bool OutputFile::sameFile(const QString &a, const QString &b)
{
    struct stat first = {}, second = {};
    // stat() follows symbolic links, so a link and its target count as one file.
    if (stat(QFile::encodeName(a).constData(), &first) != 0 ||
        stat(QFile::encodeName(b).constData(), &second) != 0)
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void OutputFile::refuseInputs(const QString &target, const QStringList &inputs)
{
    for (const QString &input : inputs) {
        if (sameFile(target, input))
            throw ZelkError("Refusing to write " + target + ": it is " +
                            (QFileInfo(target).absoluteFilePath() == QFileInfo(input).absoluteFilePath()
                                 ? QString("one of the inputs")
                                 : "the input " + input) +
                            "; choose another output file");
    }
}
