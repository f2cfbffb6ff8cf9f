/*
 * Synthesises interleaved float signals, takes them through Vorbis encoding and back, and measures
 * the pitch of 16-bit samples. The sample vectors carry neither channel count nor rate, so callers
 * must keep these consistent between calls. The pitch measurement assumes RATE.
 */
#include "audiofixtures.h"

#include "encode/oggmemorysource.h"
#include "encode/vorbisencoder.h"

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace audiofixtures {

std::vector<float> stereoSine(U32 frames, double hz, float amplitude)
{
    std::vector<float> out(static_cast<std::size_t>(frames) * 2);
    for (U32 i = 0; i < frames; ++i) {
        const float v = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / RATE));
        out[2 * i] = v;
        out[2 * i + 1] = v / 2;
    }
    return out;
}

std::vector<float> noise(U32 frames, int channels, unsigned seed, float amplitude)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    std::vector<float> out(static_cast<std::size_t>(frames) * channels);
    for (float &v : out)
        v = distribution(generator);
    return out;
}

QByteArray encode(const std::vector<float> &interleaved, int channels, long rate, float quality)
{
    return VorbisEncoder::encode(interleaved.data(), static_cast<U32>(interleaved.size() / channels),
                                 channels, rate, quality);
}

std::vector<float> decode(const QByteArray &ogg)
{
    OggMemorySource source(ogg);
    OggVorbis_File file;
    if (source.open(&file) < 0)
        throw std::runtime_error("not an Ogg Vorbis stream");
    const int channels = ov_info(&file, -1)->channels;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(ov_pcm_total(&file, -1)) * 2);
    int section = 0;
    float **pcm = nullptr;
    long n;
    // n counts frames per channel, is 0 at the end of the stream and negative on an error or a
    // hole in the data, so its last value tells success from failure.
    while ((n = ov_read_float(&file, &pcm, 4096, &section)) > 0) {
        for (long i = 0; i < n; ++i) {
            out.push_back(pcm[0][i]);
            out.push_back(pcm[channels > 1 ? 1 : 0][i]);
        }
    }
    // Comes before the check so that the decoder's memory is released when the function throws
    // too.
    ov_clear(&file);
    if (n < 0)
        throw std::runtime_error("decoding failed");
    return out;
}

double toneFrequency(const std::vector<std::int16_t> &samples, size_t from, size_t to)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (size_t i = from + 1; i < to && 2 * i < samples.size(); ++i) {
        const double a = samples[2 * (i - 1)];
        const double b = samples[2 * i];
        if (a < 0.0 && b >= 0.0) {
            // With a = -100 at frame 10 and b = 300 at frame 11, the crossing is at 10 + 100/400 =
            // 10.25.
            const double at = double(i - 1) + a / (a - b);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // N crossings span N - 1 periods: 5 crossings from 10.25 to 410.25 give 4 / 400 * 44100 = 441
    // Hz.
    return crossings < 2 ? 0.0 : (crossings - 1) / (last - first) * RATE;
}

} // namespace audiofixtures
