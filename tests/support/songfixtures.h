#pragma once

#include "base/types.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <string>

class Image;
class Song;

// Songs built in code, with real Ogg Vorbis audio and real pictures, for the file format and
// loader tests.
namespace songfixtures {

// A PNG picture of one colour.
QByteArray png(int width, int height, const QColor &colour);

// An image record holding the bytes of a picture file.
Image *makeImage(const QString &name, const QByteArray &bytes);

// A short stereo Ogg Vorbis stream: a sine of hz.
QByteArray ogg(U32 frames, double hz);

// Whole-file helpers; both throw std::runtime_error on failure.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// A song with everything the format holds: three tracks whose streams lie in audioFile (written
// here, each stream after some unrelated bytes, so that no offset is 0), three sections with
// groups, a pick-up and a tail, two images, a built-in and a saved mix with volume points,
// part states both on and off, and options on every kind of object, some of them not ASCII.
// Completed, the built-in mix active. The caller owns it.
Song *richSong(const QString &audioFile, const QString &uuid = "song-1");

// Adds a mix that is not built in, made from the active mix with some states and points
// changed, so that it differs from every other mix of the song.
void addSavedMix(Song *song, const QString &name);

// Every field of the song, one object a line, in container order; levels as the file stores
// them. With audioLocation false, the tracks' audio file and offset are left out (they change
// when a song is saved).
std::string describe(const Song *song, bool audioLocation = true);

} // namespace songfixtures
