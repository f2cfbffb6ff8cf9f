// Times loading, saving and exporting songs whose tables are large: many options, sections,
// parts, arrangement entries, or registered files. Prints figures; asserts nothing.
//   bench_tables [entries] [path-to-zelk] [kinds, comma-separated]
#include "base/logger.h"
#include "model/song.h"
#include "prefs/preferences.h"
#include "songfile/songbinary.h"
#include "songfile/songloader.h"
#include "support/songfixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

const U32 SECTION_FRAMES = 10;

// One track of a tenth of a second, one section, one mix arranging it.
std::unique_ptr<Song> smallSong(const QString &dir, const QString &kind)
{
    auto song = std::make_unique<Song>("Tables", "", "tables-" + kind, "", "", 0.0f);
    const QByteArray stream = songfixtures::ogg(4410, 220.0);
    songfixtures::writeFile(dir + "/audio.bin", stream);
    auto *track = new Track("t", dir + "/audio.bin", "vorbis", 0, 0);
    track->options()->set("file_length", QString::number(stream.size()));
    song->tracks()->add(track);
    return song;
}

// Splits the section into equal parts by whole-number division: length 10 with 3 parts gives 0-3,
// 3-6 and 6-9 and leaves the last frame uncovered. The inner max keeps zero parts from dividing by
// zero, the outer one keeps each part at least one frame long.
void addSection(Song *song, const QString &name, U32 position, U32 length, U32 parts)
{
    auto *section = new Section(name, name, position, length);
    // Named after the song's only track, the "t" of smallSong, which is how the parts belong to
    // it.
    auto *list = new ZelkMap<Part>("t");
    const U32 partLength = std::max<U32>(1, length / std::max<U32>(1, parts));
    for (U32 i = 0; i < parts; ++i)
        list->add(Part::create(QString("p%1").arg(i), std::int32_t(i * partLength),
                               std::int32_t((i + 1) * partLength), ""));
    section->parts()->add(list);
    song->sections()->add(section);
}

// Called last in each branch of makeSong, when the sections named in the arrangement are already
// in the song. complete() then runs with tracks, sections and mix in place, before the mix becomes
// the active one.
void addMix(Song *song, const QStringList &arrangement)
{
    auto *mix = new Mix("m", "", true, nullptr);
    for (const QString &name : arrangement)
        mix->mixSections()->append(new MixSection(name));
    song->mixes()->add(mix);
    song->complete();
    song->setActiveMix("m");
}

// Grows the table named by kind to n entries, so a slow figure points at that table. Any other
// kind, "registry" among them, gets the plain song with one section.
std::unique_ptr<Song> makeSong(const QString &kind, U32 n, const QString &dir)
{
    std::unique_ptr<Song> song = smallSong(dir, kind);
    if (kind == "options") {
        for (U32 i = 0; i < n; ++i)
            song->options()->set(QString("key%1").arg(i), QString::number(i));
        addSection(song.get(), "s", 0, 4410, 1);
        addMix(song.get(), {"s"});
    } else if (kind == "sections") {
        for (U32 i = 0; i < n; ++i)
            addSection(song.get(), QString("s%1").arg(i), i * SECTION_FRAMES, SECTION_FRAMES, 1);
        addMix(song.get(), {"s0"});
    } else if (kind == "parts") {
        // As many frames as parts, so addSection makes each part one frame long.
        addSection(song.get(), "s", 0, n, n);
        addMix(song.get(), {"s"});
    } else if (kind == "arrangement") {
        QStringList arrangement;
        for (int s = 0; s < 3; ++s)
            addSection(song.get(), QString("s%1").arg(s), U32(s) * SECTION_FRAMES, SECTION_FRAMES, 1);
        for (U32 i = 0; i < n; ++i)
            arrangement.append(QString("s%1").arg(i % 3));
        addMix(song.get(), arrangement);
    } else {
        addSection(song.get(), "s", 0, 4410, 1);
        addMix(song.get(), {"s"});
    }
    return song;
}

// Wall-clock time. An exception from work passes through, which lets main catch a failed load.
double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Linux reports ru_maxrss in kilobytes. It is the high-water mark of this process over all kinds
// run so far; RUSAGE_SELF leaves out the export processes.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const U32 n = argc > 1 ? U32(std::atol(argv[1])) : 200000;
    const QString zelk = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QStringList kinds{"options", "sections", "parts", "arrangement", "registry"};
    // Replaces the whole list. An empty second argument leaves zelk empty, so kinds can be chosen
    // without exporting.
    if (argc > 3)
        kinds = QString::fromLocal8Bit(argv[3]).split(',');
    for (const char *category : {"zelk.songbinary", "zelk.songloader", "zelk.song"})
        Logger::getLogger(category).setLevel(Logger::WARN);

    QTemporaryDir dir;
    // Points the settings of this process, and through the inherited environment those of the zelk
    // it starts, into the temporary directory, so the user's own registry is not touched. Must
    // come before the first QSettings object: setPath has no effect on existing ones.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));

    std::printf("%u entries of each kind%s\n", n,
                zelk.isEmpty() ? " (no zelk given: no export figures)" : "");
    std::printf("%-12s %8s %8s %8s %8s %8s\n", "kind", "build", "write", "load", "save mix", "export");
    for (const QString &kind : kinds) {
        const QString file = dir.filePath(kind + ".zlk");
        std::unique_ptr<Song> song;
        const double build = seconds([&] { song = makeSong(kind, n, dir.path()); });
        const double write = seconds([&] { writeSong(file, song.get(), SAVE_CHAINED); });
        // Frees the built song before the loaded one exists, so the two do not add up in the peak
        // memory.
        song.reset();
        if (kind == "registry") {
            // Other songs the registry knows of, each with one mix.
            Preferences::updateRegistry("Zelk", "prefs", [n](Preferences &registry) {
                // Two values for each other song. They stay in the store for kinds later in the
                // list, so registry comes last by default.
                for (U32 i = 0; i < n; ++i) {
                    const QString id = QString("other%1").arg(i);
                    registry.createValue(SongLoader::groupNameFor(id) + ".filename")->setString(id + ".zlk");
                    registry.createValue(SongLoader::groupNameFor(id) + ".parent")->setString(QString("x"));
                }
                return true;
            });
        }
        std::unique_ptr<Song> loaded;
        double load = 0;
        try {
            load = seconds([&] { loaded.reset(SongLoader(0).load(file, true)); });
        } catch (const ZelkError &error) {
            std::printf("%-12s load failed: %s\n", qPrintable(kind), qPrintable(error.message()));
            continue;
        }
        const double save =
            seconds([&] { SongLoader(0).saveMix(loaded.get(), dir.filePath(kind + "-mix.zlk")); });
        loaded.reset();
        double exported = -1;
        if (!zelk.isEmpty()) {
            // Covers the whole run of the child process: its start, loading the song and writing
            // the WAV file.
            exported = seconds([&] {
                QProcess job;
                job.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                job.start(zelk, {"-export", dir.filePath(kind + ".wav"), "-load", file});
                // -1 waits without a limit; the default would give up after 30 s. A failed export
                // is reported, but its time still goes into the row.
                if (!job.waitForFinished(-1) || job.exitCode() != 0)
                    std::fprintf(stderr, "export of %s failed\n", qPrintable(kind));
            });
        }
        std::printf("%-12s %7.2fs %7.2fs %7.2fs %7.2fs ", qPrintable(kind), build, write, load, save);
        if (exported >= 0)
            std::printf("%7.2fs\n", exported);
        else
            std::printf("%8s\n", "-");
        std::fflush(stdout);
    }
    std::printf("peak resident memory: %ld MB\n", peakMegabytes());
    return 0;
}
