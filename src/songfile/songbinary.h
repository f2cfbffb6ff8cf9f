#pragma once

#include "base/types.h"
#include "songfile/saveflags.h"

#include <QString>

class Song;
class VirtualFile;

// The identifiers in the header of a song or mix file.
class ZlkHeader
{
public:
    ZlkHeader(const QString &uuid, const QString &parentUuid) : _uuid(uuid), _parentUuid(parentUuid) {}

    // The file's own identifier.
    const QString &uuid() const { return _uuid; }
    // The song's identifier in a mix file; usually empty in a song file.
    const QString &parentUuid() const { return _parentUuid; }

private:
    QString _uuid;
    QString _parentUuid;
};

// Song and mix files (".zlk"): one big-endian binary format, magic 92018, version 9.0. Every
// function opens its file through theFileFactory and closes it before returning; failures are
// thrown as ZelkError, or its FileNotFoundException for a file to read that does not
// exist. A file's content is untrusted: a corrupt file gives a message naming the file, never
// an assertion or an allocation beyond the file's size. GUI thread (or a batch job).

// The identifiers only. The caller owns the result.
ZlkHeader *readHeader(const QString &file);

// The whole model of a song or mix file (not the audio, which the loaders read later). Tracks
// whose audio lies in this file name it as their audio file. The song is neither completed
// nor checked against its mixes: a mix file names sections it does not hold. The caller owns
// the result.
Song *readSong(const QString &file);
// As above from a file that is already open (not owned), read from its current position;
// name stands for it in messages and in tracks.
Song *readSong(VirtualFile *file, const QString &name);

// Writes a whole song file with the audio of every track copied in after the model, each
// track's offset patched to where its data landed. saveType must contain SAVE_CHAINED. The
// file is replaced only once it is complete, so a failed write leaves the old file as it
// was, and a song may be saved onto a file that its own tracks read from.
void writeSong(const QString &file, const Song *song, int saveType);

// Writes a mix file holding a copy of the song's active mix, named after the file and made
// by the logged-in user, with mixId as the file's identifier. Replaced atomically, as above.
void writeMix(const QString &file, const Song *song, const QString &mixId);

// The name a mix saved to file gets: the text after the last "/", cut before its last ".".
QString mixNameForFile(const QString &file);

// A level (0 to 1) as the file stores it: value × scale, truncated toward zero. A value
// read from a file (the float nearest n / scale) gives n back, although the float product
// can fall short of n by a rounding error.
U32 storedNumber(float value, U32 scale);
