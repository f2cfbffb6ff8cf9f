/*
 * Exercises what the windows remember: the frame, fitted to the screens present, a folder for each
 * file dialog and the open rows of a song. Frames are tried first as plain rectangles, then
 * through a real widget. Tests that go through the shared store hold a StoreIsolation while they
 * run; parsing and the bound on songs use a local Preferences object.
 */
#include "gui/desktop/windowmemory.h"

#include "gui/storeisolation.h"
#include "gui/testapplication.h"
#include "prefs/preferences.h"
#include "songfile/songloader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

using namespace windowmemory;

TEST(WindowMemoryTest, SavedFramesLandOnAScreen)
{
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    const struct
    {
        const char *what;
        QRect saved;
        // A frame at y 900 and 600 high would end at 1500, so it moves up to 1080 - 600 = 480. One
        // spanning x 1800 to 2600 has 120 columns on the left screen and 680 on the right one, so
        // it goes to the right one and starts at 1920.
        std::optional<QRect> placed;
    } cases[] = {
        {"inside stays", QRect(100, 100, 800, 600), QRect(100, 100, 800, 600)},
        {"on the second screen stays", QRect(2000, 50, 800, 600), QRect(2000, 50, 800, 600)},
        {"hanging off the bottom moves up", QRect(100, 900, 800, 600), QRect(100, 480, 800, 600)},
        {"over the edge goes to the screen it overlaps most", QRect(1800, 0, 800, 600),
         QRect(1920, 0, 800, 600)},
        {"larger than its screen shrinks", QRect(2000, 0, 3000, 2000), QRect(1920, 0, 1280, 1024)},
        {"off every screen (unplugged) is ignored", QRect(4000, 0, 800, 600), std::nullopt},
        {"above every screen is ignored", QRect(0, -2000, 800, 600), std::nullopt},
        {"a collapsed frame is ignored", QRect(100, 100, 0, 0), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(placeOnScreens(c.saved, {left, right}), c.placed) << c.what;
    EXPECT_EQ(placeOnScreens(QRect(0, 0, 800, 600), {}), std::nullopt) << "no screen";
}

TEST(WindowMemoryTest, GeometryIsRestoredOntoTheScreen)
{
    testApplication();
    StoreIsolation store;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.resize(300, 200);
    window.move(screen.topLeft());

    saveGeometry(QRect(screen.right() + 5000, screen.top(), 400, 300));
    restoreGeometry(&window);
    EXPECT_EQ(window.pos(), screen.topLeft()) << "a frame off all screens is ignored";
    EXPECT_EQ(window.size(), QSize(300, 200));

    saveGeometry(QRect(screen.right() - 100, screen.top() + 10, 400, 300));
    restoreGeometry(&window);
    EXPECT_EQ(window.size(), QSize(400, 300));
    // QRect::right() is the last column inside, hence the + 1: the 400 wide frame then ends
    // exactly at the screen's edge.
    EXPECT_EQ(window.pos(), QPoint(screen.right() + 1 - 400, screen.top() + 10)) << "moved fully onto it";
}

TEST(WindowMemoryTest, DamagedGeometryIsIgnored)
{
    // Too few or too many numbers, a word, a value beyond a 32-bit int and a fraction each void
    // the whole text; no part of it is used.
    for (const char *text :
         {"", "1 2 3", "1 2 3 x", "0 0 800 600 7", "0 0 9999999999 600", "0 0 800 600.5"}) {
        Preferences prefs;
        prefs.createValue("window.geometry")->setString(QString(text));
        EXPECT_EQ(readGeometry(&prefs), std::nullopt) << text;
    }
    Preferences prefs;
    // A negative x is a valid place and must survive the round trip.
    writeGeometry(&prefs, QRect(-10, 20, 800, 600));
    EXPECT_EQ(readGeometry(&prefs), QRect(-10, 20, 800, 600));
}

TEST(WindowMemoryTest, EachDialogKeepsItsFolder)
{
    StoreIsolation store;
    ASSERT_TRUE(QDir().mkpath(store.path("songs")));
    ASSERT_TRUE(QDir().mkpath(store.path("exports")));
    EXPECT_EQ(folder(OPEN), "");
    setFolder(OPEN, store.path("songs"));
    setFolder(EXPORT, store.path("exports"));
    EXPECT_EQ(folder(OPEN), store.path("songs"));
    EXPECT_EQ(folder(SAVE), "");
    EXPECT_EQ(folder(EXPORT), store.path("exports"));
    ASSERT_TRUE(QDir(store.path("exports")).removeRecursively());
    EXPECT_EQ(folder(EXPORT), "") << "a folder since removed is not offered";
}

TEST(WindowMemoryTest, OpenRowsPerSong)
{
    StoreIsolation store;
    setOpenRows("song-1", {"drums", "bass"});
    setOpenRows("Song-1", {"vocals"});
    EXPECT_EQ(openRows("song-1"), QStringList({"drums", "bass"}));
    EXPECT_EQ(openRows("Song-1"), QStringList({"vocals"})) << "identifiers differing in case are two songs";
    setOpenRows("song-1", {});
    EXPECT_EQ(openRows("song-1"), QStringList());
    EXPECT_EQ(openRows("never seen"), QStringList());

    // Bounded however many songs come by.
    Preferences prefs;
    for (int i = 0; i < MAX_SONGS + 20; ++i)
        writeOpenRows(&prefs, QString("song%1").arg(i), {"t"});
    // The loop writes 20 songs more than the limit, so 20 must have been dropped, and the song
    // written last must be among those kept.
    EXPECT_EQ(prefs.group("window.rows")->groupCount(), MAX_SONGS);
    EXPECT_EQ(readOpenRows(&prefs, QString("song%1").arg(MAX_SONGS + 19)), QStringList({"t"}));
}

} // namespace
