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
// has nothing to replace and is written in place.
class ReplacingFile
{
public:
    // Throws openFailure followed by the system's reason when the file cannot be made; by
    // default "Unable to open file for writing: <target> - ".
    explicit ReplacingFile(const QString &target, const QString &openFailure = QString());
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    RealFile *file() const { return _file.get(); }

    // Writes what is buffered through to the disk and puts the file in place; throws a
    // message naming the target on failure.
    void commit();

private:
    QString _target;
    QByteArray _path;
    // Empty when the target is written in place.
    QByteArray _temp;
    FILE *_handle = nullptr;
    std::unique_ptr<RealFile> _file;
    bool _committed = false;
};
