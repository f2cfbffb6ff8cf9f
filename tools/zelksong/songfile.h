#pragma once

#include <QString>

#include <memory>

class Song;

// Opens what the tool's commands are given: a song file, a mix file, or a self-playing player
// that carries a song (then the file factory is pointed at it, so that the tracks' audio is
// read from the song inside it).
class SongFile
{
public:
    // Throws the reader's messages, FileNotFoundException for a missing file.
    static std::unique_ptr<Song> read(const QString &path);
    // True when the file is an executable carrying a song rather than a song file.
    static bool isPlayer(const QString &path);
    // Where the song lies in a player (0 for a song file): track offsets count from there.
    static qint64 songOffset(const QString &path);

    // The bytes every zelk executable carries (and this tool does not), by which embed knows
    // a player from any other file.
    static QByteArray playerMarker();
    // True when path is a zelk executable (with or without a song).
    static bool isZelkExecutable(const QString &path);
};
