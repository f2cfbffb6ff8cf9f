#pragma once

#include "base/types.h"

#include <QByteArray>
#include <QString>

#include <vector>

class Song;

// The benchmarks' song material: 8 synthesised, noise-rich stereo stems of 3 minutes,
// encoded with libvorbisenc at quality 0.4, cached in a directory between runs.
namespace benchstems {

constexpr int TRACKS = 8;
constexpr U32 RATE = 44100;
constexpr U32 STEM_FRAMES = 180 * RATE;
// The song: 12 sections of 658,000 frames (14.9 s), from frame 20,000 of every recording.
constexpr int SECTIONS = 12;
constexpr U32 SECTION_LENGTH = 658000;
constexpr U32 FIRST_POSITION = 20000;

// The encoded stems, made (about 25 s on two cores) and stored in cacheDir when missing.
std::vector<QByteArray> loadOrMakeStems(const QString &cacheDir);
// Where loadOrMakeStems keeps a track's stem (an Ogg Vorbis file).
QString stemPath(const QString &cacheDir, int track);

// Writes the stems one after another into songFile, behind 64 bytes, as in a song file.
// False, with a message on standard error, when the file cannot be written.
bool writeSongFile(const QString &songFile, const std::vector<QByteArray> &stems);
// The benchmarks' song over the stems, which lie one after another from byte 64 of songFile:
// 12 sections of 14.9 s played in order, every part on, a track for each stem (the stems
// may be given more than once: 32 tracks over the 8 stems, for example). Some tracks take a pick-up before
// their section or ring on after it, so that each section boundary has crossfades; one track
// has a gap in every section; half the tracks have a volume line. The caller owns it.
Song *makeSong(const QString &songFile, const std::vector<QByteArray> &stems);

} // namespace benchstems
