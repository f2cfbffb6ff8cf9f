#pragma once

#include "base/virtualfile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>

// A file written under a temporary name beside its target and renamed into place by commit(),
// so that the target is either the old file or the whole new one. Until then the old file can
// still be read, also by the writer itself. Without commit() the temporary file goes and the
// target stays as it was. A target that exists and is not a regular file (a device, a pipe)
// has nothing to replace and is written in place. One thread at a time.
//
// The temporary file is named ".<target name>.zelk-tmp-<host>-<pid>-<8 letters>", so that one
// left by a writer that was killed can be told from one still being written: every new
// ReplacingFile removes those of this host in its folder whose process is gone.
class ReplacingFile
{
public:
    // Throws a message when the target is the running executable or no temporary file can be
    // made beside it: openFailure followed by the system's reason, by default
    // "Unable to open file for writing: <target> - ".
    explicit ReplacingFile(const QString &target, const QString &openFailure = QString());
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    RealFile *file() const { return _file.get(); }

    // Flushes and syncs the data, renames it over the target and syncs the folder, so that a
    // power loss keeps either file whole. Throws a message naming the target on failure.
    void commit();
    // Hands what was written so far to the system and lets it start writing that to the disk
    // without waiting, so that commit() has less left to wait for when a long write ends.
    // Throws as commit() does when the data cannot be handed over.
    void startWriteBack();

    // The temporary name that process pid on this host uses for target, with suffix as its
    // 8 letters (exposed for tests).
    static QString tempName(const QString &target, qint64 pid, const QString &suffix);
    // Removes the temporary files of writers of this host that are gone from folder.
    static void removeStale(const QString &folder);

private:
    QString _target;
    QByteArray _path;
    // Empty when the target is written in place.
    QByteArray _temp;
    FILE *_handle = nullptr;
    std::unique_ptr<RealFile> _file;
    bool _committed = false;
};
