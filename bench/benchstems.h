#pragma once

#include "base/types.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The benchmarks' song material: 8 synthesised, noise-rich stereo stems of 3 minutes,
// encoded with libvorbisenc at quality 0.4, cached in a directory between runs.
namespace benchstems {

constexpr int TRACKS = 8;
constexpr U32 RATE = 44100;
constexpr U32 STEM_FRAMES = 180 * RATE;

// The encoded stems, made (about 25 s on two cores) and stored in cacheDir when missing.
std::vector<QByteArray> loadOrMakeStems(const QString &cacheDir);

} // namespace benchstems
