// Export throughput and real-time load of the Player on a synthesised song of 8 tracks of 3
// minutes. Prints figures; see README.md. The encoded stems are cached between runs.

#include "audio/loadermanager.h"
#include "audio/player.h"
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "encode/oggmemorysource.h"
#include "model/mix.h"
#include "model/song.h"
#include "benchstems.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

#ifndef ZELK_BENCH_CACHE
#define ZELK_BENCH_CACHE "stem-cache"
#endif

namespace {

using benchstems::RATE;
using benchstems::STEM_FRAMES;
using benchstems::TRACKS;
constexpr U32 BUFFER = 4096;
using benchstems::SECTIONS;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread: unlike the wall clock, not lengthened when other processes
// on the machine take the core.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKb()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Decodes each stream from memory with ov_read_float alone: the baseline for the export.
double decodeOnly(const std::vector<QByteArray> &stems, long *frames)
{
    *frames = 0;
    const auto start = Clock::now();
    for (const QByteArray &stem : stems) {
        OggMemorySource source(stem);
        OggVorbis_File file;
        if (source.open(&file) < 0) {
            std::fprintf(stderr, "not a Vorbis stream\n");
            std::exit(1);
        }
        float **pcm;
        int link;
        long n;
        while ((n = ov_read_float(&file, &pcm, int(BUFFER), &link)) > 0)
            *frames += n;
        ov_clear(&file);
    }
    return seconds(Clock::now() - start);
}

// The same decoding, but a buffer of each stream in turn, as a mixer must.
double decodeInterleaved(const std::vector<QByteArray> &stems, long *frames)
{
    *frames = 0;
    const auto start = Clock::now();
    std::vector<OggMemorySource> sources(stems.begin(), stems.end());
    std::vector<OggVorbis_File> files(stems.size());
    for (size_t i = 0; i < stems.size(); ++i) {
        if (sources[i].open(&files[i]) < 0) {
            std::fprintf(stderr, "not a Vorbis stream\n");
            std::exit(1);
        }
    }
    bool any = true;
    while (any) {
        any = false;
        for (OggVorbis_File &file : files) {
            long wanted = BUFFER;
            while (wanted > 0) {
                float **pcm;
                int link;
                const long n = ov_read_float(&file, &pcm, int(wanted), &link);
                if (n <= 0)
                    break;
                wanted -= n;
                *frames += n;
                any = true;
            }
        }
    }
    for (OggVorbis_File &file : files)
        ov_clear(&file);
    return seconds(Clock::now() - start);
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Serves a track with silence without decoding anything: what is left of a render is the
// Player's own work.
class SilentLoader : public Loader
{
public:
    void addTrack(Track *) override {}
    bool readFrames(U32, U32 length, float *buffer) override
    {
        std::memset(buffer, 0, size_t(length) * 8);
        return true;
    }
};

// Passes reads on to the track's real loader and notes them, so that the same reads can be
// timed again without the Player around them.
struct Read
{
    Loader *loader;
    U32 position;
    U32 frames;
};

class RecordingLoader : public Loader
{
public:
    RecordingLoader(Loader *inner, std::vector<Read> *reads) : _inner(inner), _reads(reads) {}
    void addTrack(Track *) override {}
    bool readFrames(U32 position, U32 length, float *buffer) override
    {
        if (_reads)
            _reads->push_back({_inner, position, length});
        return _inner->readFrames(position, length, buffer);
    }

private:
    Loader *_inner;
    std::vector<Read> *_reads;
};

// Renders the whole mix from frame 0; the time of each render goes to times when given.
struct RenderTimes
{
    std::vector<double> wall, cpu;
    std::vector<U32> positions;
};

// Looks a string up in a QHash, whose hashing uses 256-bit vector code on processors that have
// it: work of the kind a GUI thread's event handling does between the buffers of an export.
volatile int hashSink;

void hashLookup()
{
    static const QHash<QString, int> table{{"Volume", 1}};
    hashSink = table.value(QStringLiteral("Volume"));
}

double renderMix(Player &player, std::vector<std::int16_t> &out, RenderTimes *times = nullptr,
                 bool hashBetween = false)
{
    player.setPosition(0);
    const auto start = Clock::now();
    bool end = false;
    while (!end) {
        if (hashBetween)
            hashLookup();
        const U32 from = player.position();
        const auto before = Clock::now();
        const double cpuBefore = threadSeconds();
        end = player.render(out.data(), 1.0f, nullptr, nullptr);
        if (times) {
            times->cpu.push_back(threadSeconds() - cpuBefore);
            times->wall.push_back(seconds(Clock::now() - before));
            times->positions.push_back(from);
        }
    }
    return seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char **argv)
{
    Logger::root().setLevel(Logger::ERROR);
    // An option is not a cache folder: without this, "--help" encoded the stems into a folder
    // of that name.
    if (argc > 1 && argv[1][0] == '-') {
        std::printf("usage: %s [cache-dir] [repeats]\n", argv[0]);
        return std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ? 0 : 2;
    }
    const QString cacheDir = argc > 1 ? QString(argv[1]) : QString(ZELK_BENCH_CACHE);
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    std::vector<QByteArray> stems = benchstems::loadOrMakeStems(cacheDir);
    long encodedBytes = 0;
    for (const QByteArray &s : stems)
        encodedBytes += s.size();
    const QString songFile = cacheDir + "/bench-song.zlk";
    if (!benchstems::writeSongFile(songFile, stems))
        return 1;
    const double stemSeconds = double(STEM_FRAMES) / RATE;
    std::printf(
        "Stems: %d x %.0f s, %.1f MB encoded, %.0f kbit/s on average (decoded they would take %.0f MB)\n",
        TRACKS, stemSeconds, encodedBytes / 1e6, encodedBytes * 8.0 / 1000 / stemSeconds / TRACKS,
        double(TRACKS) * STEM_FRAMES * 8 / 1e6);

    // Made before the Players, so destroyed after them.
    const std::unique_ptr<Song> owner(benchstems::makeSong(songFile, stems));
    Song *song = owner.get();
    const U32 length = song->length();
    auto player = std::make_unique<Player>(song, BUFFER);
    player->init(nullptr);
    std::printf("Mix: %d sections, %u frames (%.1f s), %u buffers of %u frames\n", SECTIONS, length,
                double(length) / RATE, (length + BUFFER - 1) / BUFFER, BUFFER);

    // The reads of one render of the mix, through recording loaders on a second Player.
    std::vector<Read> reads;
    Player recorder(song, BUFFER);
    recorder.init(nullptr);
    for (int i = 0; i < TRACKS; ++i) {
        const QString name = QString("track%1").arg(i);
        recorder.loaders()->adopt(name, new RecordingLoader(recorder.loaders()->loaderFor(name), &reads));
    }
    Player silent(song, BUFFER);
    for (int i = 0; i < TRACKS; ++i)
        silent.loaders()->adopt(QString("track%1").arg(i), new SilentLoader);

    std::vector<std::int16_t> out(BUFFER * 2);
    std::vector<float> scratch(BUFFER * 2);
    std::vector<double> decodeTimes, interleavedTimes, exportTimes, hashedTimes, replayTimes, ownTimes;
    RenderTimes renderTimes;
    for (int r = 0; r < repeats; ++r) {
        long frames = 0;
        decodeTimes.push_back(decodeOnly(stems, &frames));
        long interleavedFrames = 0;
        interleavedTimes.push_back(decodeInterleaved(stems, &interleavedFrames));
        const bool last = r == repeats - 1;
        exportTimes.push_back(renderMix(*player, out, last ? &renderTimes : nullptr));
        hashedTimes.push_back(renderMix(*player, out, nullptr, true));
        ownTimes.push_back(renderMix(silent, out));
        reads.clear();
        renderMix(recorder, out);
        const auto replayStart = Clock::now();
        for (const Read &read : reads)
            read.loader->readFrames(read.position, read.frames, scratch.data());
        replayTimes.push_back(seconds(Clock::now() - replayStart));
        std::printf(
            "Run %d: decode only %.3f s (%ld frames), by buffer in turn %.3f s, export render %.3f s "
            "(ratio %.2f; %.3f s with hashing between buffers); the render's %zu reads alone %.3f s, "
            "the render without decoding %.3f s\n",
            r + 1, decodeTimes.back(), frames, interleavedTimes.back(), exportTimes.back(),
            exportTimes.back() / decodeTimes.back(), hashedTimes.back(), reads.size(), replayTimes.back(),
            ownTimes.back());
    }
    auto best = [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); };
    const double decode = best(decodeTimes);
    const double exportTime = best(exportTimes);
    std::vector<double> ratios;
    for (int r = 0; r < repeats; ++r)
        ratios.push_back(exportTimes[r] / decodeTimes[r]);
    std::printf(
        "\nExport throughput (best of %d): render %.3f s vs decode only %.3f s: ratio %.2f (goal <= 1.10); "
        "%.0fx real time\n",
        repeats, exportTime, decode, exportTime / decode, double(length) / RATE / exportTime);
    // Other work on the machine moves single runs; a run's two figures are taken close together.
    std::printf("  median of the runs' own ratios: %.2f\n", median(ratios));
    std::printf(
        "  the same reads without the Player around them: %.3f s (%.2f x decode only); the Player's own "
        "work: %.3f s (%.2f x)\n",
        best(replayTimes), best(replayTimes) / decode, best(ownTimes), best(ownTimes) / decode);
    std::printf("  with a QHash lookup before every buffer: %.3f s (%.2f x decode only)\n", best(hashedTimes),
                best(hashedTimes) / decode);

    // Buffers within 1,500 frames of a section boundary hold the crossfades and the jumps.
    std::vector<U32> boundaries;
    for (U32 k = 1; k < U32(SECTIONS); ++k) {
        U32 start, end;
        song->sectionRange(k, &start, &end);
        boundaries.push_back(start);
    }
    RenderTimes boundaryTimes;
    for (size_t i = 0; i < renderTimes.wall.size(); ++i) {
        const U32 from = renderTimes.positions[i];
        for (U32 b : boundaries) {
            if (b + 1500 >= from && b < from + BUFFER + 1500) {
                boundaryTimes.wall.push_back(renderTimes.wall[i]);
                boundaryTimes.cpu.push_back(renderTimes.cpu[i]);
                break;
            }
        }
    }
    // After a seek every track must find its place in its stream again.
    RenderTimes seekTimes;
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) {
        player->setPosition(random() % length);
        const auto before = Clock::now();
        const double cpuBefore = threadSeconds();
        player->render(out.data(), 1.0f, nullptr, nullptr);
        seekTimes.cpu.push_back(threadSeconds() - cpuBefore);
        seekTimes.wall.push_back(seconds(Clock::now() - before));
    }

    // The buffer in which a loop of one section wraps back to its start: three wraps of each
    // of the first sections looped.
    // Every buffer after the first wrap goes into loopTimes too: the loaders are primed for
    // the next wrap in those buffers.
    RenderTimes wrapTimes;
    RenderTimes loopTimes;
    for (U32 k = 1; k < std::min<U32>(U32(SECTIONS), 9); ++k) {
        if (!player->setLoop(k, k))
            continue;
        U32 start, end;
        song->sectionRange(k, &start, &end);
        player->setPosition(end - 2 * BUFFER);
        for (int wraps = 0; wraps < 3;) {
            const U32 from = player->position();
            const auto before = Clock::now();
            const double cpuBefore = threadSeconds();
            player->render(out.data(), 1.0f, nullptr, nullptr);
            const double cpu = threadSeconds() - cpuBefore;
            const double wall = seconds(Clock::now() - before);
            if (wraps > 0) {
                loopTimes.cpu.push_back(cpu);
                loopTimes.wall.push_back(wall);
            }
            if (player->position() < from) {
                wrapTimes.cpu.push_back(cpu);
                wrapTimes.wall.push_back(wall);
                ++wraps;
            }
        }
    }
    player->clearLoop();
    // A flip to a second mix (the same arrangement, every other part of each section off) and
    // back, while playing on from random places.
    auto *other = new Mix("Other", "bench", false, song->activeMix());
    song->mixes()->add(other);
    for (MixSection *entry : other->mixSections()->items()) {
        int i = 0;
        for (ZelkMap<MixPart> *parts : entry->parts()->items())
            for (MixPart *part : parts->items())
                part->setOn(i++ % 2 == 0);
    }
    player->setAlternateMix(other);
    RenderTimes flipTimes;
    for (int i = 0; i < 100; ++i) {
        player->setPosition(random() % length);
        player->render(out.data(), 1.0f, nullptr, nullptr);
        player->setPlayingAlternate(i % 2 == 0);
        const auto before = Clock::now();
        const double cpuBefore = threadSeconds();
        player->render(out.data(), 1.0f, nullptr, nullptr);
        flipTimes.cpu.push_back(threadSeconds() - cpuBefore);
        flipTimes.wall.push_back(seconds(Clock::now() - before));
    }
    player->setPlayingAlternate(false);
    player->setAlternateMix(nullptr);

    const double budget = double(BUFFER) / RATE;
    auto ms = [](double s) { return s * 1000.0; };
    auto worst = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf(
        "\nReal-time load of one %u-frame render (the buffer lasts %.1f ms; goal: worst < %.2f ms, 5%%)\n",
        BUFFER, ms(budget), ms(budget) * 0.05);
    auto report = [&](const char *what, const RenderTimes &t) {
        std::printf(
            "  %-19s wall median %.3f ms, 99th percentile %.3f ms, worst %.3f ms (%.2f%% of the buffer); "
            "CPU worst %.3f ms (%.2f%%)\n",
            what, ms(median(t.wall)), ms(percentile(t.wall, 0.99)), ms(worst(t.wall)),
            100 * worst(t.wall) / budget, ms(worst(t.cpu)), 100 * worst(t.cpu) / budget);
    };
    report("playing on:", renderTimes);
    std::printf("  (%zu buffers)\n", renderTimes.wall.size());
    report("section boundaries:", boundaryTimes);
    std::printf("  (%zu buffers)\n", boundaryTimes.wall.size());
    report("first after a seek:", seekTimes);
    std::printf("  (%zu seeks)\n", seekTimes.wall.size());
    report("loop wraps:", wrapTimes);
    std::printf("  (%zu wraps)\n", wrapTimes.wall.size());
    report("looping on:", loopTimes);
    std::printf("  (%zu buffers after the first wrap of each loop, wraps included)\n", loopTimes.wall.size());
    report("A/B flips:", flipTimes);
    std::printf("  (%zu flips)\n", flipTimes.wall.size());
    std::printf("\nMemory: peak resident %.1f MB, now %.1f MB; encoded data %.1f MB, held three times (the "
                "benchmark's copy and two Players' copies); decoded audio would be %.0f MB\n",
                peakRssKb() / 1024.0, currentRssKb() / 1024.0, encodedBytes / 1e6,
                double(TRACKS) * STEM_FRAMES * 8 / 1e6);
    return 0;
}
