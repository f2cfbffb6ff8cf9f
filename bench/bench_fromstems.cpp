// A song from stems: the analysis alone (reading the stems, tempo, downbeats, sections) and the
// whole `zelk-song from-stems` against `zelk-song build` of the same stems with a hand-written
// manifest, and the peak resident size. Prints figures; asserts nothing.
//   bench_fromstems [cache-dir] [stems] [seconds] [analysis]
// With "analysis" only the analysis runs (for long sets: its peak resident size).
#include "base/zelkerror.h"
#include "stems/stemanalysis.h"
#include "stems/stemset.h"
#include "zelksongcommand.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sndfile.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr double BPM = 124;

// A stem that plays in some stretches of 16 bars and not in others: beats with partials and
// noise, different for every track, so the analysis has tempo and sections to find.
void writeStem(const QString &path, int track, int seconds)
{
    SF_INFO info = {};
    info.samplerate = RATE;
    // Long stems are mono, to spare the disk; the analysis reads them as it reads stereo ones.
    info.channels = seconds > 600 ? 1 : 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::uint32_t seed = 4711u + 7919u * static_cast<std::uint32_t>(track);
    const double beat = 60.0 / BPM;
    const double base = 55.0 * (1 + track % 5);
    std::vector<float> block(4096 * 2);
    const long total = static_cast<long>(seconds) * RATE;
    for (long at = 0; at < total; at += 4096) {
        const long n = std::min<long>(4096, total - at);
        for (long i = 0; i < n; ++i) {
            const double t = static_cast<double>(at + i) / RATE;
            const int stretch = static_cast<int>(t / (beat * 64));
            const bool plays = track < 2 || ((stretch + track) % 3 != 0);
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            double v = 0;
            if (plays) {
                const double inBeat = std::fmod(t, beat) / beat;
                const double hit = std::exp(-inBeat * (8 + track));
                const double hz = base * (1 + (stretch % 2) * 0.25);
                v = 0.3 * hit * std::sin(2 * M_PI * hz * t) + 0.1 * hit * noise * (track % 2);
            }
            if (info.channels == 1) {
                block[static_cast<std::size_t>(i)] = static_cast<float>(v);
            } else {
                block[static_cast<std::size_t>(i) * 2] = static_cast<float>(v);
                block[static_cast<std::size_t>(i) * 2 + 1] = static_cast<float>(0.9 * v);
            }
        }
        sf_writef_float(file, block.data(), n);
    }
    sf_close(file);
}

double seconds(QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double cpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long peakKb()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString cache = argc > 1 ? argv[1] : ZELK_BENCH_CACHE;
    const int count = argc > 2 ? std::atoi(argv[2]) : 8;
    const int length = argc > 3 ? std::atoi(argv[3]) : 240;
    const QString stems = QString("%1/stems-%2x%3").arg(cache).arg(count).arg(length);
    QDir().mkpath(stems);
    const char *names[] = {"drums", "bass", "guitar", "keys", "strings", "lead", "vocals", "fx"};
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString file =
            QString("%1/%2%3.wav").arg(stems, names[i % 8]).arg(i >= 8 ? QString::number(i) : "");
        if (!QFileInfo::exists(file))
            writeStem(file, i, length);
        files << file;
    }

    // The analysis alone, in this process.
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    double analysis = 0;
    try {
        const StemSet set = StemSet::collect({stems});
        const StemStructure structure = StemAnalysis::analyse(set, {});
        analysis = seconds(timer);
        std::printf(
            "analysis: %d stems of %d s: %.2f s wall, %.2f s CPU; %.2f bpm (made at %.0f), %zu sections, "
            "peak RSS %ld MB\n",
            count, length, analysis, cpuSeconds() - cpu, structure.bpm, BPM, structure.sections.size(),
            peakKb() / 1024);
    } catch (const ZelkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }

    if (argc > 4 && QString(argv[4]) == "analysis")
        return 0;

    // The same stems by hand: sections every 16 bars.
    const QString manifest = cache + "/fromstems-manual.json";
    QString json = "{\"name\": \"Bench\", \"identifier\": \"bench-fromstems\", \"pad\": true, \"options\": "
                   "{\"bpm\": 124}, \"tracks\": [";
    for (int i = 0; i < count; ++i)
        json += QString("%1{\"name\": \"T%2\", \"stem\": \"%3\"}").arg(i ? "," : "").arg(i).arg(files[i]);
    json += "], \"sections\": [";
    const int sections = static_cast<int>(length / (60.0 / BPM * 64));
    for (int s = 0; s < sections; ++s)
        json += QString("%1{\"name\": \"S%2\", \"length\": \"16 bars\"}").arg(s ? "," : "").arg(s);
    json += "]}";
    QFile file(manifest);
    if (!file.open(QIODevice::WriteOnly) || file.write(json.toUtf8()) < 0)
        return 1;
    file.close();

    // Wall-clock and CPU time (all threads) of a command run in this process.
    auto timed = [&](const QStringList &arguments) {
        QElapsedTimer t;
        t.start();
        const double before = cpuSeconds();
        FILE *null = std::fopen("/dev/null", "w");
        const int code = ZelkSongCommand::run(arguments, null, stderr);
        std::fclose(null);
        if (code != 0)
            std::exit(1);
        return std::pair(seconds(t), cpuSeconds() - before);
    };
    const auto build = timed({"build", manifest, "-o", cache + "/fromstems-build.zlk", "--quiet"});
    const auto fromStems = timed({"from-stems", stems, "-o", cache + "/fromstems-made.zlk", "--quiet"});
    std::printf("zelk-song build (hand-written manifest): %.2f s wall, %.2f s CPU\n", build.first,
                build.second);
    std::printf("zelk-song from-stems: %.2f s wall, %.2f s CPU\n", fromStems.first, fromStems.second);
    std::printf("from-stems / build: %.2fx wall, %.2fx CPU (goal <= 1.2x); analysis %.2f s (goal <= 10 s)\n",
                fromStems.first / build.first, fromStems.second / build.second, analysis);
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        std::printf("load average: %.2f\n", load[0]);
    return 0;
}
