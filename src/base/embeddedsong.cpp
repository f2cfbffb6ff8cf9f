/*
 * Attaches a song to a copy of an executable and finds it again through the 16-byte trailer at the
 * end of the file. The lookups all end in locate, which reports a byte range only after checking
 * the trailer against the file's length. On top of it, mapEmbeddedSong hands out a shared view
 * that stays mapped, readEmbeddedSong returns a copy in memory, and embedSong writes the layout
 * that locate expects. The list of mappings is the one piece of shared state and is used only
 * under mappingsLock.
 */
#include "base/embeddedsong.h"

#include "base/virtualfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

FileNotFoundException noEmbeddedSong()
{
    return FileNotFoundException(QCoreApplication::translate("EmbeddedSong", "Unable to find embedded data"),
                                 "Embedded data");
}

// Closes a descriptor on every road out of a function.
class Descriptor
{
public:
    explicit Descriptor(const QString &path)
        : _fd(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {}
    // A failed open leaves -1 in _fd, which must not reach close.
    ~Descriptor()
    {
        if (_fd >= 0)
            close(_fd);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd() const { return _fd; }

private:
    int _fd;
};

// Works backwards from the end of the file. In a file of 1000 bytes the trailer starts at 984; if
// it claims 200 song bytes, the song starts at 984 - 200 = 784. Each failed check returns the
// default location, whose found is false.
EmbeddedSongLocation locate(int fd, const struct stat &status)
{
    EmbeddedSongLocation location;
    if (!S_ISREG(status.st_mode) || status.st_size < static_cast<off_t>(EMBEDDED_SONG_TRAILER_SIZE))
        return location;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    unsigned char trailer[EMBEDDED_SONG_TRAILER_SIZE];
    const off_t trailerStart = status.st_size - static_cast<off_t>(EMBEDDED_SONG_TRAILER_SIZE);
    // pread takes its own position and leaves the descriptor's alone. A short read counts as no
    // song.
    if (pread(fd, trailer, sizeof(trailer), trailerStart) != static_cast<ssize_t>(sizeof(trailer)))
        return location;
    if (std::memcmp(trailer + 8, EMBEDDED_SONG_MAGIC, sizeof(EMBEDDED_SONG_MAGIC)) != 0)
        return location;
    std::uint64_t size = 0;
    // The most significant byte comes first: trailer bytes 0 0 0 0 0 0 1 2 give 1 * 256 + 2 = 258.
    for (int i = 0; i < 8; ++i)
        size = size << 8 | trailer[i];
    const std::uint64_t room = fileSize - EMBEDDED_SONG_TRAILER_SIZE;
    // Must come before the subtraction below: the numbers are unsigned, so a size larger than room
    // would wrap to a huge offset. A size equal to room passes and gives offset 0.
    if (size > room)
        return location;
    location.found = true;
    location.offset = room - size;
    location.size = size;
    return location;
}

// One read-only mapping per version of an executable file; kept until the process ends
// because memory files handed out over it may live that long. A running executable cannot be
// opened for writing (ETXTBSY), so its mapped bytes do not change under a reader.
struct Mapping
{
    dev_t device;
    ino_t inode;
    off_t length;
    struct timespec modified;
    // Points at the song's first byte, which may lie inside the first mapped page, not at the
    // address mmap returned.
    EmbeddedSongBytes song;
};

// Guards mappings, both the search and the insertion.
std::mutex mappingsLock;
std::vector<Mapping> mappings;

// Device and inode identify the file; length and modification time, to the nanosecond, tell apart
// contents written to that same inode at different times.
bool sameVersion(const Mapping &mapping, const struct stat &status)
{
    return mapping.device == status.st_dev && mapping.inode == status.st_ino &&
           mapping.length == status.st_size && mapping.modified.tv_sec == status.st_mtim.tv_sec &&
           mapping.modified.tv_nsec == status.st_mtim.tv_nsec;
}

// Copies exactly count bytes from the current position of the source, in pieces of at most 1 MiB:
// 2.5 MiB goes as 1, 1 and 0.5. Callers work out count beforehand, so a source that ends early is
// an error and not a normal end.
void copyBytes(QFile &from, QIODevice &to, qint64 count, const QString &toName)
{
    std::vector<char> chunk(1 << 20);
    while (count > 0) {
        qint64 want = std::min<qint64>(count, static_cast<qint64>(chunk.size()));
        qint64 got = from.read(chunk.data(), want);
        if (got != want)
            throw ZelkError(
                QCoreApplication::translate("EmbeddedSong", "Unable to read from %1: %2")
                    .arg(from.fileName(),
                         got < 0 ? from.errorString()
                                 : QCoreApplication::translate("EmbeddedSong", "unexpected end of file")));
        if (to.write(chunk.data(), got) != got)
            throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to write to %1: %2")
                                .arg(toName, to.errorString()));
        count -= got;
    }
}

// Tries the open first and asks whether the file exists only after a failure, just to choose
// between the two exceptions.
void openInput(QFile &file)
{
    if (file.open(QIODevice::ReadOnly))
        return;
    if (!file.exists())
        throw FileNotFoundException(
            QCoreApplication::translate("EmbeddedSong", "File not found: %1").arg(file.fileName()),
            file.fileName());
    throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to open file for reading: %1 - %2")
                        .arg(file.fileName(), file.errorString()));
}

} // namespace

EmbeddedSongLocation locateEmbeddedSong(const QString &executable)
{
    Descriptor file(executable);
    struct stat status;
    // An unreadable file looks the same as one without a song. Callers that must tell them apart
    // open the file themselves first, as readEmbeddedSong and embedSong do through openInput.
    if (file.fd() < 0 || fstat(file.fd(), &status) != 0)
        return EmbeddedSongLocation();
    return locate(file.fd(), status);
}

EmbeddedSongBytes mapEmbeddedSong(const QString &executable)
{
    Descriptor file(executable);
    if (file.fd() < 0) {
        // errno still has to be the one left by open, so nothing that could change it may come
        // between the constructor and this test.
        if (errno == ENOENT)
            throw noEmbeddedSong();
        throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to load embedded data"));
    }
    struct stat status;
    if (fstat(file.fd(), &status) != 0)
        throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to load embedded data"));
    EmbeddedSongLocation location = locate(file.fd(), status);
    if (!location.found)
        throw noEmbeddedSong();
    // A trailer that claims zero bytes passes locate, but mmap refuses an empty range, so this
    // case gets its own message.
    if (location.size == 0)
        throw ZelkError(
            QCoreApplication::translate("EmbeddedSong", "Unable to determine size of embedded data"));

    // Held from the search to the insertion, so that two threads asking for the same version
    // cannot both map it.
    std::lock_guard<std::mutex> lock(mappingsLock);
    for (const Mapping &mapping : mappings) {
        if (sameVersion(mapping, status))
            return mapping.song;
    }
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    // mmap accepts only offsets that are multiples of the page size, so the start is rounded down
    // and the song found again by the difference. With 4096-byte pages, offset 10000 and size 500:
    // start is 8192, length is 2308 and the song begins 1808 bytes into the mapping.
    const std::uint64_t start = location.offset / page * page;
    const std::size_t length = static_cast<std::size_t>(location.offset + location.size - start);
    void *base = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd(), static_cast<off_t>(start));
    if (base == MAP_FAILED)
        throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to load embedded data"));
    EmbeddedSongBytes song{static_cast<const unsigned char *>(base) + (location.offset - start),
                           static_cast<std::size_t>(location.size)};
    // The mapping outlives the descriptor, which is closed on return.
    mappings.push_back(Mapping{status.st_dev, status.st_ino, status.st_size, status.st_mtim, song});
    return song;
}

QByteArray readEmbeddedSong(const QString &executable)
{
    QFile file(executable);
    // Opening first makes a missing file fail under its own name, before the lookup could report
    // it as having no embedded song.
    openInput(file);
    EmbeddedSongLocation location = locateEmbeddedSong(executable);
    if (!location.found)
        throw noEmbeddedSong();
    if (location.size == 0)
        throw ZelkError(
            QCoreApplication::translate("EmbeddedSong", "Unable to determine size of embedded data"));
    if (!file.seek(static_cast<qint64>(location.offset)))
        throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to seek in %1: %2")
                            .arg(executable, file.errorString()));
    QByteArray song = file.read(static_cast<qint64>(location.size));
    // read returns however many bytes it got, so a short result shows only in the size.
    if (song.size() != static_cast<qsizetype>(location.size))
        throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to read from %1: %2")
                            .arg(executable, file.errorString()));
    return song;
}

void embedSong(const QString &executable, const QString &song, const QString &output)
{
    QFile program(executable);
    openInput(program);
    QFile songFile(song);
    openInput(songFile);
    // An executable that already carries a song keeps only its own bytes.
    EmbeddedSongLocation previous = locateEmbeddedSong(executable);
    const qint64 programLength = previous.found ? static_cast<qint64>(previous.offset) : program.size();
    const qint64 songLength = songFile.size();
    // Refused here because both mapEmbeddedSong and readEmbeddedSong reject a song of size zero.
    if (songLength == 0)
        throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Song file is empty: %1").arg(song));

    // The bytes go to a temporary file that takes the output's name only at commit. This is what
    // lets output be the executable itself: program still reads the old contents meanwhile.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        throw ZelkError(
            QCoreApplication::translate("EmbeddedSong", "Unable to open file for writing: %1 - %2")
                .arg(output, out.errorString()));
    // Starts at byte 0, because locateEmbeddedSong used a descriptor of its own and did not move
    // program's position.
    copyBytes(program, out, programLength, output);
    copyBytes(songFile, out, songLength, output);
    unsigned char trailer[EMBEDDED_SONG_TRAILER_SIZE];
    // The shifts run 56, 48, down to 0, so the highest byte comes first, the order in which locate
    // puts the number together.
    for (int i = 0; i < 8; ++i)
        trailer[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(songLength) >> (56 - 8 * i));
    std::memcpy(trailer + 8, EMBEDDED_SONG_MAGIC, sizeof(EMBEDDED_SONG_MAGIC));
    if (out.write(reinterpret_cast<const char *>(trailer), sizeof(trailer)) != sizeof(trailer) ||
        !out.commit())
        throw ZelkError(QCoreApplication::translate("EmbeddedSong", "Unable to write to %1: %2")
                            .arg(output, out.errorString()));
    QFile::setPermissions(output, program.permissions());
}
