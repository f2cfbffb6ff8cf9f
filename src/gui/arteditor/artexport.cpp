/*
 * Plans an export completely before it touches the disk. The constructor builds the option text,
 * picks a path for each image and copies its bytes, and collects names that cannot be used;
 * existingFiles() then tells what would be replaced, and write() puts the files out.
 */
#include "gui/arteditor/artexport.h"

#include "base/refcountbuffer.h"
#include "base/replacingfile.h"
#include "base/safefilenames.h"
#include "base/zelkerror.h"
#include "model/song.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Each character is looked at once, so the ampersands it adds are not escaped again: A&B grows
// from 3 to 7 characters. Line breaks become character references, which keeps an option on one
// line.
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
    return SafeFileNames::mapped(imageName);
}

ArtExport::ArtExport(const Song *song, const QString &folder) : _options(optionsText(song))
{
    SafeFileNames names(folder);
    _folder = names.folder();
    // Reserved before the images are named, so that an image called "options" cannot claim the
    // option file's path.
    names.reserve("options.txt");
    const std::vector<Image *> images = song->images()->items();
    for (size_t i = 0; i < images.size(); ++i) {
        const QString path = names.take(images[i]->name(), "png");
        if (path.isEmpty()) {
            _refused << images[i]->name();
            continue;
        }
        const RefCountBuffer *data = images[i]->data();
        _targets.push_back(
            {path, QByteArray(reinterpret_cast<const char *>(data->data()), qsizetype(data->size()))});
    }
    // The closing slash makes the prefix test exact: without it, /music/art2/options.txt would
    // count as inside /music/art.
    const QString inside = _folder.endsWith('/') ? _folder : _folder + "/";
    const QFileInfo options(optionsPath());
    // isSymLink() is needed for a link whose target is missing, as exists() is false for it. Its
    // canonical path is empty, fails the prefix test and is refused, as is a directory of that
    // name.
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
    // The song's options come first without indent; each track follows with a heading and its
    // options one tab deep.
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
    // The options go last, after the images they name. An exception ends the loop, with the files
    // before it already written.
    for (const Target &t : _targets)
        writeWhole(t.path, t.bytes,
                   QCoreApplication::translate("ArtExport", "Unable to write to file: %1 - ").arg(t.path));
    writeWhole(optionsPath(), _options,
               QCoreApplication::translate("ArtExport", "Unable to open file for writing: %1 -> ")
                   .arg(optionsPath()));
}
