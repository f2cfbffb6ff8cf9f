#pragma once

#include "base/types.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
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

// The frequency of a tone on the left channel of interleaved 16-bit stereo between frames from
// and to: upward zero crossings, placed between samples by linear interpolation, over the time
// between the first and the last of them; 0 with fewer than two crossings.
double toneFrequency(const std::vector<std::int16_t> &samples, size_t from, size_t to);

} // namespace audiofixtures
