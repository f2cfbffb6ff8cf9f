// libFuzzer target for opening a mix file through the song registry: the input is read as a
// mix file whose song is registered, its parent looked up, the song read and every registered
// mix merged in. Any bytes must give a song or a message, never a crash, an assertion or an
// allocation beyond the input's size. The registry is restored before every input.
#include "base/logger.h"
#include "model/song.h"
#include "prefs/preferences.h"
#include "songfile/songbinary.h"
#include "songfile/songloader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir *workDir;
QByteArray pristineStore;

QString path(const QString &name)
{
    return workDir->filePath(name);
}

QString storeFile()
{
    return path("config/Zelk/prefs.ini");
}

bool writeBytes(const QString &name, const char *data, qint64 size)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data, size) == size;
}

// The song the seeds' mixes belong to ("fuzz-song"): two sections, one track whose "audio" is
// a few bytes (never decoded here), and a built-in mix.
void writeSongFile()
{
    if (!writeBytes(path("audio.bin"), "not really audio", 16))
        std::abort();
    Song song("Fuzz", "", "fuzz-song", "", "", 0.0f);
    auto *track = new Track("t", path("audio.bin"), "vorbis", 0, 0);
    track->options()->set("file_length", "16");
    song.tracks()->add(track);
    for (int i = 0; i < 2; ++i) {
        auto *section = new Section(i == 0 ? "intro" : "verse", "", U32(i) * 100, 100);
        auto *parts = new ZelkMap<Part>("t");
        parts->add(Part::create("p1", 0, 100, ""));
        section->parts()->add(parts);
        song.sections()->add(section);
    }
    auto *mix = new Mix("Original", "", true, nullptr);
    mix->mixSections()->append(new MixSection("intro"));
    mix->mixSections()->append(new MixSection("verse"));
    song.mixes()->add(mix);
    song.complete();
    song.setActiveMix("Original");
    writeSong(path("song.zlk"), &song, SAVE_CHAINED);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Logger::root().setLevel(Logger::FATAL);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    workDir = new QTemporaryDir(QDir::tempPath() + "/fuzz_mixload_XXXXXX");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path("config"));
    writeSongFile();
    // Register the song, and one saved mix of it beside the input.
    std::unique_ptr<Song> song(SongLoader(0).load(path("song.zlk"), true));
    SongLoader(0).saveMix(song.get(), path("saved.zlk"));
    QFile store(storeFile());
    if (!store.open(QIODevice::ReadOnly))
        std::abort();
    pristineStore = store.readAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!writeBytes(storeFile(), pristineStore.constData(), pristineStore.size()))
        std::abort();
    const QString input = path("input.zlk");
    if (!writeBytes(input, reinterpret_cast<const char *>(data), qint64(size)))
        std::abort();
    try {
        std::unique_ptr<Song> song(SongLoader(0).load(input, true));
        if (!song->activeMix())
            std::abort();
    } catch (const ZelkError &) {
    }
    return 0;
}
