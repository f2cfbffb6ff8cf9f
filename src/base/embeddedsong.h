#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// An executable may carry one song file appended to its end:
//
//   [executable bytes] [song bytes] [song size: 8 bytes, unsigned, big-endian] [EMBEDDED_SONG_MAGIC]
//
// The trailer is the last EMBEDDED_SONG_TRAILER_SIZE bytes of the file. Everything in it is
// untrusted: a file whose trailer lacks the magic, or claims more song bytes than the file
// holds before the trailer, carries no song.
inline constexpr char EMBEDDED_SONG_MAGIC[8] = {'Z', 'E', 'L', 'K', 'S', 'O', 'N', 'G'};
inline constexpr std::size_t EMBEDDED_SONG_TRAILER_SIZE = 8 + sizeof(EMBEDDED_SONG_MAGIC);

// Where the song lies in an executable file (byte offsets from the file's start).
struct EmbeddedSongLocation
{
    bool found = false;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Reads the trailer of the file; found is false when the file carries no song or cannot be read.
EmbeddedSongLocation locateEmbeddedSong(const QString &executable);

// Writes output as a copy of executable (without any song it already carries) followed by the
// bytes of the song file and the trailer; output keeps the executable's permissions. Output may
// be the executable itself. Throws a message on failure, leaving output untouched.
void embedSong(const QString &executable, const QString &song, const QString &output);

// A copy of the song carried by the executable. Throws FileNotFoundException ("Unable to find
// embedded data", file name "Embedded data") when it carries none.
QByteArray readEmbeddedSong(const QString &executable);

// The song carried by the executable, mapped read-only for the rest of the process (each
// version of a file is mapped once). Throws FileNotFoundException when there is none, or the
// message "Unable to load embedded data" / "Unable to determine size of embedded data".
struct EmbeddedSongBytes
{
    const unsigned char *data;
    std::size_t size;
};
EmbeddedSongBytes mapEmbeddedSong(const QString &executable);
