// How much faster zelk-song builds a song from WAV stems when the stems are encoded in
// parallel: the same manifest built with one worker and with one per core, best of a few runs
// each, and whether the two song files are byte-identical. Prints figures; asserts nothing.
//   bench_songbuild [cache-dir] [repeats] [stems] [seconds]
#include "base/zelkerror.h"
#include "songmaker/progress.h"
#include "songmaker/songbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int RATE = 44100;

// A stem with something for the encoder to work on: a few partials with a tremolo and
// low-passed noise in bursts, different for every track.
void writeStem(const QString &path, int track, int seconds)
{
    SF_INFO info = {};
    info.samplerate = RATE;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    // Each track starts its noise from its own seed, 12345 for track 0 and 20264 for track 1, so a
    // stem comes out the same whenever it is made again.
    std::uint32_t seed = 12345u + 7919u * static_cast<std::uint32_t>(track);
    float low = 0;
    const double base = 55.0 * (1 + track);
    std::vector<float> block(4096 * 2);
    const long total = static_cast<long>(seconds) * RATE;
    for (long at = 0; at < total; at += 4096) {
        const long n = std::min<long>(4096, total - at);
        for (long i = 0; i < n; ++i) {
            const double t = static_cast<double>(at + i) / RATE;
            // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The top 24
            // bits, divided by 2^23 and lowered by 1, give noise from -1 to just below 1.
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            low += 0.05f * (noise - low);
            // Tracks pulse once, twice or three times a second by track % 3: full level for the
            // first fifth of each period, 0.2 for the rest.
            const double burst = std::fmod(t * (1 + track % 3), 1.0) < 0.2 ? 1.0 : 0.2;
            double v = 0;
            for (int k = 1; k <= 4; ++k)
                v += std::sin(2 * M_PI * base * k * t) / k;
            // The four partials sum to at most 2.083, so the tone stays within 0.2 * 1.3 * 2.083 =
            // 0.54. With up to 0.4 of noise the left sample stays below 1, the full scale of
            // libsndfile's float input.
            v *= 0.2 * (1 + 0.3 * std::sin(2 * M_PI * 3 * t));
            v += 0.4 * burst * low;
            block[static_cast<std::size_t>(i) * 2] = static_cast<float>(v);
            block[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(0.8 * v + 0.1 * noise);
        }
        sf_writef_float(file, block.data(), n);
    }
    sf_close(file);
}

// Sums the CPU time of all threads in the process, so a parallel build can show more CPU than wall
// time.
double processCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Timing
{
    // Larger than a real run, so the first build replaces it.
    double wall = 1e9;
    double cpu = 0;
};

// Keeps the run with the shortest wall-clock time.
void build(const QString &manifest, const QString &output, unsigned jobs, Timing *best)
{
    SongBuilder::Settings settings;
    settings.jobs = jobs;
    Progress progress(false);
    QStringList warnings;
    QElapsedTimer timer;
    const double cpu = processCpuSeconds();
    timer.start();
    SongBuilder::build(manifest, output, settings, progress, &warnings);
    const double wall = timer.nsecsElapsed() / 1e9;
    // The CPU figure goes with the fastest run and is not a minimum of its own: after 12 s and
    // then 10 s, both figures come from the second run. A build that throws leaves best as it was.
    if (wall < best->wall)
        *best = Timing{wall, processCpuSeconds() - cpu};
}

// The machine's load over the last minute: other processes taking the cores hide the gain.
QString loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).section(' ', 0, 0) : "?";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // An empty first argument also selects the default directory, so the later arguments can be
    // given without naming one.
    const QString dir = argc > 1 && argv[1][0] ? QString(argv[1]) : QString(ZELK_BENCH_CACHE);
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    const int stems = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    const int seconds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 150;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    QDir().mkpath(dir);

    QStringList tracks;
    for (int i = 0; i < stems; ++i) {
        // The length is part of the name, so another duration gets its own files. A change to
        // writeStem does not show in the name: delete the old stems after one.
        const QString name = QString("stem%1-%2s.wav").arg(i).arg(seconds);
        if (!QFile::exists(QDir(dir).filePath(name))) {
            std::printf("synthesising %s\n", qPrintable(name));
            writeStem(QDir(dir).filePath(name), i, seconds);
        }
        tracks << QString(R"({"name": "Track %1", "stem": "%2"})").arg(i).arg(name);
    }
    const QString manifest = QDir(dir).filePath("bench.json");
    QFile file(manifest);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QString(R"({"name": "Bench", "identifier": "bench-songbuild", "quality": 0.4,
  "tracks": [%1], "sections": [{"name": "A", "length": "%2s"}]})")
                       .arg(tracks.join(", "))
                       .arg(seconds)
                       .toUtf8()) < 0)
        return 1;
    // Flushes the manifest to disk before the builder opens it by name.
    file.close();

    std::printf("%d WAV stems of %d s (44,100 Hz stereo), quality 0.4, %u cores, best of %d\n", stems, seconds,
                cores, repeats);
    Timing serial, parallel;
    const QString serialSong = QDir(dir).filePath("serial.zlk");
    const QString parallelSong = QDir(dir).filePath("parallel.zlk");
    try {
        // Serial and parallel builds alternate, so a slow change in the machine's load falls on
        // both.
        for (int r = 0; r < repeats; ++r) {
            build(manifest, serialSong, 1, &serial);
            build(manifest, parallelSong, 0, &parallel);
        }
    } catch (const ZelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    QFile a(serialSong), b(parallelSong);
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadOnly);
    const bool identical = a.readAll() == b.readAll();
    std::printf("build, 1 worker:         %6.2f s wall, %6.2f s CPU\n", serial.wall, serial.cpu);
    std::printf("build, %u workers:        %6.2f s wall, %6.2f s CPU\n", cores, parallel.wall, parallel.cpu);
    // Wall times are compared. The ideal is capped by the stems as well as the cores: 7 stems on
    // 16 cores give 7.
    std::printf("speed-up:                %6.2fx (ideal %ux)\n", serial.wall / parallel.wall,
                std::min<unsigned>(cores, static_cast<unsigned>(stems)));
    std::printf("load average (1 min):    %s (above 0 means other processes share the cores)\n",
                qPrintable(loadAverage()));
    std::printf("song files identical:    %s (%lld bytes)\n", identical ? "yes" : "NO", static_cast<long long>(a.size()));
    QFile::remove(serialSong);
    QFile::remove(parallelSong);
    // A difference between the songs also shows in the exit status.
    return identical ? 0 : 1;
}
