#pragma once

#include <QSet>
#include <QString>

// File names in a folder the user chose for things that song data names (images, tracks), so
// that no name can lead outside it: '/', '\' and control characters (U+0000 included) become
// '_'; an empty name, "." and ".." and a name longer than MAX_NAME_BYTES in UTF-8 are refused;
// a name already taken, in any case, gets "_2", "_3", ... Each target is checked to lie inside
// the folder after links are resolved, and must be a regular file if it exists.
//
// Threads: any one thread.
class SafeFileNames
{
public:
    static constexpr int MAX_NAME_BYTES = 200;

    // The mapped file name of name (without extension), or empty when it is refused.
    static QString mapped(const QString &name);

    // folder must exist: throws "Unable to write to folder: <folder> - it is not a folder".
    explicit SafeFileNames(const QString &folder);

    // The folder with links resolved.
    QString folder() const { return _folder; }
    // Takes a file name (with extension) that no name may be given.
    void reserve(const QString &fileName) { _taken.insert(fileName.toCaseFolded()); }
    // The path in the folder for name with "." and extension, numbered on a clash; empty
    // when name is refused. Throws a message when an existing target leads outside the folder
    // or is not a regular file.
    QString take(const QString &name, const QString &extension);
    // Throws as take does when path (in the folder) is not a file it may replace.
    void checkTarget(const QString &path) const;

private:
    QString _folder;
    QString _inside;
    // Compared without case: on a file system that ignores it, "Cover" and "cover" would be
    // one file, and the second would replace the first.
    QSet<QString> _taken;
};
