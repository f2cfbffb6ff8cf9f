#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/replacingfile.h"
#include "base/virtualfile.h"
#include "model/song.h"
#include "prefs/preferences.h"
#include "songfile/loaderquestions.h"
#include "songfile/songbinary.h"
#include "songfile/songloader.h"
#include "support/childtest.h"
#include "support/songfixtures.h"
#include "support/stderrcapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

using songfixtures::readFile;

namespace {

// Nothing here may reach the developer's own preferences: the store lives in a temporary
// directory from before the first test, and each test moves it to its own.
// Set in a copy of this program that saves mixes beside others: "config dir|song|prefix|count".
const char SAVER_ENV[] = "ZELK_LOADER_SAVER";

// The constructor body runs during static initialization, before main, so the store is redirected
// before a test can open it. The member dir is built before that body, so its path can be used
// there, and the directory lasts until static destruction at program exit.
struct StoreIsolation
{
    StoreIsolation()
    {
        // Returning here leaves the saver with no redirected store at all, so SaverProcess must
        // call QSettings::setPath itself before it creates its first SongLoader.
        if (qEnvironmentVariableIsSet(SAVER_ENV))
            return; // a saver uses the store of the test that started it
        // Both routes to a settings directory are covered: the environment variable for code that
        // derives its path from XDG_CONFIG_HOME, and setPath for QSettings in INI format. The
        // system scope gets a subdirectory so that its files do not mix with the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path() + "/system");
    }

    QTemporaryDir dir;
};
const StoreIsolation isolation;

// The tests compare whole questions with ==, so this must match the loader's wording to the last
// space and line break. The path or message that follows it is appended by each test.
const char MOVED_SONG[] =
    "You appear to have moved the original ZELK song file\nthat this mix was made with.  "
    "If it was on a CD, please\ninsert it and try again\n\n";
const char MOVED_MIX[] =
    "You appear to have moved or deleted a mix file that you\nused in a previous session.\n\n";

// Answers from a script, and a record of every question: "title: text [buttons] default".
class ScriptedQuestions : public LoaderQuestions
{
public:
    // Tests set answering to false to act as a program with nobody at the screen; the loader then
    // has to decide without calling the two methods below.
    bool canAnswer() const override { return answering; }

    int warning(const QString &title, const QString &text, const QStringList &buttons,
                int defaultButton) override
    {
        // The question is recorded before the script is checked, so an unscripted one can be named
        // in the exception. A song question ends in "[Find File|Cancel] 1": the buttons in order,
        // then the index of the default.
        asked.push_back(
            (title + ": " + text + " [" + buttons.join("|") + "] " + QString::number(defaultButton))
                .toStdString());
        if (answers.empty())
            throw std::logic_error("unscripted question: " + asked.back());
        // An answer is the index of a button, and its meaning depends on the box: 0 is "Find File"
        // when a song is looked for but "Continue" when a mix is. Answers are used up in order,
        // and the OK box after a refused file takes one too.
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QString openFileName(const QString &filter) override
    {
        // Only the filter is recorded, as "open *.zlk". The file returned comes from a queue
        // separate from the answers, and a null QString in it plays a dialog closed without a
        // choice.
        asked.push_back(("open " + filter).toStdString());
        if (files.empty())
            throw std::logic_error("unscripted file dialog");
        const QString file = files.front();
        files.pop_front();
        return file;
    }

    bool answering = true;
    std::deque<int> answers;
    std::deque<QString> files;
    std::vector<std::string> asked;
};

// Only ZelkError is turned into text. The std::logic_error of an unscripted question passes
// through this handler, so it cannot be mistaken for an error of the loader. When f returns
// normally the fixed text comes back, which makes a comparison with an expected message fail
// readably.
std::string thrownMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ZelkError &error) {
        return error.message().toStdString();
    }
    return "nothing thrown";
}

// Keeps the order of the song's mix list, so tests that compare the result directly also check the
// order in which saved mixes are merged.
std::vector<std::string> mixNames(const Song *song)
{
    std::vector<std::string> names;
    for (const Mix *mix : song->mixes()->items())
        names.push_back(mix->name().toStdString());
    return names;
}

// Googletest builds a new fixture object for each test, so files, script and registry start anew
// every time. The song file is written with writeSong and not through SongLoader, which means no
// test starts with song-1 registered.
class SongLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Must come before the first registry access of the test.
        // ConcurrentJobsKeepEveryRegistration hands this same "config" directory to its child
        // processes, so the two names have to agree.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("config"));
        Logger::getLogger("zelk.songbinary").setLevel(Logger::INFO);
        // WARN hides the loader's progress messages but lets errors through. Refusals relies on
        // this when it compares everything captured on stderr with a single error line.
        Logger::getLogger("zelk.songloader").setLevel(Logger::WARN);
        std::unique_ptr<Song> song(songfixtures::richSong(path("pack.bin")));
        writeSong(songFile, song.get(), SAVE_CHAINED);
    }

    void TearDown() override
    {
        // Loggers are fetched by name and outlast the fixture, so levels changed in SetUp or in a
        // test body would otherwise carry over into the next test.
        Logger::getLogger("zelk.songbinary").setLevel(Logger::DEBUG);
        Logger::getLogger("zelk.songloader").setLevel(Logger::DEBUG);
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    // The loader lives only for this call, so whatever a later load knows about earlier ones comes
    // from the registry. When the load throws, rootFilename keeps its value from the load before.
    std::unique_ptr<Song> load(const QString &file, bool quiet = false, int flags = 0)
    {
        SongLoader loader(flags, &questions);
        std::unique_ptr<Song> song(loader.load(file, quiet));
        rootFilename = loader.rootFilename();
        return song;
    }

    // Opens the song file, then saves its active mix (after applying change) to file.
    // Returns the mix file's identifier.
    QString saveMixOf(const QString &file, const std::function<void(Song *)> &change = nullptr)
    {
        // This is a full load: it registers the song and merges each mix saved so far. The song
        // and its registered mixes must therefore be in place when this is called, or the loader
        // asks a question the test has to have scripted. Tests remove or rename files only after
        // the last save for that reason.
        std::unique_ptr<Song> song = load(songFile);
        if (change)
            change(song.get());
        // The saved mix is whichever one is active at this point: Original unless change picks
        // another, since that is the one the song file names.
        SongLoader(0, &questions).saveMix(song.get(), file);
        // Read back from the file because saveMix makes up a new identifier on each save, so the
        // test cannot know it beforehand.
        return std::unique_ptr<ZlkHeader>(readHeader(file))->uuid();
    }

    static std::unique_ptr<Preferences> registry()
    {
        auto prefs = std::make_unique<Preferences>();
        // EXPECT and not ASSERT: the ASSERT macros return without a value and so compile only in
        // functions returning void.
        EXPECT_TRUE(prefs->loadRegistry("Zelk", "prefs"));
        return prefs;
    }

    // A failing ASSERT leaves only this helper, not the test that called it; the failure is
    // recorded and the test goes on.
    static void saveRegistry(const Preferences &prefs) { ASSERT_TRUE(prefs.saveRegistry("Zelk", "prefs")); }

    // A value of a file's group, "<none>" when it is missing.
    static std::string entry(const QString &id, const char *name)
    {
        std::unique_ptr<Preferences> prefs = registry();
        Prefgroup *group = prefs->group(SongLoader::groupNameFor(id));
        if (!group)
            return "<no group>";
        Prefvalue *value = group->value(name);
        return value ? value->toText().toStdString() : "<none>";
    }

    // Returns the identifiers listed below a file, or an empty vector when it has no children
    // group. Mix identifiers are random, so the list is sorted, and an expected list of more than
    // one must be sorted as well.
    static std::vector<std::string> children(const QString &id)
    {
        std::unique_ptr<Preferences> prefs = registry();
        Prefgroup *group = prefs->group(SongLoader::groupNameFor(id) + ".children");
        std::vector<std::string> names;
        for (int i = 0; group && i < group->valueCount(); ++i)
            names.push_back(group->valueAt(i)->name().toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Must stay declared before songFile, whose initializer calls dir.filePath; members are
    // initialized in the order of their declaration.
    QTemporaryDir dir;
    const QString songFile = dir.filePath("song.zlk");
    ScriptedQuestions questions;
    QString rootFilename;
};

TEST_F(SongLoaderTest, GroupNames)
{
    // Lower-case letters stay, and other bytes of the UTF-8 form become "_" and two hex digits:
    // "G" is 47, "-" is 2D, and "é" gives C3 and A9. A digit stays unless it comes first, so
    // "song-1" keeps its 1 while "1a" starts with _31. The underscore is itself escaped as _5F, so
    // "_41" cannot be taken for an escaped "A".
    const struct
    {
        QString id;
        QString group;
    } rows[] = {
        {"", "id_"},
        {"a", "id_a"},
        {"aaG", "id_aa_47"},
        {"ab?", "id_ab_3F"},
        {"song-1", "id_song_2D1"},
        {"1a", "id__31a"},
        {QString::fromUtf8("é"), "id__C3_A9"},
        {"_41", "id__5F41"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.group, SongLoader::groupNameFor(row.id)) << row.id.toStdString();
    // Names are compared without case: identifiers that differ only in case, or in what is not
    // a letter or digit, still have groups of their own.
    const QStringList ids = {"aaa", "aaG", "AAA", "aa_", "aa-", "aa.", "A", "a", "_61", "_5F61"};
    // Folding the names to upper case imitates a store that ignores case. "aaa" becomes ID_AAA and
    // "AAA" becomes ID__41_41_41, so they still differ; two names that fell together would leave
    // fewer keys than identifiers.
    QSet<QString> keys;
    for (const QString &id : ids)
        keys.insert(SongLoader::groupNameFor(id).toUpper());
    EXPECT_EQ(ids.size(), keys.size());

    const QString id = SongLoader::newMixId();
    // Made of lower-case letters only, such an identifier needs no escaping in a group name.
    EXPECT_TRUE(QRegularExpression("^[a-z]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_NE(id, SongLoader::newMixId());
}

TEST_F(SongLoaderTest, OpeningASongFileRegistersIt)
{
    // SetUp had raised the level to WARN, which would hide the INFO and DEBUG lines looked for
    // below. The level and the capture both have to be set before the load.
    Logger::getLogger("zelk.songloader").setLevel(Logger::DEBUG);
    StderrCapture capture;
    std::unique_ptr<Song> song = load(songFile);
    const std::string log = capture.text();

    const std::string file = songFile.toStdString();
    EXPECT_NE(std::string::npos,
              log.find("[INFO]  zelk.songloader: Attempting to load new song: " + file + "\n"));
    EXPECT_NE(std::string::npos, log.find("[DEBUG] zelk.songloader: Root filename = " + file + "\n"));
    EXPECT_NE(std::string::npos, log.find("[INFO]  zelk.songloader: Saving preferences\n"));
    EXPECT_EQ(file, entry("song-1", "filename"));
    EXPECT_EQ("", entry("song-1", "parent"));
    EXPECT_EQ(songFile, rootFilename);
    EXPECT_EQ("Original", song->activeMixName()) << "the mix the file names";
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix"}), mixNames(song.get()));
    EXPECT_TRUE(questions.asked.empty());

    // Ready to play: a part list for every track in every section.
    for (const Section *section : song->sections()->items()) {
        for (const Track *track : song->tracks()->items())
            EXPECT_TRUE(section->parts()->find(track->name())) << section->name().toStdString();
    }
}

TEST_F(SongLoaderTest, SavedMixesAreMergedIntoTheirSong)
{
    // m1: the saved mix with its first part of bass off; m2: the built-in mix as it is.
    const QString m1 = saveMixOf(path("m1.zlk"), [](Song *song) {
        song->setActiveMix("Remix");
        song->activeMix()->mixSections()->at(0)->parts()->find("bass")->find("b2")->setOn(false);
    });
    const QString m2 = saveMixOf(path("m2.zlk"));
    EXPECT_TRUE(QRegularExpression("^[a-z]{32}$").match(m1).hasMatch()) << m1.toStdString();
    EXPECT_EQ(path("m1.zlk").toStdString(), entry(m1, "filename"));
    EXPECT_EQ("song-1", entry(m1, "parent"));
    std::vector<std::string> expected = {m1.toStdString(), m2.toStdString()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, children("song-1"));

    std::unique_ptr<Song> fromMix = load(path("m1.zlk"));
    // The built-in mixes come first, then the saved ones. The expected order is fixed even though
    // the identifiers are random, and it does not change with the file that was opened. The mix
    // names come from the file names, without the extension.
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix", "m1", "m2"}), mixNames(fromMix.get()));
    EXPECT_EQ("m1", fromMix->activeMixName()) << "the opened mix is active";
    // Opening a mix leads up to its parent song, so the root is the song file and not the file
    // that was asked for.
    EXPECT_EQ(songFile, rootFilename);
    const Mix *mix = fromMix->activeMix();
    EXPECT_FALSE(mix->mixSections()->at(0)->parts()->find("bass")->find("b2")->isOn());
    EXPECT_TRUE(
        fromMix->mixes()->find("m2")->mixSections()->at(0)->parts()->find("bass")->find("b2")->isOn());

    std::unique_ptr<Song> fromSong = load(songFile);
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix", "m1", "m2"}), mixNames(fromSong.get()));
    EXPECT_EQ("Original", fromSong->activeMixName());
    EXPECT_TRUE(questions.asked.empty());
}

// A save killed before its end leaves its temporary file beside the target; loading a file
// removes those of this host's dead processes beside every file it reads, and nothing else.
TEST_F(SongLoaderTest, LoadingRemovesTheTemporaryFilesOfKilledSaves)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("mixes"));
    saveMixOf(path("mixes/m1.zlk"));
    // Gives a process number that belonged to a real process and is now free. The child leaves
    // with _exit because a normal exit would run static destructors, and that of isolation would
    // delete the parent's temporary directory.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // One file beside the song and one in the folder of the mix. Loading the mix reads both files,
    // so both folders have to be tidied by a single load.
    const QStringList dead = {ReplacingFile::tempName(songFile, gone, "abcdefgh"),
                              ReplacingFile::tempName(path("mixes/m1.zlk"), gone, "abcdefgh")};
    const QStringList kept = {ReplacingFile::tempName(songFile, ::getpid(), "abcdefgh"),
                              path(".song.zlk.zelk-tmp-elsewhere-1-abcdefgh"), path(".song.zlk.partial")};
    for (const QString &file : dead + kept)
        songfixtures::writeFile(file, "left over");

    load(path("mixes/m1.zlk"));
    for (const QString &file : dead)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString() << ": its writer was killed";
    for (const QString &file : kept)
        EXPECT_TRUE(QFile::exists(file))
            << file.toStdString() << ": a live writer's, another host's or not ours";
}

TEST_F(SongLoaderTest, MovedSongFile)
{
    saveMixOf(path("m1.zlk"));
    const QString moved = path("moved.zlk");
    ASSERT_TRUE(QFile::rename(songFile, moved));
    const std::string box =
        "Zelk: " + std::string(MOVED_SONG) + songFile.toStdString() + " [Find File|Cancel] 1";

    // In this box 1 is "Cancel".
    questions.answers = {1};
    StderrCapture capture;
    EXPECT_EQ("Aborted", thrownMessage([&] { load(path("m1.zlk")); }));
    EXPECT_NE(std::string::npos, capture.text().find("[ERROR] zelk.songloader: Failed to load new song: " +
                                                     path("m1.zlk").toStdString() + " - Aborted\n"));
    EXPECT_EQ(std::vector<std::string>({box}), questions.asked);
    EXPECT_EQ(songFile.toStdString(), entry("song-1", "filename")) << "a failed load changes nothing";

    // A file that is not the song is refused, and the question comes again.
    questions.asked.clear();
    // Three answers: "Find File", then "OK" on the notice that m1.zlk does not match, then "Find
    // File" again. The two picks are consumed by the two dialogs in between.
    questions.answers = {0, 0, 0};
    questions.files = {path("m1.zlk"), moved};
    std::unique_ptr<Song> song = load(path("m1.zlk"));
    EXPECT_EQ(std::vector<std::string>({box, "open *.zlk",
                                        "Zelk: File " + path("m1.zlk").toStdString() +
                                            " does not match the file we are looking for [OK] 0",
                                        box, "open *.zlk"}),
              questions.asked);
    EXPECT_EQ("m1", song->activeMixName());
    EXPECT_EQ(moved, rootFilename) << "the song file where it is now";
    EXPECT_EQ(moved.toStdString(), entry("song-1", "filename"));

    // A file that cannot be read is shown, not passed on; nothing picked changes nothing.
    ASSERT_TRUE(QFile::rename(moved, songFile));
    // The registry is pointed at moved.zlk, which has just been renamed away. Although song.zlk
    // now lies right beside the mix, the loader asks: the search of nearby folders is for songs
    // that have no registration.
    std::unique_ptr<Preferences> prefs = registry();
    prefs->group(SongLoader::groupNameFor("song-1"))->value("filename")->setString(moved);
    saveRegistry(*prefs);
    questions.asked.clear();
    // "Find File" picks gone.zlk, "OK" closes the notice about it, the next "Find File" is closed
    // without a pick, and the last one finds the song. The empty pick brings no notice, which is
    // why four answers go with three dialogs.
    questions.answers = {0, 0, 0, 0};
    questions.files = {path("gone.zlk"), QString(), songFile};
    load(path("m1.zlk"));
    const std::string movedBox =
        "Zelk: " + std::string(MOVED_SONG) + moved.toStdString() + " [Find File|Cancel] 1";
    EXPECT_EQ(std::vector<std::string>({movedBox, "open *.zlk",
                                        "Zelk: File not found: " + path("gone.zlk").toStdString() + " [OK] 0",
                                        movedBox, "open *.zlk", movedBox, "open *.zlk"}),
              questions.asked);
}

TEST_F(SongLoaderTest, MissingMixFiles)
{
    // Both mixes are saved before one is removed, because each save loads the song with all its
    // registered mixes and would otherwise stop at the lost one.
    const QString kept = saveMixOf(path("kept.zlk"));
    const QString lost = saveMixOf(path("lost.zlk"));
    ASSERT_TRUE(QFile::remove(path("lost.zlk")));

    // Quiet: dropped without a question.
    std::unique_ptr<Song> song = load(songFile, true);
    // The lost mix leaves the registry as well as the song, so a later load does not come upon it
    // again.
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(std::vector<std::string>({kept.toStdString()}), children("song-1"));
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix", "kept"}), mixNames(song.get()));

    // Asked: an answer other than the two buttons asks again; "Continue" drops it.
    saveMixOf(path("lost.zlk"));
    ASSERT_TRUE(QFile::remove(path("lost.zlk")));
    // -1 stands for a box closed without a button. It must not count as "Continue", since that
    // would remove a registration the user never agreed to drop.
    questions.answers = {-1, 0};
    song = load(songFile);
    const std::string box =
        "Zelk: " + std::string(MOVED_MIX) + path("lost.zlk").toStdString() + " [Continue|Find File] 0";
    EXPECT_EQ(std::vector<std::string>({box, box}), questions.asked);
    EXPECT_EQ(std::vector<std::string>({kept.toStdString()}), children("song-1"));

    // "Find File" takes the mix from where it is now.
    const QString moved = saveMixOf(path("moved.zlk"));
    ASSERT_TRUE(QFile::rename(path("moved.zlk"), path("elsewhere.zlk")));
    questions.asked.clear();
    // In the box for a mix 1 is "Find File", while in the box for a song it is "Cancel".
    questions.answers = {1};
    questions.files = {path("elsewhere.zlk")};
    song = load(path("kept.zlk"));
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix", "kept", "moved"}), mixNames(song.get()));
    EXPECT_EQ("kept", song->activeMixName());
    // The new place is stored under the same identifier, so the next load finds the mix without
    // asking.
    EXPECT_EQ(path("elsewhere.zlk").toStdString(), entry(moved, "filename"));
}

TEST_F(SongLoaderTest, WithNobodyToAskTheLoadIsQuiet)
{
    saveMixOf(path("lost.zlk"));
    const QString kept = saveMixOf(path("kept.zlk"));
    ASSERT_TRUE(QFile::remove(path("lost.zlk")));
    // A mix that is gone can be dropped and the song still plays, but without the song file there
    // is nothing to load. That is why the first load below succeeds and the later ones throw.
    questions.answering = false;
    std::unique_ptr<Song> song = load(songFile);
    EXPECT_EQ(std::vector<std::string>({kept.toStdString()}), children("song-1"));

    ASSERT_TRUE(QFile::rename(songFile, path("moved.zlk")));
    const std::string missing = "File not found: " + songFile.toStdString();
    EXPECT_EQ(missing, thrownMessage([&] { load(path("kept.zlk")); }));
    StderrCapture capture;
    // A loader created without a questions object behaves like one whose canAnswer returns false,
    // even though quiet is false here.
    EXPECT_EQ(missing, thrownMessage([&] { SongLoader(0).load(path("kept.zlk"), false); }));
    EXPECT_NE(std::string::npos,
              capture.text().find("[ERROR] zelk.songloader: Failed to load new song: " +
                                  path("kept.zlk").toStdString() + " - " + missing + "\n"));
    EXPECT_TRUE(questions.asked.empty());
}

// The second save gives the same path a new identifier. If the first registration stayed, two
// children would name one file and the song would show the mix twice or fail to match its
// identifier.
TEST_F(SongLoaderTest, SavingTwoMixesToOneFileKeepsTheLater)
{
    const QString first = saveMixOf(path("mix.zlk"));
    const QString second = saveMixOf(path("mix.zlk"));
    EXPECT_EQ("<no group>", entry(first, "filename"));
    EXPECT_EQ(path("mix.zlk").toStdString(), entry(second, "filename"));
    EXPECT_EQ(std::vector<std::string>({second.toStdString()}), children("song-1"));
    std::unique_ptr<Song> song = load(songFile);
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix", "mix"}), mixNames(song.get()));
}

TEST_F(SongLoaderTest, Refusals)
{
    const std::string song = songFile.toStdString();
    // A mix file whose song was never opened here.
    {
        std::unique_ptr<Song> s(readSong(songFile));
        // writeMix goes past the loader, so neither the mix nor song-1 is registered; readSong
        // above does not register it either.
        writeMix(path("orphan.zlk"), s.get(), "orphan");
    }
    questions.answering = false;
    ASSERT_TRUE(QDir(dir.path()).mkdir("away"));
    ASSERT_TRUE(QFile::rename(path("orphan.zlk"), path("away/orphan.zlk")));
    ASSERT_TRUE(QFile::rename(songFile, path("away.zlk.bak")));
    EXPECT_EQ(
        "This mix belongs to a song that has not been opened on this computer (song identifier song-1). "
        "Open the song once, or put its file beside the mix.",
        thrownMessage([&] { load(path("away/orphan.zlk")); }));
    ASSERT_TRUE(QFile::rename(path("away.zlk.bak"), songFile));
    questions.answering = true;
    EXPECT_EQ("File not found: " + path("none.zlk").toStdString(),
              thrownMessage([&] { load(path("none.zlk")); }));
    // The file does not exist, yet the message is about XML and not about a file that was not
    // found: the kind of file is settled before it is opened.
    EXPECT_EQ(path("song.xml").toStdString() + ": XML support not enabled",
              thrownMessage([&] { load(path("song.xml")); }));

    std::unique_ptr<Song> loaded = load(songFile);
    const QByteArray before = readFile(songFile);
    EXPECT_EQ("A mix cannot replace the file that holds the song's audio: " + song,
              thrownMessage([&] { SongLoader(0, &questions).saveMix(loaded.get(), songFile); }));
    // The refusal has to come before anything is written. The audio exists only in this file, and
    // a mix written over it would destroy it, so both the bytes and the registration are compared.
    EXPECT_EQ(before, readFile(songFile));
    EXPECT_EQ(song, entry("song-1", "filename"));

    StderrCapture capture;
    // The unsupported flag is detected before the target is created, so no partial out.zlk is left
    // behind. The exception carries the bare message, and the path is added only in the log line.
    EXPECT_EQ("XML support not enabled", thrownMessage([&] {
                  SongLoader(SAVE_XML | SAVE_CHAINED).saveSong(loaded.get(), path("out.zlk"));
              }));
    EXPECT_EQ("[ERROR] zelk.songloader: Unable to save song to " + path("out.zlk").toStdString() +
                  " - XML support not enabled\n",
              capture.text());
    EXPECT_FALSE(QFile::exists(path("out.zlk")));

    // A mix file without an identifier cannot be listed among its song's children.
    writeMix(path("odd.zlk"), loaded.get(), "");
    EXPECT_EQ("Unusable identifier in file " + path("odd.zlk").toStdString() + ": \"\"",
              thrownMessage([&] { load(path("odd.zlk")); }));
}

// A mix file from a friend names a song this computer has never opened: the song is looked for
// beside the mix (and one folder down) and beside the songs opened before; else the user is
// asked, as for a moved song, and a file of another song is refused.
TEST_F(SongLoaderTest, AMixFindsASongThatWasNeverOpened)
{
    {
        std::unique_ptr<Song> song(readSong(songFile));
        song->setActiveMix("Remix");
        writeMix(path("friend.zlk"), song.get(), "friendmix");
    }
    // A store of its own: another computer, where nothing was opened yet.
    int stores = 0;
    // Each call moves to a directory not used before (config1, config2, config3), so files stay
    // where they are while all registrations are gone. The first check needs no such call, since
    // nothing has been registered up to there.
    auto forgetEverything = [&] {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           path("config" + QString::number(++stores)));
    };
    auto checkLoaded = [&](const QString &mixFile, const QString &song) {
        std::unique_ptr<Song> loaded = load(mixFile);
        EXPECT_EQ("friend", loaded->activeMixName());
        EXPECT_EQ(song, rootFilename);
        EXPECT_EQ(song.toStdString(), entry("song-1", "filename")) << "registered for the next time";
        // The children are listed by identifier, "friendmix", while the active mix is named after
        // the file, "friend".
        EXPECT_EQ(std::vector<std::string>({"friendmix"}), children("song-1"));
    };

    // Beside the mix.
    checkLoaded(path("friend.zlk"), songFile);
    EXPECT_TRUE(questions.asked.empty());

    // One folder down from the mix, but not two.
    ASSERT_TRUE(QDir(dir.path()).mkpath("inbox/songs/old"));
    ASSERT_TRUE(QFile::rename(path("friend.zlk"), path("inbox/friend.zlk")));
    // Two folders down from the mix, which is beyond the search. Moving it up one level a few
    // lines later makes the same load succeed, so the limit is tested from both sides.
    ASSERT_TRUE(QFile::rename(songFile, path("inbox/songs/old/song.zlk")));
    forgetEverything();
    questions.answering = false;
    const std::string missing =
        "This mix belongs to a song that has not been opened on this computer "
        "(song identifier song-1). Open the song once, or put its file beside the mix.";
    EXPECT_EQ(missing, thrownMessage([&] { load(path("inbox/friend.zlk")); }));
    ASSERT_TRUE(QFile::rename(path("inbox/songs/old/song.zlk"), path("inbox/songs/song.zlk")));
    checkLoaded(path("inbox/friend.zlk"), path("inbox/songs/song.zlk"));

    // Beside a song opened before.
    ASSERT_TRUE(QDir(dir.path()).mkdir("library"));
    ASSERT_TRUE(QFile::rename(path("inbox/songs/song.zlk"), path("library/song.zlk")));
    forgetEverything();
    {
        std::unique_ptr<Song> other(songfixtures::richSong(path("other.bin"), "other-1"));
        writeSong(path("library/other.zlk"), other.get(), SAVE_CHAINED);
    }
    // Registers only the other song. Its folder then becomes a place to search, and song.zlk is
    // found there although the mix lies in inbox.
    load(path("library/other.zlk"));
    checkLoaded(path("inbox/friend.zlk"), path("library/song.zlk"));
    EXPECT_TRUE(questions.asked.empty());

    // Nowhere near: the user is asked; Cancel aborts, a file of another song is refused and
    // the question comes again, the song itself is taken.
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    ASSERT_TRUE(QFile::rename(path("library/song.zlk"), path("elsewhere/song.zlk")));
    forgetEverything();
    questions.answering = true;
    // The same box as for a moved song, but with the explanation in the place where the old path
    // would stand, since no path is known.
    const std::string box = "Zelk: " + std::string(MOVED_SONG) + missing + " [Find File|Cancel] 1";
    questions.answers = {1};
    EXPECT_EQ("Aborted", thrownMessage([&] { load(path("inbox/friend.zlk")); }));
    EXPECT_EQ(std::vector<std::string>({box}), questions.asked);
    // Cancelling must leave no half-made entry for the song: a group without a usable file name
    // would make the next load fail instead of asking again.
    EXPECT_EQ("<no group>", entry("song-1", "filename"));

    questions.asked.clear();
    questions.answers = {0, 0, 0};
    questions.files = {path("library/other.zlk"), path("elsewhere/song.zlk")};
    checkLoaded(path("inbox/friend.zlk"), path("elsewhere/song.zlk"));
    EXPECT_EQ(std::vector<std::string>({box, "open *.zlk",
                                        "Zelk: File " + path("library/other.zlk").toStdString() +
                                            " does not match the file we are looking for [OK] 0",
                                        box, "open *.zlk"}),
              questions.asked);
}

// The search reads headers only and stops after a bounded number of files.
TEST_F(SongLoaderTest, TheSongSearchIsBounded)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("many"));
    // The names are padded to four digits and z.zlk sorts after all of them. With
    // MAX_SONG_SEARCH_FILES files before it, the song is one past the bound; removing a0000.zlk
    // makes it the last file still looked at.
    for (int i = 0; i < SongLoader::MAX_SONG_SEARCH_FILES; ++i)
        songfixtures::writeFile(path(QString("many/a%1.zlk").arg(i, 4, 10, QChar('0'))), "not a song");
    ASSERT_TRUE(QFile::copy(songFile, path("many/z.zlk")));
    EXPECT_EQ(QString(), SongLoader::searchSong("song-1", {path("many")})) << "beyond the bound";
    ASSERT_TRUE(QFile::remove(path("many/a0000.zlk")));
    EXPECT_EQ(path("many/z.zlk"), SongLoader::searchSong("song-1", {path("many")}));
    // The folder is within the bound and holds a song, but of another identifier, so the search
    // compares identifiers and does not take the first song it can read.
    EXPECT_EQ(QString(), SongLoader::searchSong("song-2", {path("many")}));
}

TEST_F(SongLoaderTest, IdentifiersThatDifferInCaseOrPunctuationAreKeptApart)
{
    // Two songs whose identifiers an older registry gave one entry, each with a saved mix.
    const QStringList ids = {"aaa", "aaG", "AAA", "odd id.1"};
    for (const QString &id : ids) {
        std::unique_ptr<Song> song(songfixtures::richSong(path(id + ".bin"), id));
        writeSong(path(id + ".zlk"), song.get(), SAVE_CHAINED);
    }
    // All songs and mixes are registered before the first check, so that a later registration has
    // had the chance to overwrite an earlier one.
    for (const QString &id : ids) {
        std::unique_ptr<Song> song = load(path(id + ".zlk"));
        song->setActiveMix("Remix");
        SongLoader(0, &questions).saveMix(song.get(), path(id + "-mix.zlk"));
    }
    for (const QString &id : ids) {
        EXPECT_EQ(path(id + ".zlk").toStdString(), entry(id, "filename")) << id.toStdString();
        std::unique_ptr<Song> fromMix = load(path(id + "-mix.zlk"));
        // Only the last extension is cut off to name a mix: "odd id.1-mix.zlk" gives "odd
        // id.1-mix", with its inner dot kept.
        EXPECT_EQ(id + "-mix", fromMix->activeMixName());
        EXPECT_EQ(path(id + ".zlk"), rootFilename);
        std::vector<std::string> names = mixNames(fromMix.get());
        std::vector<std::string> expected = {"Original", "Remix", (id + "-mix").toStdString()};
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, names) << "only the mix of this song, " << id.toStdString();
    }
}

TEST_F(SongLoaderTest, AMixFileBringsNoPicturesIntoItsSong)
{
    // This load also registers song-1, which the hand-made mix file names as its parent; the load
    // further down depends on that.
    std::unique_ptr<Song> song = load(songFile);
    const size_t pictures = song->images()->size();
    // A hand-made mix file of this song that also carries a picture.
    Song mixFile("Rich song", "", "picture-mix", "song-1", "", 0.0f);
    const QByteArray png = songfixtures::png(2, 2, Qt::blue);
    RefCountBuffer *buffer = theBufferPool.getBuffer(U32(png.size()));
    buffer->setSize(U32(png.size()));
    std::memcpy(buffer->data(), png.constData(), size_t(png.size()));
    mixFile.images()->add(new Image("extra", buffer));
    // A clone, so that the two songs do not hold the same Mix object.
    mixFile.mixes()->add(song->activeMix()->clone());
    writeSong(path("pictures.zlk"), &mixFile, SAVE_CHAINED);

    std::unique_ptr<Song> fromMix = load(path("pictures.zlk"));
    EXPECT_EQ(pictures, fromMix->images()->size());
    EXPECT_EQ(nullptr, fromMix->images()->find("extra"));
}

TEST_F(SongLoaderTest, OlderRegistriesStillFindTheirFiles)
{
    // A registry as older versions wrote it: groups named after the Base64 form of the
    // identifier, children named by the identifier itself.
    const QString mixId = saveMixOf(path("mix.zlk"));
    {
        // Starts from an empty Preferences and not from registry(), so that it holds the old names
        // only. The identifier song-1 is c29uZy0x in Base64.
        Preferences old;
        old.createValue("group_c29uZy0x.filename")->setString(songFile);
        old.createValue("group_c29uZy0x.parent")->setString(QString());
        // Only the name of a child entry carries information, so it is created without a value.
        old.createValue("group_c29uZy0x.children." + mixId);
        // A mix identifier has 32 bytes, which Base64 turns into 44 characters ending in one "=";
        // the group name has "_" in that place. song-1 has six bytes and needs no padding.
        const QByteArray mixGroup = "group_" + mixId.toUtf8().toBase64().replace('=', '_');
        old.createValue(mixGroup + ".filename")->setString(path("mix.zlk"));
        old.createValue(mixGroup + ".parent")->setString(QString("song-1"));
        saveRegistry(old);
    }
    std::unique_ptr<Song> fromMix = load(path("mix.zlk"));
    EXPECT_EQ("mix", fromMix->activeMixName());
    EXPECT_EQ(songFile, rootFilename);
    std::unique_ptr<Song> fromSong = load(songFile);
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix", "mix"}), mixNames(fromSong.get()));
    // Registered anew under the present names, children included.
    EXPECT_EQ(songFile.toStdString(), entry("song-1", "filename"));
    EXPECT_EQ(std::vector<std::string>({mixId.toStdString()}), children("song-1"));
}

TEST_F(SongLoaderTest, DamagedRegistries)
{
    const QString mix = saveMixOf(path("mix.zlk"));
    const std::string group = SongLoader::groupNameFor("song-1").toStdString();
    // Each row damages one entry and opens the file whose path through the registry meets it.
    // Damage to the song's own entries is reached by climbing from the mix to its parent, damage
    // to children by opening the song and going down.
    const struct
    {
        const char *name;
        std::function<void(Preferences &)> damage;
        QString open;
        std::string message;
    } rows[] = {
        {"no filename",
         [](Preferences &p) { p.group(SongLoader::groupNameFor("song-1"))->remove("filename"); },
         path("mix.zlk"), "Corrupt information for UUID: song-1 - missing filename entry"},
        {"no parent", [](Preferences &p) { p.group(SongLoader::groupNameFor("song-1"))->remove("parent"); },
         path("mix.zlk"), "Corrupt parent information"},
        {"child without a group",
         [](Preferences &p) { p.group(SongLoader::groupNameFor("song-1"))->createValue("children.ghost"); },
         songFile, "Unable to find information for UUID: ghost"},
        {"parent cycle",
         [](Preferences &p) {
             // Makes song-1 and other each other's parent. Climbing from the mix would go round
             // for ever if the loader did not remember the identifiers it has passed.
             p.group(SongLoader::groupNameFor("song-1"))->value("parent")->setString(QString("other"));
             p.createValue(SongLoader::groupNameFor("other") + ".parent")->setString(QString("song-1"));
         },
         path("mix.zlk"), "Corrupt parent information: UUID song-1 is its own ancestor"},
        {"children cycle",
         [&](Preferences &p) { p.createValue(SongLoader::groupNameFor(mix) + ".children." + mix); }, songFile,
         "Corrupt child information: UUID " + mix.toStdString() + " is listed below itself"},
    };
    // Read once before the first damage and written back after every row, so the damages do not
    // add up and each message belongs to its own row.
    std::unique_ptr<Preferences> good = registry();
    for (const auto &row : rows) {
        std::unique_ptr<Preferences> damaged = std::make_unique<Preferences>();
        ASSERT_TRUE(damaged->loadRegistry("Zelk", "prefs"));
        row.damage(*damaged);
        saveRegistry(*damaged);
        // Named after the file opened, which the registry's own messages do not name.
        EXPECT_EQ(row.open.toStdString() + ": " + row.message, thrownMessage([&] { load(row.open); }))
            << row.name;
        saveRegistry(*good);
    }
    EXPECT_TRUE(questions.asked.empty());
}

TEST_F(SongLoaderTest, SongsThatCannotPlay)
{
    // An empty parent identifier makes these files songs in their own right, so the loader does
    // not look for another file.
    Song noMix("No mix", "", "nomix", "", "", 0.0f);
    writeSong(path("nomix.zlk"), &noMix, SAVE_CHAINED);
    Song ghost("Ghost", "", "ghost", "", "", 0.0f);
    auto *mix = new Mix("m", "", true, nullptr);
    // The mix refers to a section by name, and the song has none at all. The name is looked up
    // only when the loader prepares the song for playing, so writing the file works and loading it
    // fails.
    mix->mixSections()->append(new MixSection("missing"));
    ghost.mixes()->add(mix);
    writeSong(path("ghost.zlk"), &ghost, SAVE_CHAINED);

    EXPECT_EQ("No mix to play in song file: " + path("nomix.zlk").toStdString(),
              thrownMessage([&] { load(path("nomix.zlk")); }));
    EXPECT_EQ(path("ghost.zlk").toStdString() + ": Unable to find Section for MixSection: missing",
              thrownMessage([&] { load(path("ghost.zlk")); }));
    // A mix file alone names sections it does not hold.
    saveMixOf(path("mix.zlk"));
    // With SAVE_CHAINED the opened file is taken as the root and its parent song is not brought
    // in. The same mix file loads without that flag, because the sections then come from the song.
    EXPECT_EQ(path("mix.zlk").toStdString() + ": Unable to find Section for MixSection: intro",
              thrownMessage([&] { load(path("mix.zlk"), false, SAVE_CHAINED); }));
}

TEST_F(SongLoaderTest, ChainedSavesWriteTheWholeSong)
{
    saveMixOf(path("mix.zlk"));
    // The flag does not stop the way down: mixes registered below the opened file are still
    // merged, so a chained save contains them.
    std::unique_ptr<Song> song = load(songFile, false, SAVE_CHAINED);
    EXPECT_EQ(songFile, rootFilename);
    EXPECT_EQ(std::vector<std::string>({"Original", "Remix", "mix"}), mixNames(song.get()));

    // Saved over the file its audio comes from.
    const QByteArray before = readFile(songFile);
    // The tracks' audio is read from the very file being replaced, so the old contents must stay
    // readable until the new file is complete.
    SongLoader(SAVE_CHAINED).saveSong(song.get(), songFile);
    std::unique_ptr<Song> again = load(songFile, false, SAVE_CHAINED);
    EXPECT_EQ(songfixtures::describe(song.get(), false), songfixtures::describe(again.get(), false));
    const QByteArray after = readFile(songFile);
    for (const Track *track : again->tracks()->items()) {
        const Track *source = song->tracks()->find(track->name());
        const int length = source->options()->getInt("file_length", 0);
        // The audio may move within the file when it is rewritten, so each side is cut out at its
        // own track's offset. The old Song still describes the layout of the bytes in before.
        EXPECT_EQ(before.mid(source->offset(), length), after.mid(track->offset(), length))
            << track->name().toStdString();
    }
}

// Starts a copy of this program that loads the song and saves count mixes; output to logFile.
pid_t startSaver(const QString &config, const QString &song, const QString &prefix, int count,
                 const QString &logFile)
{
    // The four fields are joined with "|" and split the same way in the child, so none of the
    // paths may contain that character.
    return childtest::start("SongLoaderSaver.DISABLED_SaverProcess",
                            {std::string(SAVER_ENV) + "=" +
                             QString("%1|%2|%3|%4").arg(config, song, prefix).arg(count).toStdString()},
                            logFile);
}

TEST_F(SongLoaderTest, ConcurrentJobsKeepEveryRegistration)
{
    // Registers the song before the children start, so they compete only over adding mixes to an
    // entry that exists.
    load(songFile);
    const int jobs = 4;
    const int count = 10;
    std::vector<pid_t> pids;
    for (int j = 0; j < jobs; ++j) {
        pids.push_back(startSaver(dir.filePath("config"), songFile, path(QString("job%1-").arg(j)), count,
                                  path(QString("job%1.log").arg(j))));
        ASSERT_GT(pids.back(), 0);
    }
    for (int j = 0; j < jobs; ++j) {
        int status = -1;
        ASSERT_EQ(pids[j], waitpid(pids[j], &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << readFile(path(QString("job%1.log").arg(j))).toStdString();
    }
    // Four jobs with ten mixes each must leave 40 children. If two processes read the registry,
    // each added a child and each wrote the whole back, one child would be lost and the count
    // would fall short.
    EXPECT_EQ(size_t(jobs * count), children("song-1").size());
    std::unique_ptr<Song> song = load(songFile, true);
    // The two built-in mixes and the 40 saved ones, 42 in all. The quiet load would drop a mix
    // whose file is absent, so this also shows that each registered file exists.
    EXPECT_EQ(size_t(2 + jobs * count), song->mixes()->size());
}

// The saver side of the test above; runs only in a copy of this program started by it.
TEST(SongLoaderSaver, DISABLED_SaverProcess)
{
    const QStringList request = qEnvironmentVariable(SAVER_ENV).split('|');
    // Without the variable, the split gives a single empty field, so a run that includes disabled
    // tests skips here instead of touching a store.
    if (request.size() != 4)
        GTEST_SKIP() << "started only by ConcurrentJobsKeepEveryRegistration";
    // The parent's store, shared by all savers. It has to be set before the first SongLoader,
    // because StoreIsolation leaves a saver's paths alone.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, request[0]);
    Logger::getLogger("zelk.songbinary").setLevel(Logger::WARN);
    Logger::getLogger("zelk.songloader").setLevel(Logger::WARN);
    const int count = request[3].toInt();
    for (int i = 0; i < count; ++i) {
        // As a batch job does: load, save a mix, load the mix again.
        std::unique_ptr<Song> song(SongLoader(0).load(request[1], true));
        const QString mix = request[2] + QString::number(i) + ".zlk";
        SongLoader(0).saveMix(song.get(), mix);
        std::unique_ptr<Song> again(SongLoader(0).load(mix, true));
        // The mix is opened while other jobs are changing the registry, so finding it active, for
        // example "job0-3" from job0-3.zlk, shows that this job's own registration can be used at
        // once.
        ASSERT_EQ(QFileInfo(mix).completeBaseName(), again->activeMixName());
    }
}

} // namespace
