/*
 * Tells song files, players and manifests apart by their contents and opens the first two as a
 * Song. Leading magic bytes mark a song file, an embedded song marks a player, and a marker string
 * marks a zelk executable with or without a song.
 */
#include "songfile.h"

#include "base/embeddedsong.h"
#include "base/virtualfile.h"
#include "model/song.h"
#include "songfile/songbinary.h"

#include <QFile>

#include <algorithm>

namespace {

bool startsWithMagic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The length is given because the first byte is zero and would end a C string. A file shorter
    // than four bytes does not match.
    return file.read(4) == QByteArray("\x00\x01\x67\x72", 4);
}

} // namespace

QByteArray SongFile::playerMarker()
{
    // Put together at run time, so that this tool's own file does not hold it.
    return QByteArray("ZELK-PLAYER-") + QByteArray("EXECUTABLE-1");
}

bool SongFile::isZelkExecutable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const EmbeddedSongLocation song = locateEmbeddedSong(path);
    // The search stops where an embedded song begins, so that a marker within the song's data does
    // not count.
    const qint64 end = song.found ? static_cast<qint64>(song.offset) : file.size();
    const QByteArray marker = playerMarker();
    // In pieces, so that a large file is not read at once; pieces overlap by the marker's size.
    constexpr qint64 PIECE = 1 << 20;
    for (qint64 at = 0; at < end; at += PIECE) {
        if (!file.seek(at))
            return false;
        // The marker has 24 bytes: one that starts at 1048570 ends at 1048594, past the step of
        // 1048576 but within the 1048600 bytes read here.
        const QByteArray piece = file.read(std::min<qint64>(PIECE + marker.size(), end - at));
        if (piece.contains(marker))
            return true;
    }
    return false;
}

qint64 SongFile::songOffset(const QString &path)
{
    if (!isPlayer(path))
        return 0;
    return static_cast<qint64>(locateEmbeddedSong(path).offset);
}

bool SongFile::isPlayer(const QString &path)
{
    return !startsWithMagic(path) && locateEmbeddedSong(path).found;
}

std::unique_ptr<Song> SongFile::read(const QString &path)
{
    if (!QFile::exists(path))
        throw FileNotFoundException("File not found: " + path, path);
    if (isPlayer(path)) {
        // The factory is shared and keeps this path after the return, for later reads of the
        // tracks' audio.
        theFileFactory.setExecutablePath(path);
    } else if (!startsWithMagic(path)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.read(256).trimmed().startsWith('{'))
            throw ZelkError(path +
                            " is a manifest (JSON), not a song file; check it with \"zelk-song check " +
                            path + "\" or build it with \"zelk-song build " + path + " -o SONG.zlk\"");
    }
    return std::unique_ptr<Song>(readSong(path));
}
