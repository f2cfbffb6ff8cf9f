// Playback that holds: the document's render-ahead (its render thread a buffer ahead of the
// stream's callback) played in real time on the bench song with its 8 stems as 32 and as 64
// tracks at a tempo, optionally beside busy processes. A thread stands in for the sound card:
// it takes a buffer every 92.9 ms, as the device's callback would. Prints, per track count,
// the buffers the callback found not rendered (each a dropout), the worst render's wall and
// CPU time, the mean CPU time of a render (which sets the share of a core that playback
// needs) and the process's CPU time against the wall clock. See README.md.
//   bench_playback [seconds] [tempo] [hogs] [cache-dir]
#include "base/logger.h"
#include "benchstems.h"
#include "output/audiooutput.h"
#include "doc/zelkdoc.h"
#include "model/song.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef ZELK_BENCH_CACHE
#define ZELK_BENCH_CACHE "stem-cache"
#endif

namespace {

constexpr U32 BUFFER = AudioOutput::BUFFER_SIZE;
constexpr double BUFFER_S = double(BUFFER) / AudioOutput::SAMPLE_RATE;

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wraps the document's render to time each buffer on the thread that renders it.
class TimedSource : public AudioSource
{
public:
    explicit TimedSource(ZelkDoc *doc) : _doc(doc) {}
    bool audioCallback(std::int16_t *output, unsigned long frames) override
    {
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = threadCpuMs();
        const bool more = _doc->audioCallback(output, frames);
        const double used = threadCpuMs() - cpu;
        worstCpuMs = std::max(worstCpuMs, used);
        totalCpuMs += used;
        worstWallMs = std::max(
            worstWallMs,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count());
        ++renders;
        return more;
    }
    double worstCpuMs = 0.0;
    double worstWallMs = 0.0;
    double totalCpuMs = 0.0;
    int renders = 0;

private:
    ZelkDoc *_doc;
};

struct Figures
{
    int buffers = 0;
    U32 late = 0;
    double worstCpuMs = 0.0;
    double worstWallMs = 0.0;
    double meanCpuMs = 0.0;
    double core = 0.0;
    bool realTime = false;
};

Figures play(const QString &cacheDir, const std::vector<QByteArray> &eight, int tracks, int tempo,
             double seconds)
{
    std::vector<QByteArray> stems;
    for (int i = 0; i < tracks; ++i)
        stems.push_back(eight[size_t(i) % eight.size()]);
    const QString songFile = cacheDir + QString("/bench-song-%1.zlk").arg(tracks);
    if (!benchstems::writeSongFile(songFile, stems))
        std::exit(1);
    ZelkDoc doc;
    doc.setSong(benchstems::makeSong(songFile, stems));
    doc.setTempoPitch({tempo, 0});
    TimedSource source(&doc);
    AudioOutput &output = doc.output();
    output.setSource(&source);
    output.startRendering();

    const int buffers = int(seconds / BUFFER_S);
    std::vector<std::int16_t> block(size_t(BUFFER) * 2);
    const double cpuBefore = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    // The sound card: a buffer every 92.9 ms, whatever the render does.
    for (int i = 0; i < buffers; ++i) {
        std::this_thread::sleep_until(start + std::chrono::duration<double>(BUFFER_S * i));
        output.play(block.data(), BUFFER, 0.0, 0.0);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    output.stopRendering();
    Figures f;
    f.buffers = buffers;
    f.late = output.lateBuffers();
    f.worstCpuMs = source.worstCpuMs;
    f.worstWallMs = source.worstWallMs;
    f.meanCpuMs = source.renders > 0 ? source.totalCpuMs / source.renders : 0.0;
    f.core = cpu / wall;
    f.realTime = output.isRealTime();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Logger::root().setLevel(Logger::ERROR);
    const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 30.0;
    const int tempo = argc > 2 ? std::atoi(argv[2]) : 80;
    const int hogs = argc > 3 ? std::atoi(argv[3]) : 0;
    const QString cacheDir = argc > 4 ? QString(argv[4]) : QString(ZELK_BENCH_CACHE);
    const std::vector<QByteArray> eight = benchstems::loadOrMakeStems(cacheDir);

    // Busy processes beside playback, as other programs keeping the cores busy.
    std::vector<pid_t> children;
    for (int i = 0; i < hogs; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        children.push_back(pid);
    }

    std::printf("%.0f s of playback at %d %% beside %d busy processes; a buffer is %u frames, %.1f ms\n",
                seconds, tempo, hogs, BUFFER, BUFFER_S * 1000.0);
    std::printf("%7s %8s %6s %14s %14s %13s %10s %10s\n", "tracks", "buffers", "late", "worst wall ms",
                "worst cpu ms", "mean cpu ms", "core", "real-time");
    double cpu32 = 0.0;
    for (const int tracks : {32, 64}) {
        const Figures f = play(cacheDir, eight, tracks, tempo, seconds);
        std::printf("%7d %8d %6u %14.2f %14.2f %13.2f %9.1f%% %10s\n", tracks, f.buffers, f.late,
                    f.worstWallMs, f.worstCpuMs, f.meanCpuMs, 100.0 * f.core, f.realTime ? "yes" : "no");
        if (tracks == 32)
            cpu32 = f.meanCpuMs;
        else
            std::printf("64 tracks take %.2f times the CPU per buffer of 32 (goal: at most 2)\n",
                        f.meanCpuMs / cpu32);
    }
    for (const pid_t pid : children) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}
