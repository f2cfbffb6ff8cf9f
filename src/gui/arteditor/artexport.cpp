#include "gui/arteditor/artexport.h"

#include "base/refcountbuffer.h"
#include "base/replacingfile.h"
#include "base/zelkerror.h"
#include "model/song.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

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

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void appendOptions(QString &out, const Options *options, const QString &indent)
{
    for (U32 i = 0; i < options->size(); ++i)
        out += indent + "<option name = \"" + quoted(options->key(i)) + "\"\tvalue=\"" +
               quoted(options->value(i)) + "\" />\n";
}

void writeWhole(const QString &path, const QByteArray &bytes, const QString &openFailure)
{
    ReplacingFile file(path, openFailure);
    file.file()->write(bytes.constData(), U32(bytes.size()));
    file.commit();
}

} // namespace

QString ArtExport::fileNameFor(const QString &imageName)
{
    QString name = imageName;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!keeps(imageName, i))
            name[i] = '_';
    }
    if (name.isEmpty() || name == "." || name == ".." || name.toUtf8().size() > MAX_NAME_BYTES)
        return QString();
    return name;
}

ArtExport::ArtExport(const Song *song, const QString &folder) : _options(optionsText(song))
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        throw ZelkError(
            QCoreApplication::translate("ArtExport", "Unable to write to folder: %1 - it is not a folder")
                .arg(folder));
    _folder = folderInfo.canonicalFilePath();
    const QString inside = _folder.endsWith('/') ? _folder : _folder + "/";

    // Compared without case: on a file system that ignores it, "Cover" and "cover" would be
    // one file, and the second image would replace the first.
    QSet<QString> taken{"options.txt"};
    const std::vector<Image *> images = song->images()->items();
    for (size_t i = 0; i < images.size(); ++i) {
        const QString base = fileNameFor(images[i]->name());
        if (base.isEmpty()) {
            _refused << images[i]->name();
            continue;
        }
        QString file = base + ".png";
        for (int n = 2; taken.contains(file.toCaseFolded()); ++n)
            file = QString("%1_%2.png").arg(base).arg(n);
        taken.insert(file.toCaseFolded());

        const QString path = inside + file;
        const QFileInfo target(path);
        if (target.exists() || target.isSymLink()) {
            // A link may lead anywhere; what it leads to is what would be replaced.
            const QString resolved = target.canonicalFilePath();
            if (resolved.isEmpty() || !resolved.startsWith(inside))
                throw ZelkError(QCoreApplication::translate(
                                    "ArtExport", "Unable to write to file: %1 - it leads outside %2")
                                    .arg(path, _folder));
            if (!QFileInfo(resolved).isFile())
                throw ZelkError(QCoreApplication::translate(
                                    "ArtExport", "Unable to write to file: %1 - it is not a regular file")
                                    .arg(path));
        }
        const RefCountBuffer *data = images[i]->data();
        _targets.push_back(
            {path, QByteArray(reinterpret_cast<const char *>(data->data()), qsizetype(data->size()))});
    }
    const QFileInfo options(optionsPath());
    if ((options.exists() || options.isSymLink()) &&
        (!options.canonicalFilePath().startsWith(inside) || !QFileInfo(options.canonicalFilePath()).isFile()))
        throw ZelkError(
            QCoreApplication::translate(
                "ArtExport", "Unable to open file for writing: %1 -> it is not a regular file in %2")
                .arg(optionsPath(), _folder));
}

QStringList ArtExport::existingFiles() const
{
    QStringList found;
    for (const Target &t : _targets) {
        if (QFileInfo::exists(t.path))
            found << t.path;
    }
    if (QFileInfo::exists(optionsPath()))
        found << optionsPath();
    return found;
}

QByteArray ArtExport::optionsText(const Song *song)
{
    QString out = "SONG\n\n";
    appendOptions(out, song->options(), QString());
    for (const Track *track : song->tracks()->items()) {
        out += "\n\tTRACK: " + quoted(track->name()) + "\n";
        appendOptions(out, track->options(), "\t");
    }
    return out.toUtf8();
}

void ArtExport::write() const
{
    for (const Target &t : _targets)
        writeWhole(t.path, t.bytes,
                   QCoreApplication::translate("ArtExport", "Unable to write to file: %1 - ").arg(t.path));
    writeWhole(optionsPath(), _options,
               QCoreApplication::translate("ArtExport", "Unable to open file for writing: %1 -> ")
                   .arg(optionsPath()));
}
