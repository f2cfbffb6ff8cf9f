// The cost of tempo and pitch during playback: the audio callback's work per buffer of 4096
// frames (the Player's renders that the stretcher asks for, and the stretcher) on the bench
// song with its 8 stems played as 32 tracks, with the stretcher off and at a few settings.
// Prints figures; see README.md.
//   bench_tempopitch [seconds] [cache-dir]
#include "audio/player.h"
#include "audio/stretcher.h"
#include "base/logger.h"
#include "benchstems.h"
#include "model/song.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#ifndef ZELK_BENCH_CACHE
#define ZELK_BENCH_CACHE "stem-cache"
#endif

namespace {

constexpr U32 BUFFER = 4096;
constexpr int TRACKS = 32;
constexpr double BUFFER_MS = 1000.0 * BUFFER / benchstems::RATE;

// CPU time of the calling thread: not lengthened when other processes take the core.
double threadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The Player's renders, timed apart so that the stretcher's own share can be told.
struct TimedSource : Stretcher::Source
{
    Player *player;
    double renderMs = 0.0;
    int renders = 0;

    explicit TimedSource(Player *p) : player(p) {}
    U32 pull(std::int16_t *samples, U32 *songStart, bool *last) override
    {
        *songStart = player->position();
        const double before = threadMs();
        *last = player->render(samples, 1.0f, nullptr, nullptr);
        renderMs += threadMs() - before;
        ++renders;
        return BUFFER;
    }
};

struct Figures
{
    double meanMs = 0.0;
    double worstMs = 0.0;
    double stretcherMeanMs = 0.0;
    int renders = 0;
};

// Output buffers of `frames` song frames' playback, as the callback makes them.
Figures measure(Player &player, const TempoPitch &tempoPitch, U32 frames)
{
    player.setPosition(0);
    std::vector<std::int16_t> out(size_t(BUFFER) * 2);
    std::vector<double> times;
    TimedSource source(&player);
    double stretchedMs = 0.0;
    if (tempoPitch.isPlain()) {
        while (player.position() < frames) {
            const double before = threadMs();
            player.render(out.data(), 1.0f, nullptr, nullptr);
            times.push_back(threadMs() - before);
        }
    } else {
        Stretcher stretcher(BUFFER, int(benchstems::RATE));
        stretcher.reset(tempoPitch, 0);
        while (player.position() < frames) {
            const double rendered = source.renderMs;
            const double before = threadMs();
            U32 got = 0;
            if (stretcher.fill(out.data(), source, &got) != Stretcher::Fill::Full)
                break;
            const double total = threadMs() - before;
            times.push_back(total);
            stretchedMs += total - (source.renderMs - rendered);
        }
    }
    Figures f;
    for (double t : times) {
        f.meanMs += t;
        f.worstMs = std::max(f.worstMs, t);
    }
    f.meanMs /= double(times.size());
    f.stretcherMeanMs = stretchedMs / double(times.size());
    f.renders = source.renders;
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    Logger::root().setLevel(Logger::ERROR);
    const double seconds = argc > 1 ? std::max(5.0, std::atof(argv[1])) : 60.0;
    const QString cacheDir = argc > 2 ? QString(argv[2]) : QString(ZELK_BENCH_CACHE);

    const std::vector<QByteArray> eight = benchstems::loadOrMakeStems(cacheDir);
    std::vector<QByteArray> stems;
    for (int i = 0; i < TRACKS; ++i)
        stems.push_back(eight[size_t(i) % eight.size()]);
    const QString songFile = cacheDir + "/bench-song-32.zlk";
    if (!benchstems::writeSongFile(songFile, stems))
        return 1;
    const std::unique_ptr<Song> song(benchstems::makeSong(songFile, stems));
    Player player(song.get(), BUFFER);
    player.init(nullptr);
    const U32 frames = std::min(song->length(), U32(seconds * benchstems::RATE));
    std::printf("%d tracks, the first %.0f s of the mix; one buffer is %u frames, %.1f ms\n", TRACKS,
                double(frames) / benchstems::RATE, BUFFER, BUFFER_MS);
    std::printf("%-22s %10s %10s %12s %14s\n", "setting", "mean ms", "worst ms", "worst/buffer",
                "stretcher/core");

    const TempoPitch settings[] = {{100, 0}, {80, 0}, {50, 0}, {150, 0}, {100, 3}, {75, -5}};
    for (const TempoPitch &s : settings) {
        const Figures f = measure(player, s, frames);
        char label[64];
        std::snprintf(label, sizeof label, "%d %% %+d semitones%s", s.tempo, s.pitch,
                      s.isPlain() ? " (off)" : "");
        std::printf("%-22s %10.2f %10.2f %11.1f%% %13.1f%%\n", label, f.meanMs, f.worstMs,
                    100.0 * f.worstMs / BUFFER_MS, 100.0 * f.stretcherMeanMs / BUFFER_MS);
    }
    std::printf("stretcher/core: the stretcher's own mean time per buffer against the buffer's "
                "length, the share of one core it takes during playback (goal: at most 10%%)\n");
    return 0;
}
