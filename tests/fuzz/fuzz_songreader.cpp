// libFuzzer target for the song file reader: any bytes must give a song or a message, never a
// crash, an assertion, a read outside the input or an allocation beyond its size. A song that
// is read must also survive completion and a mix file round trip.
#include "base/logger.h"
#include "base/virtualfile.h"
#include "model/song.h"
#include "songfile/songbinary.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace {

QString scratchFile()
{
    static const QString name =
        QDir::tempPath() + QString("/fuzz_songreader_%1.zlk").arg(static_cast<long long>(getpid()));
    return name;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every option read logs a line at DEBUG, and the picture decoders warn about every bad
    // picture.
    Logger::root().setLevel(Logger::FATAL);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // ReadOnlyMemoryFile needs a buffer, even for no bytes.
    static const std::uint8_t empty = 0;
    ReadOnlyMemoryFile file(size ? data : &empty, size);
    std::unique_ptr<Song> song;
    try {
        song.reset(readSong(&file, "input.zlk"));
    } catch (const ZelkError &) {
        return 0;
    }

    try {
        song->complete();
    } catch (const ZelkError &) {
        // An arrangement that names a missing section; a mix file alone always does.
    }

    // What was read must be written and read back.
    try {
        writeMix(scratchFile(), song.get(), "fuzz");
        std::unique_ptr<Song> again(readSong(scratchFile()));
        if (again->mixes()->size() != 1)
            std::abort();
    } catch (const ZelkError &error) {
        std::fprintf(stderr, "mix round trip failed: %s\n", error.message().toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}
