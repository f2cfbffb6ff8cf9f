#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// A file or directory made under a temporary name beside its target and put in place only
// when complete, so that a failed run leaves neither a partial output nor a damaged old one.
// Without commit() the temporary output is removed, also when the process is stopped by a
// signal (SignalCleanup; files only, not directories).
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

    // True when both name one file (the same inode, whatever the path says); for files that
    // do not exist, when the absolute paths agree.
    static bool sameFile(const QString &a, const QString &b);
    // Throws a message when target is one of inputs, so that an output cannot replace what it
    // is made from.
    static void refuseInputs(const QString &target, const QStringList &inputs);

private:
    QString _target;
    QString _temporary;
    Kind _kind;
    bool _committed = false;
    int _cleanupSlot = -1;
};
