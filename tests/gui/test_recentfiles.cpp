/*
 * Checks the list of recently used songs and the menu built from it. The ordering rules are tested
 * on plain string lists, saving and loading in an isolated store, and damaged entries in a
 * Preferences object made by hand. The menu test fills a QMenu from given entries and triggers its
 * actions, so neither a dialog nor real songs are needed.
 */
#include "gui/library/recentfiles.h"

#include "gui/library/openmenu.h"
#include "gui/testapplication.h"

#include "gui/storeisolation.h"
#include "prefs/preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>

namespace {

// Both ends are included, so names(0, 9) has ten entries; a from above to gives an empty list.
QStringList names(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString("/songs/%1.zlk").arg(i);
    return list;
}

TEST(RecentFilesTest, NewestFirstOnceAndAtMostTen)
{
    // added() works on the lists alone and touches no store. Paths are compared after tidying, so
    // "/songs/mixes/../b.zlk" counts as "/songs/b.zlk". In the last two rows, file 0 goes in front
    // and everything after file 9 drops off.
    const struct
    {
        const char *what;
        QStringList before;
        QString file;
        QStringList after;
    } cases[] = {
        {"first file", {}, "/songs/a.zlk", {"/songs/a.zlk"}},
        {"a new file goes in front", {"/songs/a.zlk"}, "/songs/b.zlk", {"/songs/b.zlk", "/songs/a.zlk"}},
        {"an opened file moves to the front",
         {"/songs/a.zlk", "/songs/b.zlk", "/songs/c.zlk"},
         "/songs/b.zlk",
         {"/songs/b.zlk", "/songs/a.zlk", "/songs/c.zlk"}},
        {"the same file by another name is one entry",
         {"/songs/a.zlk", "/songs/b.zlk"},
         "/songs/mixes/../b.zlk",
         {"/songs/b.zlk", "/songs/a.zlk"}},
        {"the eleventh pushes out the oldest", names(1, 10), "/songs/0.zlk", names(0, 9)},
        {"a list longer than allowed is cut", names(1, 20), "/songs/0.zlk", names(0, 9)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecentFiles::added(c.before, c.file), c.after) << c.what;
}

// The list survives in the store; files that went away are kept but marked.
TEST(RecentFilesTest, StoredListMarksMissingFiles)
{
    // add() and load() are not told which store to use, so the isolation has to be in place before
    // either is called.
    StoreIsolation store;
    const QString kept = store.path("kept.zlk");
    const QString gone = store.path("gone.zlk");
    // The file to be removed is added first, so the kept one is newer and must come back as entry
    // 0.
    for (const QString &file : {gone, kept}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(RecentFiles::add(file));
    }
    // Removed only after being added, so the entry was valid when it was stored.
    ASSERT_TRUE(QFile::remove(gone));

    const std::vector<RecentFiles::Entry> entries = RecentFiles::load();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].file, kept);
    EXPECT_FALSE(entries[0].missing);
    EXPECT_EQ(entries[1].file, gone);
    EXPECT_TRUE(entries[1].missing);
}

// The store is a text file anyone can edit: empty, duplicate and absurd values are skipped.
TEST(RecentFilesTest, DamagedValuesAreSkipped)
{
    // read() takes the store as an argument, so this local object is enough. The good value in f4
    // follows three bad ones, which shows that a bad slot is passed over and does not end the
    // reading.
    Preferences prefs;
    prefs.createValue("recent.f0")->setString(QString("/songs/a.zlk"));
    prefs.createValue("recent.f1")->setString(QString());
    prefs.createValue("recent.f2")->setString(QString(100000, 'x'));
    prefs.createValue("recent.f3")->setString(QString("/songs/a.zlk"));
    prefs.createValue("recent.f4")->setString(QString("/songs/b.zlk"));
    // A group stands where a value is expected.
    ASSERT_NE(prefs.createGroup("recent.f5"), nullptr);
    EXPECT_EQ(RecentFiles::read(&prefs), QStringList({"/songs/a.zlk", "/songs/b.zlk"}));
}

TEST(RecentFilesTest, OpenMenuOffersTheDialogTheRecentFilesAndTheLibrary)
{
    // A QMenu is a widget and needs an application object first.
    testApplication();
    QStringList opened;
    int dialogs = 0;
    int libraries = 0;
    QMenu menu;
    const QString longName = "/songs/" + QString(500, 'n') + ".zlk";
    fillOpenMenu(&menu, {{"/songs/Rock & Roll.zlk", false}, {"/gone/old.zlk", true}, {longName, false}},
                 {[&] { ++dialogs; }, [&](const QString &file) { opened << file; }, [&] { ++libraries; }});

    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? "--" : action->text());
    ASSERT_EQ(texts.size(), 7) << texts.join('|').toStdString();
    // In menu text a single & marks the shortcut key, so entries get their number as the shortcut
    // and an & in a file name has to be doubled to be shown.
    EXPECT_EQ(texts.mid(0, 4), QStringList({"Open…", "--", "&1 Rock && Roll.zlk", "&2 old.zlk (missing)"}));
    EXPECT_LE(texts[4].size(), 70) << "a long name is cut";
    EXPECT_EQ(texts.mid(5), QStringList({"--", "Library…"}));

    const QList<QAction *> actions = menu.actions();
    EXPECT_FALSE(actions[3]->isEnabled());
    EXPECT_EQ(actions[3]->toolTip(), "File not found: /gone/old.zlk");
    // The tooltip is not menu text in this sense and keeps the full path with its single &.
    EXPECT_EQ(actions[2]->toolTip(), "/songs/Rock & Roll.zlk");
    actions[0]->trigger();
    actions[2]->trigger();
    // The label of this entry is cut, but the callback must still get the full path of 511
    // characters.
    actions[4]->trigger();
    actions[6]->trigger();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(opened, QStringList({"/songs/Rock & Roll.zlk", longName}));
    EXPECT_EQ(libraries, 1);

    // Without files there is one disabled entry between the separators: 1 + 1 + 1 + 1 + 1 = 5. The
    // actions are read from the menu again because refilling replaces them.
    fillOpenMenu(&menu, {}, {});
    EXPECT_EQ(menu.actions().size(), 5) << "refilled, not added to";
    EXPECT_FALSE(menu.actions()[2]->isEnabled()) << menu.actions()[2]->text().toStdString();
}

} // namespace
