/*
 * Opens files by name and reads, writes and measures them, whether they are on disk or in a block
 * of memory. A name is first compared with the stored executable path: a match is read from the
 * song bytes mapped out of the executable, other names become a RealFile that owns its C handle.
 * So the path has to be set before names are opened; while it is empty, no name counts as the
 * executable. The exact transfers throw ZelkError, while the C-style ones report through their
 * return values. System reasons come from errno, so they are fetched before any later call can
 * change it.
 */
#include "base/virtualfile.h"

#include "base/embeddedsong.h"
#include "base/platform.h"
#include "base/zelkassert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

FileFactory theFileFactory;

namespace {

// The largest position a signed 32-bit result can hold: 2147483647. tell() accepts that position
// and throws from 2147483648 on.
constexpr qint64 MAX_POSITION = std::numeric_limits<qint32>::max();

QString errorText(int errnum)
{
    char buffer[256];
    // The GNU variant returns the text, which need not be in buffer.
    return QString::fromLocal8Bit(strerror_r(errnum, buffer, sizeof(buffer)));
}

QByteArray nativeName(const QString &name)
{
    return QFile::encodeName(name);
}

// What a path that is not a regular file is, for the message that refuses it.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QCoreApplication::translate("VirtualFile", "a folder");
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("VirtualFile", "a named pipe");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("VirtualFile", "a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QCoreApplication::translate("VirtualFile", "a device");
    return QCoreApplication::translate("VirtualFile", "not a regular file");
}

// failure is a prefix that brings its own separator, since the name follows it directly: "Can't
// open file: " with a folder named songs gives "Can't open file: songs - it is a folder, not a
// file".
[[noreturn]] void refuseKind(const QString &failure, const QString &name, mode_t mode)
{
    throw ZelkError(
        failure +
        QCoreApplication::translate("VirtualFile", "%1 - it is %2, not a file").arg(name, kindOf(mode)));
}

// Opens a regular file for reading. Anything else is refused before it is opened: opening a
// named pipe waits for a writer that may never come (a window stuck behind its splash), and a
// device may act on being opened. The open itself does not wait either, and the file is
// checked again once open, in case the name changed hands in between.
FILE *openRegularFile(const QString &name, const QString &failure)
{
    const QByteArray native = nativeName(name);
    struct stat status;
    // A failing stat is passed over here, because the open below fails for the same cause and
    // reports it.
    if (::stat(native.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        refuseKind(failure, name, status.st_mode);
    // O_NONBLOCK makes opening a named pipe return at once, O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file gets its own exception type, with the bare name in it; other
        // reasons, such as missing permission, become a plain ZelkError.
        if (errno == ENOENT)
            throw FileNotFoundException(
                QCoreApplication::translate("VirtualFile", "File not found: %1").arg(name), name);
        const QString reason = errnoText();
        throw ZelkError(failure + name + " - " + reason);
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const mode_t mode = status.st_mode;
        ::close(fd);
        refuseKind(failure, name, mode);
    }
    // The flag was wanted for the open alone, so it is cleared and the stream gets an ordinary
    // blocking descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // On success the stream takes over fd, and fclose closes both. On failure fd still belongs to
    // this function and has to be closed here, after the reason is saved, since close may change
    // errno.
    FILE *file = ::fdopen(fd, "rb");
    if (!file) {
        const QString reason = errnoText();
        ::close(fd);
        throw ZelkError(failure + name + " - " + reason);
    }
    return file;
}

} // namespace

QString errnoText()
{
    return errorText(errno);
}

// Takes over an open handle, which the destructor closes; name serves only for messages.
RealFile::RealFile(FILE *file, const QString &name) : _file(file), _name(name)
{
    ZELK_ASSERT(file);
}

RealFile::~RealFile()
{
    std::fclose(_file);
}

qint32 RealFile::tell()
{
    off_t position = ftello(_file);
    if (position < 0) {
        QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to tell in %1: %2").arg(_name, reason));
    }
    if (position > MAX_POSITION)
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to tell in %1: position beyond 2 GB")
                .arg(_name));
    return static_cast<qint32>(position);
}

void RealFile::seek(qint32 position)
{
    // A negative position fails here with the system's reason. One past the end is accepted,
    // unlike in ReadOnlyMemoryFile, and shows only when a later read comes up short.
    if (fseeko(_file, position, SEEK_SET) != 0) {
        QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to seek in %1: %2").arg(_name, reason));
    }
}

void RealFile::read(void *buffer, U32 n)
{
    ZELK_ASSERT(buffer);
    // fread returns 0 for a size of 0, which the test below would take for a failure.
    if (n == 0)
        return;
    errno = 0;
    // Asks for one item of n bytes, so the result is 1 for a full transfer and 0 for anything
    // less.
    if (std::fread(buffer, n, 1, _file) == 1)
        return;
    // A short read at the end of the file sets no error number.
    QString reason = std::ferror(_file)
                         ? errnoText()
                         : QCoreApplication::translate("VirtualFile", "unexpected end of file");
    throw ZelkError(
        QCoreApplication::translate("VirtualFile", "Unable to read from %1: %2").arg(_name, reason));
}

void RealFile::write(const void *buffer, U32 n)
{
    // Returns before the assertion, so a null buffer is allowed when there is nothing to write;
    // read() asserts its buffer even for 0 bytes.
    if (n == 0)
        return;
    ZELK_ASSERT(buffer);
    // Success may only mean that the C library has buffered the bytes; a full disk can show as
    // late as a flush.
    if (std::fwrite(buffer, n, 1, _file) != 1) {
        QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to write to %1: %2").arg(_name, reason));
    }
}

long RealFile::ftell()
{
    return std::ftell(_file);
}

int RealFile::fseek(long offset, int whence)
{
    // The interface promises 0, 1 and 2 for whence, and this check is what lets the value go to
    // the C library unchanged.
    static_assert(SEEK_SET == 0 && SEEK_CUR == 1 && SEEK_END == 2);
    if (whence < 0 || whence > 2)
        return -1;
    return std::fseek(_file, offset, whence) == 0 ? 0 : -1;
}

size_t RealFile::fread(void *buffer, size_t size, size_t count)
{
    // Returns the number of whole items read, so a short file can give part of count, where
    // ReadOnlyMemoryFile gives 0.
    return std::fread(buffer, size, count, _file);
}

size_t RealFile::fwrite(const void *buffer, size_t size, size_t count)
{
    return std::fwrite(buffer, size, count, _file);
}

qint64 RealFile::remaining()
{
    struct stat status;
    if (fstat(fileno(_file), &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    off_t position = ftello(_file);
    if (position < 0)
        return -1;
    // A position beyond the end counts as nothing left: size 100 and position 120 give 0, not -20,
    // so a negative result keeps meaning "unknown".
    return position < status.st_size ? status.st_size - position : 0;
}

void RealFile::requireRemaining(U32 n)
{
    if (n == 0)
        return;
    struct stat status;
    // Checked here as well as in remaining(), whose -1 does not tell a failed call from a file
    // that is not regular; the two get different messages.
    if (fstat(fileno(_file), &status) != 0) {
        QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to read from %1: %2").arg(_name, reason));
    }
    // Pipes and devices cannot say how much is left; song files are always regular files.
    if (!S_ISREG(status.st_mode))
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to read from %1: not a regular file")
                .arg(_name));
    qint64 left = remaining();
    if (left < 0) {
        QString reason = errnoText();
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to read from %1: %2").arg(_name, reason));
    }
    // left is not negative at this point, so the cast keeps its value. With 10 bytes left, n = 10
    // passes and n = 11 throws.
    if (static_cast<quint64>(left) < n)
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Unable to read from %1: unexpected end of file")
                .arg(_name));
}

// Keeps the pointer without copying. _position starts at 0, and every method that moves it keeps
// it at or below _size, so _size - _position cannot wrap around; a new method has to keep that
// rule.
ReadOnlyMemoryFile::ReadOnlyMemoryFile(const void *buffer, size_t size)
    : _buffer(static_cast<const unsigned char *>(buffer)), _size(size)
{
    ZELK_ASSERT(buffer);
}

qint32 ReadOnlyMemoryFile::tell()
{
    if (_position > static_cast<size_t>(MAX_POSITION))
        throw ZelkError(QCoreApplication::translate("VirtualFile", "Position beyond 2 GB in buffer"));
    return static_cast<qint32>(_position);
}

void ReadOnlyMemoryFile::seek(qint32 position)
{
    // Tested before the cast below, which would turn -1 into a huge number and report it as past
    // the end. A position equal to the size is allowed and means the end.
    if (position < 0)
        throw ZelkError(QCoreApplication::translate("VirtualFile", "Seeking before start of buffer"));
    if (static_cast<size_t>(position) > _size)
        throw ZelkError(QCoreApplication::translate("VirtualFile", "Seeking past end of buffer"));
    _position = static_cast<size_t>(position);
}

void ReadOnlyMemoryFile::read(void *buffer, U32 n)
{
    ZELK_ASSERT(buffer);
    // Checks before copying, so a refused read leaves both the caller's buffer and the position as
    // they were.
    requireRemaining(n);
    std::memcpy(buffer, _buffer + _position, n);
    _position += n;
}

void ReadOnlyMemoryFile::write(const void *, U32)
{
    throw ZelkError(QCoreApplication::translate("VirtualFile", "Attempting to write to read only buffer"));
}

long ReadOnlyMemoryFile::ftell()
{
    return static_cast<long>(_position);
}

int ReadOnlyMemoryFile::fseek(long offset, int whence)
{
    long base;
    switch (whence) {
    case 0:
        base = 0;
        break;
    case 1:
        base = static_cast<long>(_position);
        break;
    case 2:
        base = static_cast<long>(_size);
        break;
    default:
        return -1;
    }
    long position;
    // The addition is checked because signed overflow is undefined. With 100 bytes and whence 2,
    // offset -10 moves to 90, while offset 1 gives 101 and returns -1 with the position unchanged.
    if (__builtin_add_overflow(base, offset, &position) || position < 0 ||
        static_cast<size_t>(position) > _size)
        return -1;
    _position = static_cast<size_t>(position);
    return 0;
}

size_t ReadOnlyMemoryFile::fread(void *buffer, size_t size, size_t count)
{
    ZELK_ASSERT(buffer);
    size_t n;
    // Refuses a product that overflows, an empty request and one larger than what is left. Size 4
    // and count 3 with 10 bytes left need 12, so nothing is copied and the position stays.
    if (__builtin_mul_overflow(size, count, &n) || n == 0 || n > _size - _position)
        return 0;
    std::memcpy(buffer, _buffer + _position, n);
    _position += n;
    return count;
}

size_t ReadOnlyMemoryFile::fwrite(const void *, size_t, size_t)
{
    return 0;
}

qint64 ReadOnlyMemoryFile::remaining()
{
    return static_cast<qint64>(_size - _position);
}

void ReadOnlyMemoryFile::requireRemaining(U32 n)
{
    if (n > _size - _position)
        throw ZelkError(QCoreApplication::translate("VirtualFile", "Attempting to read past end of buffer"));
}

bool FileFactory::isExecutable(const QString &name) const
{
    if (_executablePath.isEmpty())
        return false;
    if (name == _executablePath)
        return true;
    QString canonical = QFileInfo(name).canonicalFilePath();
    // canonicalFilePath resolves links and is empty for a path that does not exist; without the
    // first test, two missing files would compare as equal.
    return !canonical.isEmpty() && canonical == QFileInfo(_executablePath).canonicalFilePath();
}

QString FileFactory::embeddedSongName()
{
    // The working directory changes whether or not a song is found, so relative names opened later
    // are looked up there.
    chdirToExecutableDir();
    if (_executablePath.isEmpty() || !locateEmbeddedSong(_executablePath).found)
        return QString();
    return _executablePath;
}

VirtualFile *FileFactory::openForReading(const QString &name)
{
    if (isExecutable(name)) {
        EmbeddedSongBytes song = mapEmbeddedSong(_executablePath);
        return new ReadOnlyMemoryFile(song.data, song.size);
    }
    return new RealFile(openRegularFile(name, QCoreApplication::translate(
                                                  "VirtualFile", "Unable to open file for reading: ")),
                        name);
}

RealFile *FileFactory::openForWriting(const QString &name)
{
    // Has to come before fopen, whose "w" mode empties an existing file as soon as it opens it.
    if (isExecutable(name))
        throw ZelkError(
            QCoreApplication::translate("VirtualFile", "Can't write to read-only file: %1").arg(name));
    FILE *file = std::fopen(nativeName(name).constData(), "wbe");
    if (!file) {
        QString reason = errnoText();
        throw ZelkError(QCoreApplication::translate("VirtualFile", "Unable to open file for writing: %1 - %2")
                            .arg(name, reason));
    }
    return new RealFile(file, name);
}

bool isSameFile(const QString &a, const QString &b)
{
    struct stat first = {}, second = {};
    if (::stat(nativeName(a).constData(), &first) != 0 || ::stat(nativeName(b).constData(), &second) != 0)
        return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
    // Inode numbers are unique only within one device, so both have to match. Hard links and
    // symbolic links to one file therefore count as the same file.
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

long fileLength(const QString &name)
{
    FILE *file = nullptr;
    try {
        file = openRegularFile(name, QCoreApplication::translate("VirtualFile", "Can't open file: "));
    } catch (const FileNotFoundException &) {
        // A missing file leaves here as a plain ZelkError worded like the other failures, so a
        // handler for FileNotFoundException does not catch it.
        throw ZelkError(QCoreApplication::translate("VirtualFile", "Can't open file: %1 - %2")
                            .arg(name, errorText(ENOENT)));
    }
    // Failures are collected as text and thrown only after fclose, so the handle is closed on each
    // path.
    QString failure;
    off_t length = -1;
    if (fseeko(file, 0, SEEK_END) != 0) {
        QString reason = errnoText();
        failure = QCoreApplication::translate("VirtualFile", "Can't seek in file: %1 - %2").arg(name, reason);
    } else if ((length = ftello(file)) < 0) {
        QString reason = errnoText();
        failure = QCoreApplication::translate("VirtualFile", "Can't tell in file: %1 - %2").arg(name, reason);
    }
    std::fclose(file);
    if (!failure.isEmpty())
        throw ZelkError(failure);
    return static_cast<long>(length);
}

bool chdirToExecutableDir()
{
    QString path = executablePathFromSystem();
    qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return false;
    // For "/opt/zelk/zelk" the directory is "/opt/zelk". For "/zelk" the part before the slash is
    // empty, which chdir would refuse, so the root is named outright.
    QString directory = slash == 0 ? QString("/") : path.left(slash);
    return chdir(nativeName(directory).constData()) == 0;
}

QStringList filesWithExtension(const QString &extension)
{
    if (extension.isEmpty())
        return QStringList();
    // QDir leaves out names that start with a dot unless Hidden is given, and it matches name
    // filters without regard to case by default.
    return QDir(".").entryList(QStringList("*." + extension), QDir::Files | QDir::Hidden, QDir::Unsorted);
}
