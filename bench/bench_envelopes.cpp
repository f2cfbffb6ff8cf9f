// Waveform overviews of a song of 8 tracks of 3 minutes: from a cold cache (every track
// decoded, in parallel) and from the disk cache. Prints figures; see README.md.

#include "base/logger.h"
#include "encode/oggmemorysource.h"
#include "gui/views/envelopecache.h"
#include "model/song.h"
#include "benchstems.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#ifndef ZELK_BENCH_CACHE
// Taken only when the build sets no directory of its own; being relative, it is resolved against
// the working directory.
#define ZELK_BENCH_CACHE "stem-cache"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of all threads of this process added together, so with workers decoding in parallel it
// can exceed the wall time.
double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct Run
{
    double wall;
    double cpu;
    EnvelopeCache::Counts counts;
};

// From setSong to the last envelopeReady, through the event loop as the grid sees them.
Run openSong(const Song *song, const QString &cacheDir)
{
    // A new cache object for each call, so a second call with the same directory can reuse only
    // what the first left on disk.
    EnvelopeCache cache(cacheDir);
    int ready = 0;
    QEventLoop loop;
    QObject::connect(&cache, &EnvelopeCache::envelopeReady, [&] {
        if (++ready == benchstems::TRACKS)
            loop.quit();
    });
    // Bounds the wait: if some envelope never arrives, the loop ends after 60 s instead of
    // hanging.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double cpuBefore = processSeconds();
    const auto start = Clock::now();
    cache.setSong(song);
    // Signals may already have arrived during setSong, and a quit() before exec() has no effect;
    // entering the loop with all tracks counted would wait for the timer.
    if (ready < benchstems::TRACKS)
        loop.exec();
    const Run run{std::chrono::duration<double>(Clock::now() - start).count(), processSeconds() - cpuBefore,
                  cache.counts()};
    // A shortfall is only reported; the run's figures are still returned and enter the medians.
    if (ready != benchstems::TRACKS)
        std::fprintf(stderr, "only %d of %d envelopes arrived\n", ready, benchstems::TRACKS);
    return run;
}

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The baseline: decoding the 8 streams with ov_read_float alone, one after another, in CPU
// time of this thread (not lengthened by other processes taking the core).
double decodeOnlyCpu(const std::vector<QByteArray> &stems)
{
    const double before = threadSeconds();
    for (const QByteArray &stem : stems) {
        OggMemorySource source(stem);
        OggVorbis_File decoder;
        if (source.open(&decoder) < 0) {
            std::fprintf(stderr, "not a Vorbis stream\n");
            std::exit(1);
        }
        float **pcm;
        int link;
        // ov_read_float returns 0 at the end of the stream and a negative value on an error; both
        // end the loop. The samples stay in the decoder's own buffers, so there is nothing to copy
        // or free.
        while (ov_read_float(&decoder, &pcm, 4096, &link) > 0) {
        }
        ov_clear(&decoder);
    }
    return threadSeconds() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::ERROR);
    const QString stemDir = argc > 1 && argv[1][0] ? QString(argv[1]) : QString(ZELK_BENCH_CACHE);
    // Text that is no number gives 0 and is raised to 1, so the result vectors are never empty,
    // which best and median below rely on.
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    const std::vector<QByteArray> stems = benchstems::loadOrMakeStems(stemDir);
    const QString songFile = stemDir + "/envelope-song.zlk";
    auto song = std::make_unique<Song>("bench", "", "bench-envelopes", "", "", 0.0f);
    if (!benchstems::writeSongFile(songFile, stems))
        return 1;
    // All tracks share one file, so each needs its own offset and length. The first stem is taken
    // to start at 64 and the others to follow without gaps: stems of 1000 and 2000 bytes give
    // offsets 64, 1064 and 3064.
    U32 offset = 64;
    for (int i = 0; i < benchstems::TRACKS; ++i) {
        auto *track = new Track(QString("track%1").arg(i), songFile, "vorbis", offset, U32(i));
        track->options()->set("file_length", QString::number(stems[size_t(i)].size()));
        song->tracks()->add(track);
        offset += U32(stems[size_t(i)].size());
    }
    std::printf("Envelopes of %d tracks x %.0f s, %d worker threads, %d repeats (best and median)\n",
                benchstems::TRACKS, double(benchstems::STEM_FRAMES) / benchstems::RATE,
                std::max(1, QThread::idealThreadCount()), repeats);

    std::vector<double> decodeCpu, cold, coldCpu, warm, warmCpu;
    for (int r = 0; r < repeats; ++r) {
        decodeCpu.push_back(decodeOnlyCpu(stems));
        // A new empty directory for each repeat makes the first openSong compute everything; the
        // second must get the same directory to find the results on disk.
        QTemporaryDir cacheDir;
        const Run first = openSong(song.get(), cacheDir.path());
        const Run second = openSong(song.get(), cacheDir.path());
        cold.push_back(first.wall);
        coldCpu.push_back(first.cpu);
        warm.push_back(second.wall);
        warmCpu.push_back(second.cpu);
        std::printf("Run %d: decode only CPU %.2f s; cold cache %.3f s (CPU %.2f s, %d computed), disk cache %.1f ms "
                    "(CPU %.1f ms, %d read)\n",
                    r + 1, decodeCpu.back(), first.wall, first.cpu, first.counts.computed, second.wall * 1000,
                    second.cpu * 1000, second.counts.fromDisk);
    }
    auto best = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
    // Takes a copy because sorting reorders it. For an even count this is the upper of the two
    // middle values: with 4 runs, index 2, the third smallest.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    // The figure per core is the wall time a perfectly even spread would give: 4 s of CPU over 8
    // cores is 0.5 s.
    std::printf("\nCold cache: best %.3f s, median %.3f s (goal <= 1.5 s); CPU %.2f s (decode only %.2f s), "
                "%.2f s a core over %d cores\n",
                best(cold), median(cold), median(coldCpu), median(decodeCpu),
                median(coldCpu) / std::max(1, QThread::idealThreadCount()), std::max(1, QThread::idealThreadCount()));
    std::printf("Disk cache: best %.1f ms, median %.1f ms (goal < 50 ms); CPU %.1f ms\n", best(warm) * 1000,
                median(warm) * 1000, median(warmCpu) * 1000);
    return 0;
}
