#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

// A file or directory made under a temporary name beside its target and put in place only
// when complete, so that a failed run leaves neither a partial output nor a damaged old one.
// Without commit() the temporary output is removed.
class OutputFile
{
public:
    enum Kind { File, Directory };

    // Throws a message when the temporary output cannot be made.
    OutputFile(const QString &target, Kind kind = File);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const QString &target() const { return _target; }
    // Where to write until commit().
    const QString &temporaryPath() const { return _temporary; }

    // Moves the output into place (replacing a file, or an empty directory, of the target's
    // name) with the permissions a newly made file or directory gets. Throws a message.
    void commit();

private:
    QString _target;
    QString _temporary;
    Kind _kind;
    bool _committed = false;
};
