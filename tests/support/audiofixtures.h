#pragma once

#include "base/types.h"

#include <QByteArray>

#include <vector>

// Small synthesised signals and their Ogg Vorbis encodings for tests.
namespace audiofixtures {

constexpr long RATE = 44100;

// Interleaved stereo frames: a sine of `hz` at `amplitude` on the left, the same sine at
// half amplitude on the right, so swapped channels show.
std::vector<float> stereoSine(U32 frames, double hz, float amplitude = 0.5f);

// Interleaved frames of deterministic noise (same seed, same samples).
std::vector<float> noise(U32 frames, int channels, unsigned seed, float amplitude = 0.3f);

// Encodes interleaved frames at the given quality.
QByteArray encode(const std::vector<float> &interleaved, int channels = 2, long rate = RATE,
                  float quality = 0.4f);

// Decodes a whole Ogg Vorbis stream with libvorbisfile alone, as interleaved stereo (a mono
// stream is doubled to both sides): the independent reference for loader and player tests.
std::vector<float> decode(const QByteArray &ogg);

} // namespace audiofixtures
