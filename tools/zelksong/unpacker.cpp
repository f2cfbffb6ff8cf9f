/*
 * Writes a song's streams, images and manifest into a temporary directory and commits it as the
 * last step. The tracks and images go first, because each loop records the file name it chose in a
 * map, and the hooks given to ManifestWriter look those names up to link the manifest's entries to
 * the files. An unreadable track or a failed write throws before the commit. The track loop also
 * gathers what the manifest needs to know about the audio: which streams must be marked "copy" and
 * whether lengths differ.
 */
#include "unpacker.h"

#include "base/refcountbuffer.h"
#include "base/zelkerror.h"
#include "jsontext.h"
#include "manifestwriter.h"
#include "model/song.h"
#include "songfile.h"
#include "songmaker/outputfile.h"
#include "trackaudio.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>

#include <map>

namespace {

// A file name made from a name that the song's producer chose: only letters, digits and a
// few safe marks survive, and names that clash (ignoring case) get a number.
class FileNames
{
public:
    // Replaces each character outside the allowed set with "_", so "Drums: L/R" becomes "Drums_
    // L_R". A name that is empty or only spaces becomes "unnamed".
    QString make(const QString &name, const QString &extension)
    {
        QString base;
        for (QChar c : name)
            base += (c.isLetterOrNumber() && c.unicode() < 128) || c == '-' || c == '_' || c == ' '
                        ? c
                        : QChar('_');
        base = base.trimmed();
        if (base.isEmpty())
            base = "unnamed";
        base.truncate(80);
        QString candidate = base + "." + extension;
        // Compared in lower case, since some file systems treat "Bass.ogg" and "bass.ogg" as one
        // file: the second becomes "bass-2.ogg". A later name "bass-2" is then taken too and
        // becomes "bass-2-2.ogg".
        for (int n = 2; _used.contains(candidate.toLower()); ++n)
            candidate = QString("%1-%2.%3").arg(base).arg(n).arg(extension);
        _used.insert(candidate.toLower());
        return candidate;
    }

private:
    QSet<QString> _used;
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QFile buffers what it is given, so a full disk may show only at flush(); without it the
    // error would be lost when the file closes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        throw ZelkError("Unable to write " + path + ": " + file.errorString());
}

// Judges by the bytes, not by the image's name; content that Qt does not recognise gets "bin".
QString pictureExtension(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format == "jpeg")
        return "jpg";
    return format.isEmpty() ? QString("bin") : QString::fromLatin1(format);
}

} // namespace

void Unpacker::unpack(const QString &songPath, const QString &directory, QStringList *warnings)
{
    std::unique_ptr<Song> song = SongFile::read(songPath);
    if (song->tracks()->size() == 0)
        throw ZelkError(songPath + ": holds no tracks (a mix file?); only a whole song can be unpacked");

    OutputFile out(directory, OutputFile::Directory);
    const QDir dir(out.temporaryPath());
    if (!dir.mkpath("stems") || (song->images()->size() > 0 && !dir.mkpath("images")))
        throw ZelkError("Unable to make the directories in " + out.temporaryPath());

    FileNames stemNames;
    // For each track, its path relative to the output directory and whether the manifest must say
    // "copy".
    std::map<const Track *, std::pair<QString, bool>> stems;
    qint64 firstFrames = -1;
    bool lengthsDiffer = false;
    for (Track *track : song->tracks()->items()) {
        const TrackAudio audio(track);
        if (!audio.readable())
            throw ZelkError(songPath + ": the audio of track \"" + track->name() +
                            "\" cannot be taken out: " + audio.problem());
        // Such a stream comes from elsewhere: the player cannot play it, and build will say so.
        if (audio.rate() != 44100)
            warnings->append(QString("track \"%1\": the stream is at %2 Hz, which the player cannot play; "
                                     "the manifest copies it, which build refuses: remove \"copy\" to have "
                                     "it resampled")
                                 .arg(track->name())
                                 .arg(audio.rate()));
        const QString name = "stems/" + stemNames.make(track->name(), "ogg");
        writeFile(dir.filePath(name), audio.bytes());
        // Streams that the tool would encode afresh are copied as they are.
        stems[track] = {name, !audio.isSongFormat()};
        // firstFrames holds the previous track's length, with -1 before the first track. Comparing
        // neighbours is enough: lengths 5, 5, 7 differ at the third, and if no neighbours differ,
        // all are equal.
        if (firstFrames >= 0 && audio.frames() != firstFrames)
            lengthsDiffer = true;
        firstFrames = audio.frames();
    }

    FileNames imageNames;
    std::map<const Image *, QString> images;
    for (Image *image : song->images()->items()) {
        const RefCountBuffer *data = image->data();
        const QByteArray bytes(reinterpret_cast<const char *>(data->data()),
                               static_cast<qsizetype>(data->size()));
        const QString name = "images/" + imageNames.make(image->name(), pictureExtension(bytes));
        writeFile(dir.filePath(name), bytes);
        images[image] = name;
    }

    ManifestWriter::Hooks hooks;
    // The hooks hold references to the local maps, so they may run only while this method does.
    // Both maps are complete by now.
    hooks.track = [&](const Track *track, QJsonObject &t) {
        t.insert("stem", stems[track].first);
        if (stems[track].second)
            t.insert("copy", true);
    };
    hooks.image = [&](const Image *image, QJsonObject &i) { i.insert("file", images[image]); };
    QJsonObject manifest = ManifestWriter::write(song.get(), hooks, warnings);
    // Set after write() has returned, because the need for "pad" follows from the decoded lengths
    // found above.
    if (lengthsDiffer)
        manifest.insert("pad", true);
    writeFile(dir.filePath("manifest.json"), JsonText::write(manifest));
    out.commit();
}
