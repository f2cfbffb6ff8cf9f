#include "base/safefilenames.h"

#include "base/zelkerror.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Whether the character at i of name may stand in a file name as it is.
bool keeps(const QString &name, qsizetype i)
{
    const QChar c = name[i];
    if (c == '/' || c == '\\' || c.category() == QChar::Other_Control)
        return false;
    // A lone half of a surrogate pair has no UTF-8 form: the file name would not be this one.
    if (c.isHighSurrogate())
        return i + 1 < name.size() && name[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i > 0 && name[i - 1].isHighSurrogate();
    return true;
}

} // namespace

QString SafeFileNames::mapped(const QString &name)
{
    QString out = name;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!keeps(name, i))
            out[i] = '_';
    }
    if (out.isEmpty() || out == "." || out == ".." || out.toUtf8().size() > MAX_NAME_BYTES)
        return QString();
    return out;
}

SafeFileNames::SafeFileNames(const QString &folder)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw ZelkError(
            QCoreApplication::translate("SafeFileNames", "Unable to write to folder: %1 - it is not a folder")
                .arg(folder));
    _folder = folderInfo.canonicalFilePath();
    _inside = _folder.endsWith('/') ? _folder : _folder + "/";
}

QString SafeFileNames::take(const QString &name, const QString &extension)
{
    const QString base = mapped(name);
    if (base.isEmpty())
        return QString();
    QString file = base + "." + extension;
    for (int n = 2; _taken.contains(file.toCaseFolded()); ++n)
        file = QString("%1_%2.%3").arg(base).arg(n).arg(extension);
    _taken.insert(file.toCaseFolded());
    const QString path = _inside + file;
    checkTarget(path);
    return path;
}

void SafeFileNames::checkTarget(const QString &path) const
{
    const QFileInfo target(path);
    if (!target.exists() && !target.isSymLink())
        return;
    // A link may lead anywhere; what it leads to is what would be replaced.
    const QString resolved = target.canonicalFilePath();
    if (resolved.isEmpty() || !resolved.startsWith(_inside))
        throw ZelkError(
            QCoreApplication::translate("SafeFileNames", "Unable to write to file: %1 - it leads outside %2")
                .arg(path, _folder));
    if (!QFileInfo(resolved).isFile())
        throw ZelkError(QCoreApplication::translate("SafeFileNames",
                                                    "Unable to write to file: %1 - it is not a regular file")
                            .arg(path));
}
