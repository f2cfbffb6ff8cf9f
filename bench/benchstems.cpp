#include "benchstems.h"

#include "encode/vorbisencoder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <thread>

namespace benchstems {

namespace {

constexpr float QUALITY = 0.4f;
// Bump when the synthesis changes, so that old caches are not used.
constexpr int STEM_VERSION = 1;

// A noise-rich stem: low-passed noise, a few partials with a tremolo, and a rhythmic burst,
// different on each side and on each track. Made and encoded one block at a time so that the
// process never holds decoded audio.
QByteArray synthesiseStem(int track)
{
    VorbisEncoder encoder(2, RATE, QUALITY);
    std::mt19937 random(1000 + track);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    const double base = 55.0 * (track + 2);
    float lowLeft = 0, lowRight = 0;
    constexpr U32 BLOCK = 8192;
    std::vector<float> block(BLOCK * 2);
    for (U32 done = 0; done < STEM_FRAMES; done += BLOCK) {
        const U32 n = std::min(BLOCK, STEM_FRAMES - done);
        for (U32 i = 0; i < n; ++i) {
            const double t = double(done + i) / RATE;
            lowLeft += 0.05f * (white(random) - lowLeft);
            lowRight += 0.05f * (white(random) - lowRight);
            const double beat = std::fmod(t * (2.0 + track * 0.25), 1.0);
            const double burst = beat < 0.1 ? (0.1 - beat) * 3.0 : 0.0;
            double tone = 0;
            for (int h = 1; h <= 4; ++h)
                tone += std::sin(2 * std::numbers::pi * base * h * t) / h;
            tone *= 0.08 * (1.0 + 0.3 * std::sin(2 * std::numbers::pi * 0.5 * t));
            block[2 * i] = float(tone + 0.12 * lowLeft + burst * white(random) * 0.2);
            block[2 * i + 1] = float(0.9 * tone + 0.12 * lowRight + burst * white(random) * 0.2);
        }
        encoder.write(block.data(), n);
    }
    return encoder.finish();
}

} // namespace

std::vector<QByteArray> loadOrMakeStems(const QString &cacheDir)
{
    QDir().mkpath(cacheDir);
    std::vector<QByteArray> stems(TRACKS);
    std::vector<int> missing;
    for (int i = 0; i < TRACKS; ++i) {
        QFile file(QString("%1/stem-v%2-%3.ogg").arg(cacheDir).arg(STEM_VERSION).arg(i));
        if (file.open(QIODevice::ReadOnly))
            stems[i] = file.readAll();
        if (stems[i].isEmpty())
            missing.push_back(i);
    }
    if (!missing.empty()) {
        std::printf("Encoding %zu stems of 3 minutes into %s (once) ...\n", missing.size(),
                    qPrintable(cacheDir));
        std::fflush(stdout);
        const auto start = std::chrono::steady_clock::now();
        // Two at a time: the machine this runs on has two cores.
        for (size_t i = 0; i < missing.size(); i += 2) {
            std::vector<std::thread> workers;
            for (size_t j = i; j < std::min(missing.size(), i + 2); ++j)
                workers.emplace_back([&, j] { stems[missing[j]] = synthesiseStem(missing[j]); });
            for (std::thread &w : workers)
                w.join();
        }
        for (int i : missing) {
            QFile file(QString("%1/stem-v%2-%3.ogg").arg(cacheDir).arg(STEM_VERSION).arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(stems[i]) != stems[i].size())
                std::fprintf(stderr, "warning: could not cache %s\n", qPrintable(file.fileName()));
        }
        std::printf("  encoded in %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return stems;
}

} // namespace benchstems
