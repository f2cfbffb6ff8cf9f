/*
 * Checks the library's model and window against a registry and song files that are written afresh
 * for each fixture test. The setup saves a song and two mixes, adds registry entries for files
 * that do not exist, and only then reloads the model. The tests read rows back by index, forget
 * some of them, and look at the registry, the files or a newly loaded song to see what is left.
 * The window tests send keys and clicks to the tree view and count the open requests. Cutting long
 * names is tested apart, without the fixture.
 */
#include "gui/library/librarymodel.h"
#include "gui/library/librarywindow.h"
#include "gui/library/recentfiles.h"

#include "base/logger.h"
#include "base/settingsstore.h"
#include "gui/storeisolation.h"
#include "gui/testapplication.h"
#include "model/song.h"
#include "prefs/preferences.h"
#include "songfile/songbinary.h"
#include "songfile/songloader.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <memory>

namespace {

// A registry as a user's looks after a while: a song opened and two mixes saved for it, a song
// whose file was deleted, and a mix whose entry lost its parent but is still listed by its song.
class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        // The level belongs to the named loggers and would outlast this test, so TearDown sets it
        // back to DEBUG.
        Logger::getLogger("zelk.songloader").setLevel(Logger::WARN);
        Logger::getLogger("zelk.songbinary").setLevel(Logger::WARN);
        std::unique_ptr<Song> song(songfixtures::richSong(store.path("pack.bin")));
        writeSong(songFile, song.get(), SAVE_CHAINED);
        std::unique_ptr<Song> loaded(SongLoader(0).load(songFile, true));
        songLength = loaded->length();
        // Saved with b before a, so that finding a-mix first in the model shows sorting and not
        // the order of saving.
        SongLoader(0).saveMix(loaded.get(), store.path("b-mix.zlk"));
        SongLoader(0).saveMix(loaded.get(), store.path("a-mix.zlk"));
        ASSERT_TRUE(Preferences::updateRegistry(PREFS_COMPANY, PREFS_PRODUCT, [&](Preferences &prefs) {
            // Neither gone.zlk nor orphan.zlk is ever written, so both entries point to missing
            // files.
            prefs.createValue("id_gone.filename")->setString(store.path("gone.zlk"));
            prefs.createValue("id_gone.parent")->setString(QString());
            // An older registry's mix: no parent, listed by its song.
            prefs.createValue("id_orphan.filename")->setString(store.path("orphan.zlk"));
            // The song's list of children names the mix without the "id_" that its own entry
            // carries. This value is the only link between the two.
            prefs.createValue(SongLoader::groupNameFor("song-1") + ".children.orphan");
            return true;
        }));
        // The model is a member and was constructed before the entries above existed, so it has to
        // read them now.
        model.reload();
    }

    void TearDown() override
    {
        Logger::getLogger("zelk.songloader").setLevel(Logger::DEBUG);
        Logger::getLogger("zelk.songbinary").setLevel(Logger::DEBUG);
    }

    QString text(int row, int column, const QModelIndex &parent = {}) const
    {
        return model.data(model.index(row, column, parent), Qt::DisplayRole).toString();
    }

    // Loads the registry anew, so a test sees what was stored and not what the model holds in
    // memory.
    static std::unique_ptr<Preferences> registry()
    {
        auto prefs = std::make_unique<Preferences>();
        EXPECT_TRUE(prefs->loadRegistry(PREFS_COMPANY, PREFS_PRODUCT));
        return prefs;
    }

    // Members are initialised in this order, and songFile calls store.path(), so store must stay
    // before it.
    StoreIsolation store;
    const QString songFile = store.path("song.zlk");
    U32 songLength = 0;
    LibraryModel model;
};

TEST_F(LibraryTest, ListsEverySongWithItsMixes)
{
    // Only the two songs are top-level rows; the orphan belongs under its song although its entry
    // has no parent.
    ASSERT_EQ(model.rowCount(), 2);
    // By file name: gone.zlk, then song.zlk.
    const QModelIndex gone = model.index(0, 0);
    const QModelIndex song = model.index(1, 0);
    EXPECT_EQ(model.fileAt(gone), store.path("gone.zlk"));
    EXPECT_TRUE(model.isMissing(gone));
    EXPECT_EQ(text(0, LibraryModel::TITLE), "gone") << "a missing file is named by its file";
    EXPECT_TRUE(model.data(gone, Qt::ToolTipRole).toString().startsWith("File not found: "));
    EXPECT_TRUE(model.data(gone, Qt::ForegroundRole).isValid()) << "greyed";
    EXPECT_EQ(model.rowCount(gone), 0);

    EXPECT_FALSE(model.isMissing(song));
    EXPECT_FALSE(model.data(song, Qt::ForegroundRole).isValid());
    EXPECT_EQ(text(1, LibraryModel::TITLE), "Rich song");
    EXPECT_EQ(text(1, LibraryModel::CREATOR), "The Band");
    // Whole seconds at 44100 samples each, with the seconds padded to two digits: 2866500 samples
    // are 65 seconds and give "1:05".
    const QString length =
        QString("%1:%2").arg(songLength / 44100 / 60).arg(songLength / 44100 % 60, 2, 10, QChar('0'));
    EXPECT_EQ(text(1, LibraryModel::LENGTH), length);
    EXPECT_EQ(text(1, LibraryModel::FILE), "song.zlk");

    ASSERT_EQ(model.rowCount(song), 3);
    EXPECT_EQ(text(0, LibraryModel::TITLE, song), "a-mix");
    EXPECT_EQ(text(0, LibraryModel::LENGTH, song), length) << "a mix's length comes from its song";
    EXPECT_FALSE(text(0, LibraryModel::CREATOR, song).isEmpty());
    EXPECT_EQ(text(1, LibraryModel::TITLE, song), "b-mix");
    EXPECT_EQ(model.fileAt(model.index(2, 0, song)), store.path("orphan.zlk"));
    EXPECT_TRUE(model.isMissing(model.index(2, 0, song)));
    EXPECT_EQ(model.parent(model.index(2, 0, song)), song);
}

TEST_F(LibraryTest, ForgettingASongForgetsItsMixesAndLeavesTheFiles)
{
    ASSERT_TRUE(RecentFiles::add(songFile));
    ASSERT_TRUE(RecentFiles::add(store.path("a-mix.zlk")));
    ASSERT_TRUE(model.forget(model.index(1, 0)));

    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.fileAt(model.index(0, 0)), store.path("gone.zlk"));
    const std::unique_ptr<Preferences> prefs = registry();
    // The one file left is gone.zlk, so the entries of the two saved mixes and of the orphan went
    // with the song.
    EXPECT_TRUE(SongLoader::registeredFiles(prefs.get()).size() == 1);
    EXPECT_TRUE(RecentFiles::read(prefs.get()).isEmpty()) << "nor are they offered as recent";
    EXPECT_TRUE(QFile::exists(songFile));
    EXPECT_TRUE(QFile::exists(store.path("a-mix.zlk")));
}

TEST_F(LibraryTest, ForgettingAMixTakesItOffItsSongsChildren)
{
    const QModelIndex song = model.index(1, 0);
    ASSERT_TRUE(model.forget(model.index(0, 0, song)));
    // The song's index is asked for again because one taken before the model changed may no longer
    // be valid. Of three mixes, b-mix and the orphan remain.
    ASSERT_EQ(model.rowCount(model.index(1, 0)), 2);
    EXPECT_EQ(text(0, LibraryModel::TITLE, model.index(1, 0)), "b-mix");

    // Opening the song merges only what is still listed.
    std::unique_ptr<Song> loaded(SongLoader(0).load(songFile, true));
    EXPECT_TRUE(loaded->mixes()->find("b-mix"));
    EXPECT_FALSE(loaded->mixes()->find("a-mix"));
}

TEST(LibraryTextTest, NamesAreCutToOneShortLine)
{
    // The limit includes the ellipsis: at 10, the 11 characters of "Eleven char" become 9 and the
    // ellipsis. In the last case 9 units would end inside the surrogate pair, so only the 8 before
    // it stay. The space after \x01 also ends the escape, which would otherwise take in the c of
    // "control".
    const struct
    {
        QString text;
        int max;
        QString expected;
    } cases[] = {
        {"Short", 10, "Short"},
        {"Exactly10!", 10, "Exactly10!"},
        {"Eleven char", 10, QString("Eleven ch") + QChar(0x2026)},
        {"two\nlines\tand\x01 control", 40, "two lines and control"},
        {QString(100000, 'x'), 80, QString(79, 'x') + QChar(0x2026)},
        // Never half a character: the pair before the cut goes whole.
        {QString("abcdefgh") + QString::fromUtf8("\xF0\x9F\x8E\xB5") + "tail", 10,
         QString("abcdefgh") + QChar(0x2026)},
    };
    // Only the first 20 characters go into the message, as one case is 100000 long.
    for (const auto &c : cases)
        EXPECT_EQ(LibraryModel::elided(c.text, c.max), c.expected) << c.text.left(20).toStdString();
}

// Adds nothing to the fixture; it gives the window tests their own suite name on the same
// registry. They use the window's model, not the inherited one.
class LibraryWindowTest : public LibraryTest
{};

TEST_F(LibraryWindowTest, EnterAndDoubleClickOpenTheRowsFile)
{
    LibraryWindow window;
    window.show();
    QSignalSpy open(&window, &LibraryWindow::openRequested);
    QTreeView *view = window.view();
    const QModelIndex song = window.model()->index(1, 0);
    const QModelIndex mix = window.model()->index(1, 0, song);

    view->setCurrentIndex(song);
    QTest::keyClick(view, Qt::Key_Return);
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are tried.
    QTest::keyClick(view, Qt::Key_Enter);
    ASSERT_EQ(open.count(), 2);
    EXPECT_EQ(open[0][0].toString(), songFile);

    // visualRect is in viewport coordinates, so the mouse events go to the viewport. The test
    // expands nothing itself, so the song's row must already be open for the mix to be hit.
    const QPoint at = view->visualRect(mix).center();
    // A single click comes before the double click, and the count may rise by only one, from 2 to
    // 3.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(open.count(), 3);
    EXPECT_EQ(open[2][0].toString(), store.path("b-mix.zlk"));

    // A missing file is not offered.
    view->setCurrentIndex(window.model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(open.count(), 3);

    // Delete forgets the current row.
    view->setCurrentIndex(window.model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(window.model()->rowCount(), 1);
}

} // namespace
