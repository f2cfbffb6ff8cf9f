/*
 * Checks that a file is replaced only on commit: data goes to a hidden temporary file beside the
 * target, and the target keeps its old contents until then. Temporary names carry the writer's
 * process number, which lets a later writer in the same directory remove what dead writers left
 * behind.
 */
#include "base/replacingfile.h"
#include "base/zelkerror.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString &path, const QByteArray &bytes)
{
    // ASSERT_TRUE returns from the function it stands in, so this helper has to be void, and a
    // failure here does not stop the calling test.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The number of a process that has ended.
pid_t endedProcess()
{
    // The child leaves through _exit, which skips the exit handlers and stream flushing inherited
    // from the test process. Waiting for it matters too: until it is reaped, its number still
    // counts as an existing process.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST(ReplacingFileTest, CommitReplacesTheTargetAndLeavesNothingBeside)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("song.zlk");
    write(target, "old");
    {
        ReplacingFile out(target);
        out.file()->write("new", 3);
        EXPECT_EQ("old", contents(target)) << "the old file until the commit";
        // The temporary name starts with a dot, so the listing must include hidden files.
        const QStringList beside = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        ASSERT_EQ(2, beside.size());
        // The writer's own process number names the temporary file.
        EXPECT_TRUE(beside.contains(QFileInfo(target).fileName()));
        const QString temp = beside[0] == "song.zlk" ? beside[1] : beside[0];
        EXPECT_TRUE(temp.startsWith(".song.zlk.zelk-tmp-")) << temp.toStdString();
        EXPECT_TRUE(temp.contains(QString("-%1-").arg(::getpid()))) << temp.toStdString();
        out.commit();
    }
    EXPECT_EQ("new", contents(target));
    EXPECT_EQ(QStringList{"song.zlk"}, QDir(dir.path()).entryList(QDir::Files | QDir::Hidden));
}

// Starting the write-back midway hands the data over without putting the file in place; data
// that cannot be handed over fails there, not later.
TEST(ReplacingFileTest, WriteBackMidwayKeepsTheOldFileUntilTheCommit)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("out.wav");
    write(target, "old");
    {
        ReplacingFile out(target);
        out.file()->write("new", 3);
        out.startWriteBack();
        EXPECT_EQ("old", contents(target));
        // Writing may go on after the write-back has started, and the commit then covers both
        // parts: "new" and "er" give "newer".
        out.file()->write("er", 2);
        out.commit();
    }
    EXPECT_EQ("newer", contents(target));

    // On Linux this device refuses writes as if the disk were full. Systems without it skip the
    // check.
    if (QFile::exists("/dev/full")) {
        ReplacingFile full("/dev/full");
        // This stands outside the try block because four bytes are expected to stay in the buffer;
        // the error appears when startWriteBack hands them over.
        full.file()->write("data", 4);
        try {
            full.startWriteBack();
            ADD_FAILURE() << "handing data to /dev/full did not fail";
        } catch (const ZelkError &error) {
            EXPECT_TRUE(error.message().startsWith("Unable to write to /dev/full: "))
                << error.message().toStdString();
        }
    }
}

TEST(ReplacingFileTest, TemporaryFilesOfWritersThatAreGoneAreRemoved)
{
    QTemporaryDir dir;
    // The four files differ in one respect each: an ended writer, this running process, another
    // host's name, and a name without the temporary marker.
    const QString dead = ReplacingFile::tempName(dir.filePath("a.zlk"), endedProcess(), "abcdefgh");
    const QString live = ReplacingFile::tempName(dir.filePath("b.zlk"), ::getpid(), "abcdefgh");
    const QString otherHost = dir.filePath(".c.zlk.zelk-tmp-elsewhere-1-abcdefgh");
    const QString notOurs = dir.filePath(".d.zlk.partial");
    for (const QString &path : {dead, live, otherHost, notOurs})
        write(path, "left over");
    {
        // The target is e.zlk while the stale file belongs to a.zlk, so the cleanup has to look at
        // the whole directory and not just at its own target.
        ReplacingFile out(dir.filePath("e.zlk"));
        out.commit();
    }
    EXPECT_FALSE(QFile::exists(dead)) << "its writer was killed";
    EXPECT_TRUE(QFile::exists(live)) << "its writer still runs";
    EXPECT_TRUE(QFile::exists(otherHost)) << "another machine's process cannot be checked";
    EXPECT_TRUE(QFile::exists(notOurs));
}

} // namespace
