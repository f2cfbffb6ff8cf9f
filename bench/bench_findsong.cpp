// A mix file whose song this computer has never opened, in a folder of 500 song and mix files:
// how long the loader takes to find the song (the headers of every file read, the song last by
// name) and to open the mix through it with an empty registry. Prints seconds; goal 0.5 s.
//   bench_findsong [files] [repeats]
#include "base/logger.h"
#include "model/song.h"
#include "songfile/songbinary.h"
#include "songfile/songloader.h"
#include "support/songfixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(3, std::atoi(argv[1])) : 500;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Logger::root().setLevel(Logger::WARN);

    QTemporaryDir dir;
    const QString folder = dir.filePath("inbox");
    QDir().mkpath(folder);
    // The song, last by name, and a mix of it; the rest are mix files of another song.
    std::unique_ptr<Song> song(songfixtures::richSong(dir.filePath("audio.bin"), "wanted-song"));
    writeSong(folder + "/zz-song.zlk", song.get(), SAVE_CHAINED);
    writeMix(folder + "/mix.zlk", song.get(), "friend-mix");
    std::unique_ptr<Song> other(songfixtures::richSong(dir.filePath("other.bin"), "other-song"));
    writeMix(dir.filePath("decoy.zlk"), other.get(), "decoy");
    const QByteArray decoy = songfixtures::readFile(dir.filePath("decoy.zlk"));
    for (int i = 0; i < files - 2; ++i)
        songfixtures::writeFile(folder + QString("/a%1.zlk").arg(i, 5, 10, QChar('0')), decoy);

    double bestSearch = 1e9;
    double bestLoad = 1e9;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        const QString found = SongLoader::searchSong("wanted-song", {folder});
        bestSearch = std::min(bestSearch, timer.nsecsElapsed() / 1e9);
        if (found != folder + "/zz-song.zlk") {
            std::fprintf(stderr, "the song was not found (%s)\n", qPrintable(found));
            return 1;
        }

        // An empty registry each time: a computer that never opened the song.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QString("config%1").arg(r)));
        timer.start();
        std::unique_ptr<Song> loaded(SongLoader(0).load(folder + "/mix.zlk", true));
        bestLoad = std::min(bestLoad, timer.nsecsElapsed() / 1e9);
        if (loaded->activeMixName() != "mix") {
            std::fprintf(stderr, "the mix is not active\n");
            return 1;
        }
    }
    std::printf("files in the folder:            %d\n", files);
    std::printf("search (headers only):          %.4f s (best of %d)\n", bestSearch, repeats);
    std::printf("open the mix with no registry:  %.4f s (goal: 0.5 s)\n", bestLoad);
    return 0;
}
