#pragma once

#include "model/song.h"
#include "support/songfixtures.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Files and songs for the producer tool's tests.
namespace toolfixtures {

// Writes a sine (left) and half of it (right; mono files hold the left) with libsndfile in
// the given major format (SF_FORMAT_WAV, SF_FORMAT_FLAC, ...), 16-bit.
void writeAudio(const QString &path, int format, int rate, int channels, long frames, double hz = 440.0);
// An Ogg Vorbis file made with the project's encoder.
QByteArray writeOgg(const QString &path, int rate, int channels, long frames, double hz = 440.0);
using songfixtures::readFile;
using songfixtures::writeFile;
// A small PNG of the given size.
void writePng(const QString &path, int width, int height);

// Every field of the model in a fixed text form, independent of the tool's own writers, so
// that two songs can be compared and a difference shows where it lies. Track offsets and
// audio file names are left out (they depend on where a file was written).
std::string describe(const Song *song);

// Runs a zelk-song command in-process; returns the exit code and fills out and err.
int run(const QStringList &arguments, std::string *out = nullptr, std::string *err = nullptr);

} // namespace toolfixtures
