#include "songfile.h"

#include "base/embeddedsong.h"
#include "base/virtualfile.h"
#include "model/song.h"
#include "songfile/songbinary.h"

#include <QFile>

namespace {

bool startsWithMagic(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(4) == QByteArray("\x00\x01\x67\x72", 4);
}

} // namespace

bool SongFile::isPlayer(const QString &path)
{
    return !startsWithMagic(path) && locateEmbeddedSong(path).found;
}

std::unique_ptr<Song> SongFile::read(const QString &path)
{
    if (!QFile::exists(path))
        throw FileNotFoundException("File not found: " + path, path);
    if (isPlayer(path))
        theFileFactory.setExecutablePath(path);
    return std::unique_ptr<Song>(readSong(path));
}
