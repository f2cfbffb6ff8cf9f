/*
 * Exercises the file layer that serves songs from a memory buffer, from disk, or from data
 * appended to the running program. Three fixtures share the work: one wraps a 100-byte pattern,
 * one gives each test a temporary folder, and a third builds on the folder to create a fake
 * program and a song to embed in it. Failures are compared by their exact message text, caught
 * through a small helper. The embedded-song tests steer the global theFileFactory by its
 * executable path, so that path has to be saved before a test and put back after it.
 */
#include "base/embeddedsong.h"
#include "base/virtualfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string text(const QString &s)
{
    return s.toStdString();
}

// Runs f and returns the message of the ZelkError it throws ("" when it throws nothing).
template <typename F> std::string thrownMessage(F f)
{
    // An exception not derived from ZelkError passes through to the test, and an error with an
    // empty message looks the same as no error.
    try {
        f();
    } catch (const ZelkError &error) {
        return text(error.message());
    }
    return std::string();
}

// Replaces whatever the file held. The ASSERT macros return from this helper only, so after a
// failure here the calling test still runs on. The QFile destructor flushes and closes, so the
// bytes can be read back as soon as this returns.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << text(path);
    ASSERT_EQ(bytes.size(), file.write(bytes));
}

// A file that cannot be opened and an empty file both give an empty array, so compare against
// expected bytes rather than testing for emptiness.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Restores the working directory that a test changes.
class WorkingDirectoryGuard
{
public:
    // Construct the guard before changing directory, because the folder to return to is recorded
    // here.
    WorkingDirectoryGuard() : _saved(QDir::currentPath()) {}
    ~WorkingDirectoryGuard() { QDir::setCurrent(_saved); }

private:
    QString _saved;
};

class MemoryFileTest : public ::testing::Test
{
protected:
    // The pattern is filled in after file has been constructed on the array. The tests still
    // expect to read it, so they rely on file referring to the array and not holding an earlier
    // copy.
    MemoryFileTest() : file(bytes, sizeof(bytes))
    {
        // Each byte equals its own offset, so a value read back tells which position it came from.
        for (size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] = static_cast<unsigned char>(i);
    }
    unsigned char bytes[100];
    ReadOnlyMemoryFile file;
};

TEST_F(MemoryFileTest, ExactReadsAndSeeksStayInsideTheBuffer)
{
    EXPECT_TRUE(file.isInMemory());
    unsigned char out[100];
    file.read(out, 100);
    EXPECT_EQ(0, std::memcmp(out, bytes, 100));
    EXPECT_EQ(100, file.tell());
    // A refused read must not move the position, which the next line confirms.
    EXPECT_EQ("Attempting to read past end of buffer", thrownMessage([&] { file.read(out, 1); }));
    EXPECT_EQ(100, file.tell());

    // The end itself, 100, is a legal position; 101 and -1 are the nearest illegal ones on either
    // side.
    file.seek(100);
    EXPECT_EQ("Seeking past end of buffer", thrownMessage([&] { file.seek(101); }));
    EXPECT_EQ("Seeking before start of buffer", thrownMessage([&] { file.seek(-1); }));
    EXPECT_EQ(100, file.tell());

    file.seek(98);
    EXPECT_EQ(2, file.remaining());
    EXPECT_EQ("Attempting to read past end of buffer", thrownMessage([&] { file.read(out, 3); }));
    // At position 98 a 32-bit sum with this count would wrap to 97 and seem to fit in 100 bytes,
    // so the check has to hold without such a sum.
    EXPECT_EQ("Attempting to read past end of buffer", thrownMessage([&] { file.read(out, 0xFFFFFFFFu); }));
    EXPECT_EQ("Attempting to read past end of buffer", thrownMessage([&] { file.requireRemaining(3); }));
    file.requireRemaining(2);
    file.read(out, 2);
    EXPECT_EQ(98, out[0]);
    EXPECT_EQ(99, out[1]);

    EXPECT_EQ("Attempting to write to read only buffer", thrownMessage([&] { file.write(out, 1); }));
    // The C-style call reports failure as zero items written, where write throws.
    EXPECT_EQ(0u, file.fwrite(out, 1, 1));
}

TEST_F(MemoryFileTest, FseekComputesTheNewPositionOrLeavesItAlone)
{
    // Whence follows the C library: 0 counts from the start, 1 from the current position, 2 from
    // the end. From 0, offset -10 with whence 2 gives 100 - 10 = 90. From 50, offset -51 with
    // whence 1 would give -1, so the call returns -1 and the position stays 50. The largest long
    // added to 50 would overflow, and whence 3 does not exist; both are refused in the same way.
    struct Row
    {
        long start;
        long offset;
        int whence;
        int result;
        long position;
    } rows[] = {
        {0, -10, 2, 0, 90},   {0, 1, 2, -1, 0},
        {0, 0, 2, 0, 100},    {50, 100, 0, 0, 100},
        {50, 101, 0, -1, 50}, {50, -1, 0, -1, 50},
        {50, 10, 1, 0, 60},   {50, -51, 1, -1, 50},
        {50, 0, 3, -1, 50},   {50, 0x7FFFFFFFFFFFFFFFL, 1, -1, 50},
    };
    for (const Row &row : rows) {
        // Each row sets its own start, so the position left by one row cannot affect the next.
        file.seek(static_cast<qint32>(row.start));
        EXPECT_EQ(row.result, file.fseek(row.offset, row.whence))
            << "from " << row.start << " fseek(" << row.offset << ", " << row.whence << ")";
        EXPECT_EQ(row.position, file.ftell())
            << "from " << row.start << " fseek(" << row.offset << ", " << row.whence << ")";
    }
}

TEST_F(MemoryFileTest, FreadReadsWholeItemsOrNothing)
{
    unsigned char out[100];
    file.seek(90);
    // Only 10 bytes remain at 90. The C library would deliver those 10, but here a request that
    // does not fit whole yields 0 and leaves the position alone.
    EXPECT_EQ(0u, file.fread(out, 1, 20));
    EXPECT_EQ(90, file.ftell());
    EXPECT_EQ(10u, file.fread(out, 1, 10));
    EXPECT_EQ(100, file.ftell());
    EXPECT_EQ(0u, file.fread(out, 1, 1));

    // The result counts items, like the C library's, whatever their size.
    file.seek(0);
    EXPECT_EQ(5u, file.fread(out, 4, 5));
    EXPECT_EQ(20, file.ftell());
    EXPECT_EQ(19, out[19]);
    // The byte count SIZE_MAX * 2 does not fit in size_t; the call must refuse it and stay at 20.
    EXPECT_EQ(0u, file.fread(out, SIZE_MAX, 2));
    EXPECT_EQ(20, file.ftell());
}

TEST(MemoryFileDeathTest, NullBuffersAreProgrammingErrors)
{
    // This style runs the test program afresh for each death test, which avoids forking a process
    // that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    unsigned char byte = 0;
    // The expected text is a regular expression matched against what the dying process prints to
    // stderr, hence the escaped parenthesis.
    EXPECT_DEATH(ReadOnlyMemoryFile(nullptr, 1), "Assertion failed: buffer \\(src/virtualfile:");
    ReadOnlyMemoryFile file(&byte, 1);
    EXPECT_DEATH(file.read(nullptr, 1), "Assertion failed: buffer");
    EXPECT_DEATH(file.fread(nullptr, 1, 1), "Assertion failed: buffer");
}

class DiskFileTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }

    // Removes the folder and its contents when the fixture is destroyed, so tests need not clean
    // up.
    QTemporaryDir dir;
};

TEST_F(DiskFileTest, WritesAndReadsExactTransfers)
{
    const QString name = path("data.bin");
    {
        // The enclosing block destroys the writer before the file is read back, so nothing is left
        // in a buffer.
        std::unique_ptr<RealFile> out(theFileFactory.openForWriting(name));
        EXPECT_FALSE(out->isInMemory());
        out->write("hello world", 11);
        // A null pointer is accepted when there is nothing to write, and the position stays at 11.
        out->write(nullptr, 0);
        EXPECT_EQ(11, out->tell());
        out->seek(0);
        // Overwrites one byte in place: the other ten stay, giving "Jello world".
        out->write("J", 1);
    }
    EXPECT_EQ(QByteArray("Jello world"), readFile(name));

    std::unique_ptr<VirtualFile> in(theFileFactory.openForReading(name));
    EXPECT_FALSE(in->isInMemory());
    // Zero-filled so that the five bytes read later are followed by a terminator for EXPECT_STREQ.
    char buffer[16] = {};
    in->read(buffer, 0);
    in->seek(6);
    EXPECT_EQ(5, in->remaining());
    in->requireRemaining(5);
    in->read(buffer, 5);
    EXPECT_STREQ("world", buffer);
    EXPECT_EQ(0, in->remaining());

    const std::string prefix = "Unable to read from " + text(name) + ": ";
    EXPECT_EQ(prefix + "unexpected end of file", thrownMessage([&] { in->requireRemaining(1); }));
    EXPECT_EQ(prefix + "unexpected end of file", thrownMessage([&] { in->read(buffer, 1); }));
    EXPECT_EQ("Unable to seek in " + text(name) + ": Invalid argument", thrownMessage([&] { in->seek(-1); }));

    // Five back from the end of 11 bytes is 6, the start of "world".
    EXPECT_EQ(0, in->fseek(-5, 2));
    EXPECT_EQ(6, in->ftell());
    EXPECT_EQ(1u, in->fread(buffer, 5, 1));
    EXPECT_EQ(-1, in->fseek(0, 7));
}

TEST_F(DiskFileTest, PositionsBeyondTwoGigabytesAreRefusedNotWrapped)
{
    const QString name = path("sparse.bin");
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 3 GB is 3221225472 bytes, above the signed 32-bit limit of 2147483647. Resizing writes
        // no data, so on file systems with sparse files this takes almost no disk space.
        ASSERT_TRUE(file.resize(3LL << 30));
    }
    std::unique_ptr<VirtualFile> in(theFileFactory.openForReading(name));
    ASSERT_EQ(0, in->fseek(0, 2));
    EXPECT_EQ(3L << 30, in->ftell());
    // Wrapped into a signed 32-bit number the position would read -1073741824; tell must throw
    // instead, while ftell and fileLength give the full value.
    EXPECT_EQ("Unable to tell in " + text(name) + ": position beyond 2 GB",
              thrownMessage([&] { in->tell(); }));
    EXPECT_EQ(3L << 30, fileLength(name));
}

TEST_F(DiskFileTest, OpeningFailuresNameTheFile)
{
    const QString missing = path("missing.zlk");
    try {
        // The delete frees the file should the opening unexpectedly succeed.
        delete theFileFactory.openForReading(missing);
        FAIL() << "no exception";
    } catch (const FileNotFoundException &e) {
        EXPECT_EQ("File not found: " + text(missing), text(e.message()));
        EXPECT_EQ(text(missing), text(e.filename()));
    }

    const QString nowhere = path("no/such/dir.zlk");
    EXPECT_EQ("Unable to open file for writing: " + text(nowhere) + " - No such file or directory",
              thrownMessage([&] { delete theFileFactory.openForWriting(nowhere); }));
    EXPECT_EQ("Can't open file: " + text(missing) + " - No such file or directory",
              thrownMessage([&] { fileLength(missing); }));
}

// A named pipe would make opening wait for a writer forever; it and every other kind of
// non-file is refused at once, by name.
TEST_F(DiskFileTest, WhatIsNotARegularFileIsRefusedWithoutWaiting)
{
    const QString fifo = path("song.zlk");
    ASSERT_EQ(0, ::mkfifo(QFile::encodeName(fifo).constData(), 0600));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.zlk"));
    const struct
    {
        QString name;
        const char *kind;
    } cases[] = {
        {fifo, "a named pipe"},
        {path("folder.zlk"), "a folder"},
        {"/dev/zero", "a device"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ("Unable to open file for reading: " + text(c.name) + " - it is " + c.kind + ", not a file",
                  thrownMessage([&] { delete theFileFactory.openForReading(c.name); }))
            << c.kind;
        EXPECT_EQ("Can't open file: " + text(c.name) + " - it is " + c.kind + ", not a file",
                  thrownMessage([&] { fileLength(c.name); }))
            << c.kind;
    }
    // A link to a pipe is a pipe.
    ASSERT_TRUE(QFile::link(fifo, path("link.zlk")));
    // Checks only that the kind appears in the message, which shows that the link is followed to
    // its target.
    EXPECT_NE(std::string::npos, thrownMessage([&] {
                                     delete theFileFactory.openForReading(path("link.zlk"));
                                 }).find("a named pipe"));
}

TEST_F(DiskFileTest, FileLengthAndFilesWithExtension)
{
    writeFile(path("a.zlk"), "12345");
    writeFile(path(".hidden.zlk"), "");
    writeFile(path("b.txt"), "");
    // Together with the folder below, this covers near misses: an extension that merely begins
    // with the wanted one, and a folder whose name matches exactly.
    writeFile(path("c.zlkx"), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("d.zlk"));
    EXPECT_EQ(5, fileLength(path("a.zlk")));

    // filesWithExtension takes no folder and searches the current one, so the test has to move
    // there.
    WorkingDirectoryGuard guard;
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    QStringList found = filesWithExtension("zlk");
    // Sorted so that the comparison does not depend on the order of the listing.
    found.sort();
    EXPECT_EQ(QStringList({".hidden.zlk", "a.zlk"}), found);
    EXPECT_TRUE(filesWithExtension("").isEmpty());
    EXPECT_TRUE(filesWithExtension("wav").isEmpty());
}

TEST(ExecutableDirTest, ChdirToExecutableDirUsesTheRunningProgram)
{
    char self[4096];
    // readlink adds no terminator, so one byte of the array is held back for the zero stored
    // below.
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    WorkingDirectoryGuard guard;
    ASSERT_TRUE(chdirToExecutableDir());
    // Both sides are resolved to canonical form, so symbolic links in the path cannot make equal
    // folders differ.
    EXPECT_EQ(QFileInfo(QString::fromLocal8Bit(self)).canonicalPath(), QDir::current().canonicalPath());
}

// Points the factory at a fake executable, as main does with the real one.
class EmbeddedSongTest : public DiskFileTest
{
protected:
    void SetUp() override
    {
        // Must come first, since path() needs the temporary folder.
        DiskFileTest::SetUp();
        _savedPath = theFileFactory.executablePath();
        program = path("zelk");
        song = path("song.zlk");
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // E of ELF is one.
        writeFile(program, QByteArray("\x7f"
                                      "ELF fake program bytes"));
        // The length is given explicitly because the zero inside would otherwise end the text: 11
        // + 1 + 12 = 24 bytes.
        songBytes = QByteArray("song bytes \0 with a zero", 24);
        writeFile(song, songBytes);
        // Marks the program executable so that a test can check that embedSong carries the
        // permission over to its output.
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    }
    void TearDown() override { theFileFactory.setExecutablePath(_savedPath); }

    // Asserts all the ways of asking for a song that is not there: the locator reports not found,
    // opening the executable's own path throws, and the song name is empty. It leaves the factory
    // pointing at the given path until TearDown or the next call.
    void expectNoSong(const QString &executable)
    {
        theFileFactory.setExecutablePath(executable);
        EXPECT_FALSE(locateEmbeddedSong(executable).found);
        try {
            delete theFileFactory.openForReading(executable);
            ADD_FAILURE() << "no exception";
        } catch (const FileNotFoundException &e) {
            EXPECT_EQ("Unable to find embedded data", text(e.message()));
            EXPECT_EQ("Embedded data", text(e.filename()));
        }
        WorkingDirectoryGuard guard;
        EXPECT_TRUE(theFileFactory.embeddedSongName().isEmpty());
    }

    QString program;
    QString song;
    QByteArray songBytes;

private:
    QString _savedPath;
};

TEST_F(EmbeddedSongTest, AppendedSongIsServedFromMemory)
{
    const QString player = path("player");
    embedSong(program, song, player);
    const QByteArray written = readFile(player);
    // The output is the program, then the song, then a trailer of fixed size, with nothing between
    // them.
    ASSERT_EQ(readFile(program).size() + songBytes.size() + qsizetype(EMBEDDED_SONG_TRAILER_SIZE),
              written.size());
    EXPECT_TRUE(written.startsWith(readFile(program)));
    EXPECT_TRUE(QFile::permissions(player) & QFile::ExeOwner);
    EXPECT_EQ(songBytes, readEmbeddedSong(player));

    theFileFactory.setExecutablePath(player);
    {
        WorkingDirectoryGuard guard;
        EXPECT_EQ(text(player), text(theFileFactory.embeddedSongName()));
    }
    std::unique_ptr<VirtualFile> file(theFileFactory.openForReading(player));
    EXPECT_TRUE(file->isInMemory());
    QByteArray read(songBytes.size(), '\0');
    file->read(read.data(), static_cast<U32>(read.size()));
    EXPECT_EQ(songBytes, read);
    EXPECT_EQ(0, file->remaining());

    // A second opening serves the same bytes; the first file stays valid.
    std::unique_ptr<VirtualFile> again(theFileFactory.openForReading(player));
    // Offset 5 of the song is where "bytes" starts. Reading through both files in turn shows that
    // each keeps its own position.
    again->seek(5);
    char word[5];
    again->read(word, 5);
    EXPECT_EQ(QByteArray("bytes"), QByteArray(word, 5));
    file->seek(0);
    file->read(word, 4);
    EXPECT_EQ(QByteArray("song"), QByteArray(word, 4));

    EXPECT_EQ("Can't write to read-only file: " + text(player),
              thrownMessage([&] { delete theFileFactory.openForWriting(player); }));
}

TEST_F(EmbeddedSongTest, EmbeddingAgainReplacesTheSongInPlace)
{
    const QString player = path("player");
    embedSong(program, song, player);
    const QString other = path("other.zlk");
    writeFile(other, "another song");
    // Input program and output are the same file here, so the old contents must be read before
    // they are overwritten.
    embedSong(player, other, player);
    EXPECT_EQ(QByteArray("another song"), readEmbeddedSong(player));
    // "another song" is 12 bytes. The sum leaves no room for the first song or its trailer, so
    // they were dropped and not stacked.
    EXPECT_EQ(readFile(program).size() + 12 + qsizetype(EMBEDDED_SONG_TRAILER_SIZE), readFile(player).size());

    EXPECT_EQ("Song file is empty: " + text(path("empty.zlk")), thrownMessage([&] {
                  writeFile(path("empty.zlk"), "");
                  embedSong(program, path("empty.zlk"), path("out"));
              }));
    // The refusal has to come before the output file is created.
    EXPECT_FALSE(QFile::exists(path("out")));
    EXPECT_THROW(embedSong(program, path("missing.zlk"), path("out")), FileNotFoundException);
}

TEST_F(EmbeddedSongTest, DamagedTrailersMeanNoSong)
{
    expectNoSong(program);
    expectNoSong(path("missing-program"));

    const QByteArray magic(EMBEDDED_SONG_MAGIC, sizeof(EMBEDDED_SONG_MAGIC));
    // A trailer is an 8-byte size, highest byte first, followed by the magic. The first row claims
    // 1 byte with nothing in front of the trailer, the second claims 5 where only the 4 of "prog"
    // exist, and the third sets all 64 bits, which would break a careless subtraction or sum. The
    // last has a size that fits, 2 of 4, so only the magic can reject it.
    struct Row
    {
        const char *name;
        QByteArray bytes;
    } rows[] = {
        {"only a trailer claiming one byte", QByteArray("\0\0\0\0\0\0\0\1", 8) + magic},
        {"size beyond the file", QByteArray("prog") + QByteArray("\0\0\0\0\0\0\0\5", 8) + magic},
        {"huge size", QByteArray("prog") + QByteArray("\xff\xff\xff\xff\xff\xff\xff\xff", 8) + magic},
        {"shorter than a trailer", magic},
        {"magic damaged", QByteArray("prog") + QByteArray("\0\0\0\0\0\0\0\2", 8) + "ZELKSONH"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString damaged = path(row.name);
        writeFile(damaged, row.bytes);
        expectNoSong(damaged);
    }

    const QString empty = path("empty-song");
    // An intact trailer with size zero is a separate case: it gets its own message, not the one
    // for a missing song.
    writeFile(empty, QByteArray("prog") + QByteArray(8, '\0') + magic);
    theFileFactory.setExecutablePath(empty);
    EXPECT_EQ("Unable to determine size of embedded data",
              thrownMessage([&] { delete theFileFactory.openForReading(empty); }));
}

TEST_F(EmbeddedSongTest, OnlyTheExecutableItselfMeansTheEmbeddedSong)
{
    const QString player = path("player");
    embedSong(program, song, player);
    theFileFactory.setExecutablePath(player);

    // A folder whose name starts with the executable's path holds ordinary files.
    ASSERT_TRUE(QDir(dir.path()).mkdir("player songs"));
    const QString inFolder = path("player songs/a.zlk");
    writeFile(inFolder, "disk song");
    // A plain prefix comparison would take this path for the executable and serve the embedded
    // song in place of the disk file.
    EXPECT_FALSE(theFileFactory.isExecutable(inFolder));
    std::unique_ptr<VirtualFile> file(theFileFactory.openForReading(inFolder));
    EXPECT_FALSE(file->isInMemory());
    // Also begins with the executable's path, yet must open for writing where the executable
    // itself is refused.
    file.reset(theFileFactory.openForWriting(path("player.zlk")));
    EXPECT_FALSE(file->isInMemory());

    // Other spellings of the same file do mean it.
    ASSERT_TRUE(QFile::link(player, path("link")));
    // A symbolic link, a "." step and a doubled slash all lead to the same file, so comparing the
    // raw strings would not be enough.
    for (const QString &name : {path("link"), dir.path() + "/./player", dir.path() + "//player"}) {
        SCOPED_TRACE(text(name));
        EXPECT_TRUE(theFileFactory.isExecutable(name));
        file.reset(theFileFactory.openForReading(name));
        EXPECT_TRUE(file->isInMemory());
    }

    // Without an executable path no name is special, not even the empty one.
    theFileFactory.setExecutablePath(QString());
    EXPECT_FALSE(theFileFactory.isExecutable(""));
    EXPECT_THROW(delete theFileFactory.openForReading(""), FileNotFoundException);
    // The same file that was served from memory above now opens from disk: the executable path
    // decides, not the trailer in the file.
    file.reset(theFileFactory.openForReading(player));
    EXPECT_FALSE(file->isInMemory());
}

} // namespace
