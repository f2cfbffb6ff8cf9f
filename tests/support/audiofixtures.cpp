#include "audiofixtures.h"

#include "vorbisencoder.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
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

namespace {

struct MemorySource
{
    const QByteArray *data;
    long position = 0;
};

size_t readMemory(void *ptr, size_t size, size_t count, void *source)
{
    auto *s = static_cast<MemorySource *>(source);
    const size_t available = static_cast<size_t>(s->data->size() - s->position);
    const size_t items = size ? std::min(count, available / size) : 0;
    std::memcpy(ptr, s->data->constData() + s->position, items * size);
    s->position += static_cast<long>(items * size);
    return items;
}

int seekMemory(void *source, ogg_int64_t offset, int whence)
{
    auto *s = static_cast<MemorySource *>(source);
    const long base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->position : s->data->size();
    const long target = base + static_cast<long>(offset);
    if (target < 0 || target > s->data->size())
        return -1;
    s->position = target;
    return 0;
}

long tellMemory(void *source)
{
    return static_cast<MemorySource *>(source)->position;
}

} // namespace

std::vector<float> decode(const QByteArray &ogg)
{
    MemorySource source{&ogg};
    OggVorbis_File file;
    const ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) < 0)
        throw std::runtime_error("not an Ogg Vorbis stream");
    const int channels = ov_info(&file, -1)->channels;
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(ov_pcm_total(&file, -1)) * 2);
    int section = 0;
    float **pcm = nullptr;
    long n;
    while ((n = ov_read_float(&file, &pcm, 4096, &section)) > 0) {
        for (long i = 0; i < n; ++i) {
            out.push_back(pcm[0][i]);
            out.push_back(pcm[channels > 1 ? 1 : 0][i]);
        }
    }
    ov_clear(&file);
    if (n < 0)
        throw std::runtime_error("decoding failed");
    return out;
}

} // namespace audiofixtures
