// Export as a user runs it: whole processes, alternating in one run, of `zelk -export` of the
// 8 × 3 minute song against decoding its 8 streams one after another with ov_read_float in
// one thread, and against `sox -m` of the same stems; then, in this process, the offline
// render with one worker against one per core, and whether every render gives the same
// samples. Prints figures; see README.md.
//   bench_export path-to-zelk [rounds] [cache-dir]
//   bench_export --song song-file [cache-dir]
//   bench_export --encode in.wav out.flac|ogg|opus|mp3|wav
#include "audio/offlinerenderer.h"
#include "audio/player.h"
#include "base/logger.h"
#include "base/zelkerror.h"
#include "benchstems.h"
#include "output/audiowriter.h"
#include "encode/oggmemorysource.h"
#include "model/song.h"
#include "songfile/songbinary.h"
#include "songfile/songloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZELK_BENCH_CACHE
#define ZELK_BENCH_CACHE "stem-cache"
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Run
{
    double wall = 0;
    double cpu = 0;
    long peakKb = 0;
    bool ok = false;
};

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs argv as a child process with stdout and stderr discarded; its wall-clock time, CPU time
// (user + system) and peak resident size.
Run runProcess(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (FILE *null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    Run run;
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.wall = std::chrono::duration<double>(Clock::now() - start).count();
        run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        run.peakKb = usage.ru_maxrss;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return run;
}

// The child of the decode-only run: reads each stream into memory and decodes it with
// ov_read_float, one after another.
int decodeOnly(int count, char **files)
{
    long frames = 0;
    for (int i = 0; i < count; ++i) {
        QFile file(QString::fromLocal8Bit(files[i]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        OggMemorySource source(bytes);
        OggVorbis_File decoder;
        if (source.open(&decoder) < 0)
            return 1;
        float **pcm;
        int link;
        long n;
        while ((n = ov_read_float(&decoder, &pcm, 4096, &link)) > 0)
            frames += n;
        ov_clear(&decoder);
    }
    return frames > 0 ? 0 : 1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// FNV-1a over bytes, carried from one call to the next.
std::uint64_t hashBytes(std::uint64_t h, const void *data, size_t n)
{
    const auto *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

constexpr std::uint64_t HASH_START = 14695981039346656037ull;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The samples of the mix, rendered in this process as the export renders them (workers > 0:
// the offline renderer; 0: the Player's own render, buffer by buffer); returns the wall time,
// and the CPU time and the hash of the samples the WAV file holds through cpu and hash.
double renderInProcess(const QString &songFile, unsigned workers, double *cpu, std::uint64_t *hash)
{
    const std::unique_ptr<Song> song(SongLoader(0).load(songFile, true));
    Player player(song.get(), 4096);
    player.init(nullptr);
    const U32 length = song->length();
    constexpr U32 BLOCK = 16;
    std::vector<std::int16_t> out(size_t(4096) * 2);
    std::uint64_t h = HASH_START;
    U32 done = 0;
    const auto start = Clock::now();
    const double cpuStart = processCpuSeconds();
    std::unique_ptr<OfflineRenderer> renderer;
    if (workers > 0)
        renderer = std::make_unique<OfflineRenderer>(&player, workers);
    auto take = [&](const std::int16_t *samples, U32 buffers) {
        const U32 frames = std::min(buffers * 4096, length - done);
        h = hashBytes(h, samples, size_t(frames) * 4);
        done += frames;
        return true;
    };
    if (renderer) {
        // As the export renders: the blocks handed on while the workers go on.
        renderer->renderBlocks(
            BLOCK, 1.0f, [&](std::int16_t *samples, U32 buffers, bool) { return take(samples, buffers); });
    } else {
        bool end = false;
        while (!end) {
            end = player.render(out.data(), 1.0f, nullptr, nullptr);
            take(out.data(), 1);
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    *cpu = processCpuSeconds() - cpuStart;
    *hash = h;
    return wall;
}

std::uint64_t hashWavData(const QString &file)
{
    QFile wav(file);
    if (!wav.open(QIODevice::ReadOnly) || wav.size() < 44)
        return 0;
    wav.seek(44);
    std::uint64_t h = HASH_START;
    while (!wav.atEnd()) {
        const QByteArray piece = wav.read(1 << 20);
        h = hashBytes(h, piece.constData(), size_t(piece.size()));
    }
    return h;
}

double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

} // namespace

// The export's writer alone, fed the samples of a WAV file in the export's blocks (65,536
// frames): the encoding's share of an export, to set against the render's.
int encodeOnly(const char *in, const char *out)
{
    SF_INFO info = {};
    SNDFILE *sf = sf_open(in, SFM_READ, &info);
    if (!sf || info.channels != 2) {
        std::fprintf(stderr, "cannot read %s as stereo: %s\n", in, sf_strerror(sf));
        return 1;
    }
    try {
        const ExportFormat format = ExportFormat::choose(QString::fromLocal8Bit(out), QString(), QString());
        const std::unique_ptr<AudioWriter> writer = AudioWriter::open(
            QString::fromLocal8Bit(out), format, AudioTags(), U32(info.samplerate), U32(info.frames));
        std::vector<std::int16_t> block(size_t(65536) * 2);
        sf_count_t n = 0;
        while ((n = sf_readf_short(sf, block.data(), 65536)) > 0)
            writer->write(block.data(), U32(n));
        writer->finish();
    } catch (const ZelkError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        sf_close(sf);
        return 1;
    }
    sf_close(sf);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--decode") == 0)
        return decodeOnly(argc - 2, argv + 2);
    if (argc == 4 && std::strcmp(argv[1], "--encode") == 0)
        return encodeOnly(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_export path-to-zelk [rounds] [cache-dir]\n");
        return 2;
    }
    const std::string zelk = argv[1];
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // "--song file [cache-dir]" only writes the song file, for profiling the export alone.
    const bool songOnly = std::strcmp(argv[1], "--song") == 0;
    const QString cache = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString(ZELK_BENCH_CACHE);
    for (const char *category : {"zelk.songbinary", "zelk.songloader", "zelk.song", "zelk.player",
                                 "zelk.loader.vorbisloader", "zelk.loadermanager", "zelk.refcountbuffer"})
        Logger::getLogger(category).setLevel(Logger::WARN);

    QTemporaryDir dir;
    // Neither this process nor the jobs touch the user's preferences.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));

    const std::vector<QByteArray> stems = benchstems::loadOrMakeStems(cache);
    std::vector<std::string> stemFiles;
    qint64 encoded = 0;
    for (int i = 0; i < benchstems::TRACKS; ++i) {
        stemFiles.push_back(QFile::encodeName(benchstems::stemPath(cache, i)).toStdString());
        encoded += stems[size_t(i)].size();
    }
    // The song file: the stems written once beside it, then copied into it.
    const QString stemsFile = dir.filePath("stems.bin");
    if (!benchstems::writeSongFile(stemsFile, stems))
        return 1;
    const QString songFile = songOnly ? QString::fromLocal8Bit(argv[2]) : dir.filePath("song.zlk");
    {
        const std::unique_ptr<Song> song(benchstems::makeSong(stemsFile, stems));
        writeSong(songFile, song.get(), SAVE_CHAINED);
    }
    QFile::remove(stemsFile);
    if (songOnly)
        return 0;
    const QString wavFile = dir.filePath("export.wav");
    const std::string self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    const std::string song = QFile::encodeName(songFile).toStdString();
    const std::string wav = QFile::encodeName(wavFile).toStdString();
    const std::string soxOut = QFile::encodeName(dir.filePath("sox.wav")).toStdString();

    std::vector<std::string> decodeArgs{self, "--decode"};
    decodeArgs.insert(decodeArgs.end(), stemFiles.begin(), stemFiles.end());
    std::vector<std::string> soxArgs{"/usr/bin/sox", "-m"};
    soxArgs.insert(soxArgs.end(), stemFiles.begin(), stemFiles.end());
    soxArgs.push_back(soxOut);
    const bool haveSox = access("/usr/bin/sox", X_OK) == 0;
    struct Job
    {
        const char *name;
        std::vector<std::string> argv;
        std::vector<Run> runs;
    };
    std::vector<Job> jobs{{"zelk -export", {zelk, "-export", wav, "-load", song}, {}},
                          {"decode only (1 thread)", decodeArgs, {}}};
    if (haveSox)
        jobs.push_back({"sox -m", soxArgs, {}});

    std::printf("song: %d tracks of 3 min, %.1f MB encoded; %u cores; load average %.2f\n",
                benchstems::TRACKS, double(encoded) / 1e6, std::thread::hardware_concurrency(),
                loadAverage());
    std::printf("%-24s %9s %9s %9s\n", "whole process", "wall", "CPU", "peak RSS");
    for (int r = 0; r < rounds; ++r) {
        for (Job &job : jobs) {
            const Run run = runProcess(job.argv);
            if (!run.ok)
                std::fprintf(stderr, "%s failed\n", job.name);
            job.runs.push_back(run);
            std::printf("%-24s %8.3fs %8.3fs %7ld MB\n", job.name, run.wall, run.cpu, run.peakKb / 1024);
            std::fflush(stdout);
        }
    }
    auto medianOf = [](const Job &job, double Run::*field) {
        std::vector<double> v;
        for (const Run &r : job.runs)
            v.push_back(r.*field);
        return median(v);
    };
    std::printf("\nmedians of %d rounds:\n", rounds);
    for (const Job &job : jobs) {
        long peak = 0;
        for (const Run &r : job.runs)
            peak = std::max(peak, r.peakKb);
        std::printf("%-24s wall %7.3fs  CPU %7.3fs  peak RSS %ld MB\n", job.name, medianOf(job, &Run::wall),
                    medianOf(job, &Run::cpu), peak / 1024);
    }
    const double exportWall = medianOf(jobs[0], &Run::wall);
    std::printf("export / decode only: %.2f (goal <= 0.65)\n", exportWall / medianOf(jobs[1], &Run::wall));
    if (haveSox)
        std::printf("sox -m / export: %.2f (goal >= 2)\n", medianOf(jobs[2], &Run::wall) / exportWall);
    long exportPeak = 0;
    for (const Run &r : jobs[0].runs)
        exportPeak = std::max(exportPeak, r.peakKb);
    std::printf("export peak RSS - encoded size: %.1f MB (goal <= 60 MB)\n",
                double(exportPeak) / 1024.0 - double(encoded) / 1048576.0);

    // In this process: the render alone, the Player's own and the offline one with 1 and with
    // all workers, alternating; and the samples of each against the exported file's.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<double> wall[3], cpu[3];
    std::uint64_t hashes[3] = {};
    const unsigned workers[3] = {0, 1, cores};
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < 3; ++i) {
            double c = 0;
            wall[i].push_back(renderInProcess(songFile, workers[i], &c, &hashes[i]));
            cpu[i].push_back(c);
        }
    }
    std::printf(
        "\nrender in process (medians): Player::render wall %.3fs CPU %.3fs; 1 worker wall %.3fs CPU %.3fs; "
        "%u workers wall %.3fs CPU %.3fs\n",
        median(wall[0]), median(cpu[0]), median(wall[1]), median(cpu[1]), cores, median(wall[2]),
        median(cpu[2]));
    std::printf("%u workers / 1 worker, wall: %.2f (ideal %.2f)\n", cores, median(wall[2]) / median(wall[1]),
                1.0 / cores);
    const std::uint64_t exported = hashWavData(wavFile);
    const bool same = hashes[0] == hashes[1] && hashes[1] == hashes[2] && hashes[2] == exported;
    std::printf("samples identical (Player::render, 1 worker, %u workers, zelk -export): %s\n", cores,
                same ? "yes" : "NO");
    std::printf("load average at the end: %.2f\n", loadAverage());
    return same ? 0 : 1;
}
