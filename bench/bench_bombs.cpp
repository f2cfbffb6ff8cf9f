// Peak memory and time of whole zelk jobs on songs whose pictures are decompression bombs:
// small PNG files that declare pictures of 130 MB each. Prints figures; asserts nothing.
//   bench_bombs path-to-zelk
#include "base/logger.h"
#include "model/song.h"
#include "songfile/saveflags.h"
#include "songfile/songbinary.h"
#include "support/songfixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

// A song of one second of sine, one section, one mix, and the pictures given; a mix file (a
// parent given) has just its mix and the pictures.
std::unique_ptr<Song> makeSong(const QString &dir, const QString &id, const QString &parent, int pictures,
                               const QByteArray &png)
{
    auto song = std::make_unique<Song>("Bombs", "", id, parent, "", 0.0f);
    if (!parent.isEmpty()) {
        auto *mix = new Mix("bombs", "", false, nullptr);
        mix->mixSections()->append(new MixSection("s"));
        song->mixes()->add(mix);
        for (int i = 0; i < pictures; ++i)
            song->images()->add(songfixtures::makeImage(QString("bomb%1").arg(i), png));
        return song;
    }
    const QByteArray stream = songfixtures::ogg(44100, 220.0);
    songfixtures::writeFile(dir + "/audio-" + id + ".bin", stream);
    auto *track = new Track("t", dir + "/audio-" + id + ".bin", "vorbis", 0, 0);
    track->options()->set("file_length", QString::number(stream.size()));
    song->tracks()->add(track);
    auto *section = new Section("s", "s", 0, 44100);
    auto *parts = new ZelkMap<Part>("t");
    parts->add(Part::create("p", 0, 44100, ""));
    section->parts()->add(parts);
    song->sections()->add(section);
    auto *mix = new Mix("m", "", true, nullptr);
    mix->mixSections()->append(new MixSection("s"));
    song->mixes()->add(mix);
    for (int i = 0; i < pictures; ++i)
        song->images()->add(songfixtures::makeImage(QString("bomb%1").arg(i), png));
    song->complete();
    song->setActiveMix(mix->name());
    return song;
}

struct Job
{
    double seconds = 0;
    long peakMegabytes = 0;
    int status = -1;
};

// Runs zelk with arguments under GNU time, which reports the job's own wall time and peak
// resident memory (a child spawned from this process would count this process's peak as its
// own). The job's output goes to /dev/null.
Job run(const QString &zelk, const QStringList &arguments, const QString &report)
{
    std::vector<QByteArray> bytes{"/usr/bin/time", "-f", "%e %M %x", "-o", QFile::encodeName(report),
                                  QFile::encodeName(zelk)};
    for (const QString &argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Job job;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(spawned));
        return job;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    QFile file(report);
    if (file.open(QIODevice::ReadOnly)) {
        // A job that failed has a line of its own before the figures.
        const QList<QByteArray> fields = file.readAll().trimmed().split('\n').last().split(' ');
        if (fields.size() == 3) {
            job.seconds = fields[0].toDouble();
            job.peakMegabytes = fields[1].toLong() / 1024;
            job.status = fields[2].toInt();
        }
    }
    return job;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_bombs path-to-zelk\n");
        return 2;
    }
    const QString zelk = QString::fromLocal8Bit(argv[1]);
    for (const char *category : {"zelk.songbinary", "zelk.refcountbuffer"})
        Logger::getLogger(category).setLevel(Logger::ERROR);
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));

    // 5700 x 5700 pixels of one colour: 130 MB decoded, a few hundred kB encoded.
    const QByteArray png = songfixtures::png(5700, 5700, Qt::darkCyan);
    std::unique_ptr<Song> bombs = makeSong(dir.path(), "bombs", "", 20, png);
    writeSong(dir.filePath("bombs.zlk"), bombs.get(), SAVE_CHAINED);
    std::unique_ptr<Song> plain = makeSong(dir.path(), "plain", "", 0, png);
    writeSong(dir.filePath("plain.zlk"), plain.get(), SAVE_CHAINED);
    // A mix file of the plain song that carries pictures of its own.
    std::unique_ptr<Song> mix = makeSong(dir.path(), "plain-mix", "plain", 8, png);
    writeSong(dir.filePath("plain-mix.zlk"), mix.get(), SAVE_CHAINED);

    std::printf("one picture: %lld bytes encoded, 5700 x 5700 pixels (130 MB decoded)\n",
                static_cast<long long>(png.size()));
    std::printf("%-44s %8s %8s %6s\n", "job", "seconds", "peak MB", "exit");
    const struct
    {
        const char *what;
        QStringList arguments;
    } jobs[] = {
        {"export, song with 20 pictures", {"-export", dir.filePath("a.wav"), "-load", dir.filePath("bombs.zlk")}},
        {"save mix, song with 20 pictures", {"-save", dir.filePath("b.zlk"), "-load", dir.filePath("bombs.zlk")}},
        {"save whole song, song with 20 pictures",
         {"-chain", "-save", dir.filePath("b2.zlk"), "-load", dir.filePath("bombs.zlk")}},
        {"export, plain song", {"-export", dir.filePath("c.wav"), "-load", dir.filePath("plain.zlk")}},
        {"export, mix file with 8 pictures", {"-export", dir.filePath("d.wav"), "-load", dir.filePath("plain-mix.zlk")}},
        {"export, plain song once that mix is known", {"-export", dir.filePath("e.wav"), "-load", dir.filePath("plain.zlk")}},
    };
    for (const auto &job : jobs) {
        const Job result = run(zelk, job.arguments, dir.filePath("time.txt"));
        std::printf("%-44s %7.2fs %8ld %6d\n", job.what, result.seconds, result.peakMegabytes, result.status);
        std::fflush(stdout);
    }
    return 0;
}
