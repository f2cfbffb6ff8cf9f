/*
 * Exercises saving and loading a Preferences tree through the per-user ini store: alone, against
 * hand-written files, and with threads and processes competing for it. Each fixture test points
 * the settings path at its own temporary directory, where storeFile() looks for the result. The
 * concurrency tests save trees built by fillTree(), and isWholeTree() rebuilds from a loaded tree
 * the one it should equal. Process tests start this program again through startWriter(), which
 * passes the directory and a tag:count request in the environment. The disabled test at the end
 * carries out that request and answers through its exit status.
 */
#include "prefs/preferences.h"
#include "preftestutil.h"
#include "support/childtest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace {

// Set in a copy of this program that the concurrency test starts as a writer: "tag:count".
const char WRITER_ENV[] = "ZELK_PREFS_WRITER";
// These become the directory and the file name below the settings path. storeFile() and several
// tests spell out Zelk and prefs.ini literally, so a change here has to be made there too.
const char COMPANY[] = "Zelk";
const char PRODUCT[] = "prefs";

// Nothing in this program may reach the developer's own configuration: the store lives in a
// temporary directory from before the first test, and each test moves it to its own.
struct StoreIsolation
{
    // Runs during static initialization, so the redirection is in place before main() starts any
    // test.
    StoreIsolation()
    {
        if (qEnvironmentVariableIsSet(WRITER_ENV))
            return; // a writer uses the store its parent chose through XDG_CONFIG_HOME
        // The environment variable covers code that looks up the configuration directory itself,
        // while setPath() directs QSettings in this process. The system scope is moved as well,
        // because QSettings by default falls back to system-wide values for keys the user's file
        // lacks.
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir->path() + "/system");
    }

    // Stays null in a writer. Otherwise it owns the directory and removes it when the static
    // object is destroyed at exit.
    std::unique_ptr<QTemporaryDir> dir;
};
const StoreIsolation isolation;

// The tree that writer tag saves in its iteration: a hundred values in ten groups whose
// names only that writer uses, so a merge of two saves would show.
void fillTree(Prefgroup *root, const QString &tag, int iteration)
{
    // These two top-level values identify the save: isWholeTree() reads them back to rebuild the
    // full tree, so their names must match there.
    root->createValue("writer")->setString(tag);
    root->createValue("iteration")->setInt(iteration);
    for (int g = 0; g < 10; ++g) {
        for (int v = 0; v < 10; ++v) {
            // For tag a, iteration 3, g 2 and v 5 this sets a_g2.v5 to "a, 3; 2 = 5". The
            // iteration in the text exposes a value left from an earlier save by the same writer,
            // and the comma, semicolon and equals sign have to survive the ini syntax.
            root->createValue(QString("%1_g%2.v%3").arg(tag).arg(g).arg(v))
                ->setString(QString("%1, %2; %3 = %4").arg(tag).arg(iteration).arg(g).arg(v));
        }
    }
}

// Empty (nothing saved yet) or exactly one writer's tree.
testing::AssertionResult isWholeTree(Prefgroup *loaded)
{
    if (loaded->childCount() == 0)
        return testing::AssertionSuccess();
    Prefvalue *writer = loaded->value("writer");
    Prefvalue *iteration = loaded->value("iteration");
    // Every tree from fillTree() has both values, so a tree with children but without them cannot
    // be a complete save.
    if (!writer || !iteration)
        return testing::AssertionFailure() << "no writer in " << dumpTree(loaded, true);
    // The comparison covers all 102 values, and both dumps are sorted so that the order in which a
    // load creates children does not matter.
    Preferences expected;
    fillTree(&expected, QString::fromUtf8(writer->toText()), iteration->toInt());
    if (dumpTree(&expected, true) != dumpTree(loaded, true))
        return testing::AssertionFailure() << "mixed tree: " << dumpTree(loaded, true);
    return testing::AssertionSuccess();
}

// Checks at each level of the tree that no value follows a group among the children. The first
// failure found in an inner group is passed up unchanged.
testing::AssertionResult valuesComeFirst(const Prefgroup *group)
{
    bool seenGroup = false;
    for (int i = 0; i < group->childCount(); ++i) {
        const Prefnode *node = group->childAt(i);
        if (node->kind() == Prefnode::GROUP) {
            seenGroup = true;
            testing::AssertionResult inner = valuesComeFirst(static_cast<const Prefgroup *>(node));
            if (!inner)
                return inner;
        } else if (seenGroup) {
            return testing::AssertionFailure() << "value " << node->name().toStdString() << " after a group";
        }
    }
    return testing::AssertionSuccess();
}

// Declared ahead of its definition because UpdatesFromManyProcessesAreAllKept calls it first.
pid_t startWriter(const QString &tag, int count, const QString &configHome, const QString &logFile);

// Gives each test an empty directory as the user-scope settings path. That path is a setting of
// the whole process, so two of these tests cannot run at once in one process.
class PrefStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
    }

    QString storeFile() const { return _dir.filePath("Zelk/prefs.ini"); }

    // Puts raw bytes in the store's place without going through QSettings, so a test can present
    // content that a save would not write. The file is flushed and closed when the function
    // returns, before the caller loads it.
    void writeStore(const QByteArray &text)
    {
        // The directory is absent until something is saved; mkpath() also succeeds when an earlier
        // call has already made it.
        ASSERT_TRUE(QDir().mkpath(_dir.filePath("Zelk")));
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir _dir;
};

TEST_F(PrefStoreTest, SaveAndLoadRoundTrip)
{
    // Holds the 255 byte values from 1 to 255; zero is left out.
    QByteArray every;
    for (int byte = 1; byte < 256; ++byte)
        every.append(static_cast<char>(byte));
    Preferences prefs;
    prefs.createValue("disable_cdrom_message")->setBool(true);
    prefs.createValue("unset");
    prefs.createValue("Count")->setInt(-42);
    prefs.createValue("half")->setFloat(0.5f);
    prefs.createValue("third")->setDouble(1.0 / 3.0);
    prefs.createValue("bytes")->setString(every);
    prefs.createValue("empty")->setString("");
    // Outer blanks, commas, the semicolon, brackets and the @Variant marker all mean something to
    // an ini file or to QSettings, so they must come back as plain text.
    prefs.createValue("ini_syntax")->setString(" a, b; #c = [d] @Variant(1) ");
    // QSettings keeps keys without a group under [General], so a real group of that name must not
    // be confused with the top level.
    prefs.createValue("General.inside")->setInt(1);
    prefs.createValue("group_czE_.filename")->setString(QString::fromUtf8("/m\xC3\xBAsica/song.zlk"));
    prefs.createValue("group_czE_.parent")->setString("");
    prefs.createValue("group_czE_.children.abcdefghijklmnopqrstuvwxyzabcdef");
    prefs.createValue("Outer.Inner.deep")->setString("x");
    ASSERT_TRUE(prefs.saveRegistry(COMPANY, PRODUCT));
    EXPECT_TRUE(QFile::exists(storeFile()));

    Preferences loaded;
    ASSERT_TRUE(loaded.loadRegistry(COMPANY, PRODUCT));
    // The dump includes each value's type letter, so a value that came back with the right text
    // but another type would fail too.
    EXPECT_EQ(dumpTree(&prefs, true), dumpTree(&loaded, true));
    EXPECT_TRUE(valuesComeFirst(&loaded));
    EXPECT_EQ(every, loaded.value("bytes")->toText());
    // Lookup ignores case, while the name keeps the spelling it was created with.
    EXPECT_EQ("Count", loaded.value("count")->name());
    EXPECT_EQ(QString::fromUtf8("/m\xC3\xBAsica/song.zlk"),
              QString::fromUtf8(loaded.value("group_czE_.filename")->toText()));

    // Loading twice merges the same tree into itself.
    ASSERT_TRUE(loaded.loadRegistry(COMPANY, PRODUCT));
    EXPECT_EQ(dumpTree(&prefs, true), dumpTree(&loaded, true));
}

TEST_F(PrefStoreTest, WhatTheStoreCannotCarryExactly)
{
    Preferences prefs;
    prefs.createGroup("empty_group");
    prefs.createValue("null")->setString(static_cast<const char *>(nullptr));
    prefs.createValue("tenth")->setFloat(0.1f);
    prefs.createValue("inf")->setDouble(-INFINITY);
    ASSERT_TRUE(prefs.saveRegistry(COMPANY, PRODUCT));
    Preferences loaded;
    ASSERT_TRUE(loaded.loadRegistry(COMPANY, PRODUCT));
    // The empty group is gone, the null string comes back unset and the infinity comes back as
    // text. The digits of tenth are those of the double nearest 0.1, not of the float 0.1f, which
    // is about 0.10000000149; hence also the type D instead of F.
    EXPECT_EQ("inf=S:\"-inf\" null=U: tenth=D:0.100000000000000005551115", dumpTree(&loaded, true));
}

TEST_F(PrefStoreTest, SaveReplacesTheWholeTree)
{
    Preferences first;
    first.createValue("old_value")->setInt(1);
    first.createValue("old_group.v")->setInt(2);
    first.createValue("kept.v")->setInt(3);
    ASSERT_TRUE(first.saveRegistry(COMPANY, PRODUCT));

    Preferences second;
    // The group kept is in both trees but its value v only in the first, so this shows that a save
    // replaces the contents of a shared group instead of merging them.
    second.createValue("kept.w")->setInt(4);
    ASSERT_TRUE(second.saveRegistry(COMPANY, PRODUCT));

    Preferences loaded;
    ASSERT_TRUE(loaded.loadRegistry(COMPANY, PRODUCT));
    EXPECT_EQ("kept{w=I:4}", dumpTree(&loaded));

    // Saving a tree with no children must clear the store, not leave the previous content in
    // place.
    Preferences empty;
    ASSERT_TRUE(empty.saveRegistry(COMPANY, PRODUCT));
    Preferences none;
    ASSERT_TRUE(none.loadRegistry(COMPANY, PRODUCT));
    EXPECT_EQ("", dumpTree(&none));
}

TEST_F(PrefStoreTest, LoadMergesIntoTheTree)
{
    Preferences stored;
    stored.createValue("a")->setInt(1);
    stored.createValue("g.x")->setString("stored");
    ASSERT_TRUE(stored.saveRegistry(COMPANY, PRODUCT));

    Preferences prefs;
    prefs.createValue("A")->setBool(false);
    prefs.createValue("G.y")->setInt(7);
    ASSERT_TRUE(prefs.loadRegistry(COMPANY, PRODUCT));
    // The dump is unsorted, so order counts: A and G keep their spelling and place, the stored
    // integer replaces the boolean, y stays although the store lacks it, and x is appended after
    // it.
    EXPECT_EQ("A=I:1 G{y=I:7 x=S:\"stored\"}", dumpTree(&prefs));
}

TEST_F(PrefStoreTest, MissingStoreLoadsEmptyWithoutCreatingIt)
{
    Preferences prefs;
    // A store that does not exist is a success with an empty tree. The concurrent readers depend
    // on this when they load before the first save.
    EXPECT_TRUE(prefs.loadRegistry(COMPANY, PRODUCT));
    EXPECT_EQ(0, prefs.childCount());
    EXPECT_FALSE(QFile::exists(storeFile()));
}

TEST_F(PrefStoreTest, CompanyAndProductMustNameAFile)
{
    Preferences prefs;
    prefs.createValue("v")->setInt(1);
    // A null and an empty name, the two directory references, both kinds of path separator and an
    // absolute path: each is tried as company and as product.
    const QString names[] = {QString(), "", ".", "..", "a/b", "a\\b", "/abs"};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(prefs.saveRegistry(name, PRODUCT));
        EXPECT_FALSE(prefs.saveRegistry(COMPANY, name));
        EXPECT_FALSE(prefs.loadRegistry(name, PRODUCT));
        EXPECT_FALSE(prefs.loadRegistry(COMPANY, name));
    }
    // Neither the refused saves nor the refused loads may leave a file or directory behind.
    EXPECT_TRUE(QDir(_dir.path()).isEmpty());
}

TEST_F(PrefStoreTest, HandEditedStore)
{
    struct Row
    {
        const char *what;
        QByteArray ini;
        bool ok;
        // Expected dump, sorted by name. Null means that only the return value is checked, as for
        // names differing in case, where the row does not fix which value wins.
        const char *tree;
    };
    // Builds one section path of the given depth: nested(3) is [g/g/g] with v=1 in it, from two
    // repeats of g/ and a final g. The depth must be at least 1.
    const auto nested = [](int depth) { return "[" + QByteArray("g/").repeated(depth - 1) + "g]\nv=1\n"; };
    // An unquoted comma makes QSettings read a list instead of a string; such an entry is skipped
    // without failing the load, and num after it still arrives. Names the tree does not accept do
    // fail the load. When x is both a value and a group the load also fails, but the value stays
    // in the tree.
    const Row rows[] = {
        {"empty file", "", true, ""},
        {"types from text", "[General]\nb=true\ni=5\nf=2.5\ns=\"\\\"x\\\"\"\nu=\n", true,
         "b=B:true f=F:2.5 i=I:5 s=S:\"x\" u=U:"},
        {"not a text value", "[General]\nlist=a, b\nnum=5\n", true, "num=I:5"},
        {"name with a dash", "[General]\nbad-name=1\n", false, ""},
        {"name with a dot", "[General]\na.b=1\n", false, ""},
        {"group name with a dot", "[a.b]\nv=1\n", false, ""},
        {"non-ASCII name", "[General]\n%U00E9=1\n", false, ""},
        {"value and group of one name", "[General]\nx=1\n\n[x]\ny=2\n", false, "x=I:1"},
        {"names differing in case", "[General]\nx=1\nX=2\n", true, nullptr},
        {"deepest allowed", nested(Prefgroup::MAX_DEPTH), true, nullptr},
        {"too deep", nested(Prefgroup::MAX_DEPTH + 1), false, nullptr},
        {"hostile depth", nested(20000), false, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        writeStore(row.ini);
        // A load merges into the tree it is called on, so each row needs a new one.
        Preferences prefs;
        EXPECT_EQ(row.ok, prefs.loadRegistry(COMPANY, PRODUCT));
        if (row.tree) {
            EXPECT_EQ(row.tree, dumpTree(&prefs, true));
        }
    }
}

TEST_F(PrefStoreTest, SaveOverwritesACorruptStore)
{
    static const char start[] = "[unclosed\n=\n\xFF\xFE\0\0 junk ] = [\n";
    // The explicit length keeps the two zero bytes inside the text, where a conversion from a C
    // string would stop; the minus one drops only the terminator.
    QByteArray garbage(start, sizeof start - 1);
    // Since 37 is odd, the 100 products differ modulo 256, which gives 100 different bytes: 0, 37,
    // 74 and so on, with 259 wrapping to 3 at i = 7.
    for (int i = 0; i < 100; ++i)
        garbage.append(static_cast<char>((i * 37) & 0xFF));
    writeStore(garbage);
    Preferences prefs;
    prefs.createValue("g.v")->setString("fresh");
    ASSERT_TRUE(prefs.saveRegistry(COMPANY, PRODUCT));
    Preferences loaded;
    ASSERT_TRUE(loaded.loadRegistry(COMPANY, PRODUCT));
    EXPECT_EQ("g{v=S:\"fresh\"}", dumpTree(&loaded));
}

TEST_F(PrefStoreTest, FailedWritesReportFailure)
{
    Preferences prefs;
    prefs.createValue("v")->setInt(1);
    // A file where the directory should be, then a directory where the file should be:
    // neither depends on permissions, which do not stop the superuser.
    QFile blocker(_dir.filePath("Zelk"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(prefs.saveRegistry(COMPANY, PRODUCT));
    // The blocking file has to go before mkpath() can create Zelk as a directory, this time with a
    // directory called prefs.ini inside it.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    ASSERT_TRUE(QDir().mkpath(storeFile()));
    EXPECT_FALSE(prefs.saveRegistry(COMPANY, PRODUCT));
    Preferences loaded;
    // Unlike a missing store, one that exists but cannot be read as a file is a failure.
    EXPECT_FALSE(loaded.loadRegistry(COMPANY, PRODUCT));
}

TEST_F(PrefStoreTest, ConcurrentSavesInOneProcess)
{
    // Written by one thread and read by another without a lock, hence atomic.
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    const auto writer = [&failures](const QString &tag) {
        for (int i = 0; i < 25; ++i) {
            Preferences prefs;
            fillTree(&prefs, tag, i);
            if (!prefs.saveRegistry(COMPANY, PRODUCT))
                ++failures;
        }
    };
    // Only the reader thread touches this until it is joined, so it needs no lock.
    std::vector<std::string> broken;
    std::thread reader([&] {
        while (!done) {
            Preferences prefs;
            if (!prefs.loadRegistry(COMPANY, PRODUCT))
                ++failures;
            else if (testing::AssertionResult whole = isWholeTree(&prefs); !whole)
                broken.push_back(whole.message());
        }
    });
    std::thread a(writer, QString("a"));
    std::thread b(writer, QString("b"));
    a.join();
    b.join();
    // Set only after both writers have finished, so the reader keeps loading for as long as saves
    // can happen.
    done = true;
    reader.join();
    EXPECT_EQ(0, failures.load());
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(broken.empty()) << broken.front();

    Preferences last;
    ASSERT_TRUE(last.loadRegistry(COMPANY, PRODUCT));
    EXPECT_TRUE(isWholeTree(&last));
    // Each writer ends with iteration 24, so whichever saved last leaves that number.
    EXPECT_EQ(24, last.value("iteration")->toInt());
}

TEST_F(PrefStoreTest, LockFilesOfAKilledJobDoNotStopTheNext)
{
    Preferences first;
    first.createValue("kept")->setInt(1);
    ASSERT_TRUE(first.saveRegistry(COMPANY, PRODUCT));
    // A job killed while it held the locks leaves them empty; dated ahead, no age makes them
    // look stale, so only the holder being gone can free them.
    for (const char *suffix : {".lock", ".save-lock"}) {
        // The lock files sit beside the store, as prefs.ini.lock and prefs.ini.save-lock. Opening
        // for writing creates them empty, and setFileTime() needs the file to be open.
        QFile lock(storeFile() + suffix);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_TRUE(
            lock.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
    }
    Preferences loaded;
    ASSERT_TRUE(loaded.loadRegistry(COMPANY, PRODUCT));
    EXPECT_EQ(1, loaded.value("kept")->toInt());
    loaded.createValue("added")->setInt(2);
    ASSERT_TRUE(loaded.saveRegistry(COMPANY, PRODUCT));
    // The callback receives the stored tree, not an empty one: kept and added are still there in
    // the result below.
    EXPECT_TRUE(Preferences::updateRegistry(COMPANY, PRODUCT, [](Preferences &tree) {
        tree.createValue("updated")->setInt(3);
        return true;
    }));
    Preferences last;
    ASSERT_TRUE(last.loadRegistry(COMPANY, PRODUCT));
    EXPECT_EQ("added=I:2 kept=I:1 updated=I:3", dumpTree(&last, true));
    // The planted lock files must be gone as well; the Hidden filter makes names starting with a
    // dot count too.
    EXPECT_EQ(QStringList{"prefs.ini"}, QDir(_dir.filePath("Zelk")).entryList(QDir::Files | QDir::Hidden));
}

TEST_F(PrefStoreTest, UpdatesFromManyProcessesAreAllKept)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const int count = 25;
    std::vector<pid_t> pids;
    for (const char *tag : {"a", "b", "c", "d"}) {
        // The update_ prefix selects the updating branch in the writer, and the whole tag becomes
        // the name of that writer's group.
        pids.push_back(startWriter(QString("update_") + tag, count, _dir.path(), logs.filePath(tag)));
        ASSERT_GT(pids.back(), 0);
    }
    for (pid_t pid : pids) {
        int status = -1;
        // Waits for each writer to end, so the load below comes after the last update.
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Preferences last;
    ASSERT_TRUE(last.loadRegistry(COMPANY, PRODUCT));
    for (const char *tag : {"a", "b", "c", "d"}) {
        const Prefgroup *group = last.group(QString("update_") + tag);
        ASSERT_NE(nullptr, group) << tag;
        // Four writers add 25 values each. If two updates read the same old tree, the later save
        // would drop the other's value and a count would fall short of 25.
        EXPECT_EQ(count, group->valueCount()) << tag;
    }
}

// Starts a copy of this program as a writer; its output goes to logFile.
pid_t startWriter(const QString &tag, int count, const QString &configHome, const QString &logFile)
{
    // For tag b and count 40 the request reads b:40. Because that variable is set, StoreIsolation
    // in the child leaves XDG_CONFIG_HOME alone, and the child uses the directory given here.
    return childtest::start(
        "PrefStoreWriter.DISABLED_WriterProcess",
        {"XDG_CONFIG_HOME=" + QFile::encodeName(configHome).toStdString(),
         std::string(WRITER_ENV) + "=" + QString("%1:%2").arg(tag).arg(count).toStdString()},
        logFile);
}

TEST_F(PrefStoreTest, ConcurrentSavesFromTwoProcesses)
{
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    const int count = 40;
    const pid_t a = startWriter("a", count, _dir.path(), logs.filePath("a.log"));
    const pid_t b = startWriter("b", count, _dir.path(), logs.filePath("b.log"));
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);

    // Read while they write: every load sees one whole tree, never a mixture or a torn file.
    int loads = 0;
    std::vector<std::string> broken;
    int statusA = -1, statusB = -1;
    bool runningA = true, runningB = true;
    while (runningA || runningB) {
        Preferences prefs;
        // An expectation rather than an assertion: returning early would leave the writers running
        // and unreaped.
        EXPECT_TRUE(prefs.loadRegistry(COMPANY, PRODUCT));
        if (testing::AssertionResult whole = isWholeTree(&prefs); !whole)
            broken.push_back(whole.message());
        ++loads;
        // With WNOHANG the call returns 0 while the child still runs. The flag stops further calls
        // once the child is reaped, since its status can be collected only once.
        if (runningA && waitpid(a, &statusA, WNOHANG) == a)
            runningA = false;
        if (runningB && waitpid(b, &statusB, WNOHANG) == b)
            runningB = false;
    }
    // Gives a writer's output for the failure message, or an empty string if the log cannot be
    // opened.
    const auto log = [&logs](const char *name) {
        QFile file(logs.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << log("a.log");
    EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << log("b.log");
    EXPECT_TRUE(broken.empty()) << broken.size() << " of " << loads
                                << " loads broken, first: " << broken.front();

    // The writers found the store through XDG_CONFIG_HOME, in the same file.
    Preferences last;
    ASSERT_TRUE(last.loadRegistry(COMPANY, PRODUCT));
    EXPECT_TRUE(isWholeTree(&last));
    // isWholeTree() also accepts an empty tree, in which this value would be missing, so it is
    // checked before use.
    ASSERT_NE(nullptr, last.value("iteration"));
    EXPECT_EQ(count - 1, last.value("iteration")->toInt());
    // No lock or temporary file is left behind.
    EXPECT_EQ(QStringList{"prefs.ini"}, QDir(_dir.filePath("Zelk")).entryList(QDir::Files | QDir::Hidden));
}

// The writer side of the test above; runs only in a copy of this program started by it.
TEST(PrefStoreWriter, DISABLED_WriterProcess)
{
    const QByteArray request = qgetenv(WRITER_ENV);
    // The DISABLED_ prefix keeps this out of a normal run; the skip covers a run that includes
    // disabled tests.
    if (request.isEmpty())
        GTEST_SKIP() << "started only by ConcurrentSavesFromTwoProcesses";
    // From update_a:25 this takes the tag update_a and the count 25.
    const QString tag = QString::fromUtf8(request.left(request.indexOf(':')));
    const int count = request.mid(request.indexOf(':') + 1).toInt();
    if (tag.startsWith("update_")) {
        // Each update adds one value to the writer's own group; none may be lost.
        for (int i = 0; i < count; ++i) {
            // Adds update_a.v0, update_a.v1 and so on. A failed assertion makes this process exit
            // with a nonzero status, which the parent checks.
            ASSERT_TRUE(Preferences::updateRegistry(COMPANY, PRODUCT, [&](Preferences &tree) {
                tree.createValue(QString("%1.v%2").arg(tag).arg(i))->setInt(i);
                return true;
            }));
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        Preferences seen;
        // The tree found here may be the other writer's or this one's last save, but not a mix of
        // both.
        ASSERT_TRUE(seen.loadRegistry(COMPANY, PRODUCT));
        EXPECT_TRUE(isWholeTree(&seen));
        Preferences prefs;
        fillTree(&prefs, tag, i);
        ASSERT_TRUE(prefs.saveRegistry(COMPANY, PRODUCT));
    }
}

} // namespace
