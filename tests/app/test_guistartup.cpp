/*
 * Checks what happens between starting the program and having a song in its window: whether a
 * display is there, which file opens first, the splash picture, the window's size and the delivery
 * of file-open events. Each row of the display test runs under its own ScopedEnvironment, so it
 * does not see another row's variables. The start-file test fills a temporary folder step by step,
 * so its expectations depend on their order. The event test uses a window that records loads and
 * compares the list at the end.
 */
#include "app/guistartup.h"

#include "app/zelktestapplication.h"
#include "base/embeddedsong.h"
#include "doc/zelkdoc.h"
#include "gui/widgets/pictures.h"
#include "gui/windows/zelkwindow.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class ScopedEnvironment
{
public:
    // Keeps the old value before changing the variable; nullopt clears it, while an empty
    // QByteArray sets it to an empty text. The name is kept as a pointer, so it must outlive this
    // object, as a literal does.
    void set(const char *name, std::optional<QByteArray> value)
    {
        _saved.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        value ? qputenv(name, *value) : qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // Undone from the last change to the first, so a variable set twice ends at its oldest
        // value: unset at first, then set to 1 and 2, it is put back to 1 and finally cleared.
        for (auto it = _saved.rbegin(); it != _saved.rend(); ++it)
            it->second ? qputenv(it->first, *it->second) : qunsetenv(it->first);
    }

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> _saved;
};

TEST(GuiStartup, WindowNeedsADisplayOrAChosenPlatform)
{
    const struct
    {
        // Null leaves the variable unset and "" sets it to nothing; the second row shows that an
        // empty value counts as no display.
        const char *display, *wayland, *platform;
        bool missing;
    } cases[] = {
        {nullptr, nullptr, nullptr, true},
        {"", "", "", true},
        {":0", nullptr, nullptr, false},
        {nullptr, "wayland-0", nullptr, false},
        // The user's own choice, the offscreen platform too, is kept.
        {nullptr, nullptr, "offscreen", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.display ? c.display : "-") << " " << (c.wayland ? c.wayland : "-") << " "
                     << (c.platform ? c.platform : "-"));
        ScopedEnvironment environment;
        auto value = [](const char *v) { return v ? std::optional(QByteArray(v)) : std::nullopt; };
        environment.set("DISPLAY", value(c.display));
        environment.set("WAYLAND_DISPLAY", value(c.wayland));
        environment.set("QT_QPA_PLATFORM", value(c.platform));
        EXPECT_EQ(!missingDisplayMessage().isEmpty(), c.missing);
    }
}

class StartFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        executable = dir.filePath("zelk");
        write(executable, "program");
    }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
    QString executable;
};

TEST_F(StartFileTest, CommandLineThenEmbeddedThenTheOnlySongBesideTheProgram)
{
    // Compared again at the end, since choosing a file must not change the process's working
    // directory.
    const QString workingDirectory = QDir::currentPath();

    EXPECT_EQ(chooseStartFile("", executable).source, StartFile::None);
    EXPECT_EQ(chooseStartFile("", "").source, StartFile::None);
    // This folder stays for the rest of the test, so the later single-song step also shows that
    // its .zlk ending is not counted.
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.zlk"));
    EXPECT_EQ(chooseStartFile("", executable).source, StartFile::None) << "a folder is no song";

    write(dir.filePath("Only Song.ZLK"), "song");
    StartFile start = chooseStartFile("", executable);
    EXPECT_EQ(start.source, StartFile::BesideExecutable);
    EXPECT_EQ(start.name, dir.filePath("Only Song.ZLK"));

    // A name from the command line comes first even with a song beside the program, and is
    // returned as given, without a folder put before it.
    start = chooseStartFile("given.zlk", executable);
    EXPECT_EQ(start.source, StartFile::CommandLine);
    EXPECT_EQ(start.name, "given.zlk");

    write(dir.filePath("second.zlk"), "song");
    EXPECT_EQ(chooseStartFile("", executable).source, StartFile::None) << "two songs: the user chooses";

    // Two songs still lie beside the player, which alone would give None, so Embedded can only
    // come from the song inside the player file. The name is then the player's own path.
    const QString player = dir.filePath("player");
    embedSong(executable, dir.filePath("second.zlk"), player);
    start = chooseStartFile("", player);
    EXPECT_EQ(start.source, StartFile::Embedded);
    EXPECT_EQ(start.name, player);

    EXPECT_EQ(QDir::currentPath(), workingDirectory);
}

// The texts are written on the drawn splash, in their two bands and nowhere else.
TEST(GuiStartup, SplashCarriesVersionAndBuildDate)
{
    zelkTestApplication();
    const QImage plain =
        loadPicture(":/gui_images/splash.png").toImage().convertToFormat(QImage::Format_RGB32);
    const QImage splash = splashPicture().toImage().convertToFormat(QImage::Format_RGB32);
    // The sizes must hold before the loop: it reads both images at the same coordinates, and the
    // bands are fixed row numbers.
    ASSERT_EQ(splash.size(), QSize(600, 406));
    ASSERT_EQ(plain.size(), splash.size());
    int versionWhite = 0, dateWhite = 0, changedElsewhere = 0;
    for (int y = 0; y < splash.height(); ++y) {
        for (int x = 0; x < splash.width(); ++x) {
            // Only pure white counts, so the blended edges of smoothed letters are left out. Row
            // 265, between the bands, counts as elsewhere.
            const bool white = splash.pixel(x, y) == qRgb(255, 255, 255);
            const bool changed = splash.pixel(x, y) != plain.pixel(x, y);
            // Glyphs may reach a few rows beyond their band, as the text is not clipped.
            if (y >= 226 && y <= 264)
                versionWhite += white;
            else if (y >= 266 && y <= 295)
                dateWhite += white;
            else
                changedElsewhere += changed;
        }
    }
    EXPECT_GT(versionWhite, 200);
    EXPECT_GT(dateWhite, 100);
    EXPECT_EQ(changedElsewhere, 0);
}

TEST(GuiStartup, WindowSizeFitsTheFreeAreaOfTheScreen)
{
    const struct
    {
        // The height is the preferred one but at least 750, the width 1200, and both are cut to
        // the free area: 500 on 1024x700 becomes 750, then 700, and 1200 becomes 1024.
        int preferredHeight;
        QSize available, expected;
    } cases[] = {
        {500, {1920, 1080}, {1200, 750}},
        {900, {1920, 1080}, {1200, 900}},
        {500, {1024, 700}, {1024, 700}},
        {900, {800, 600}, {800, 600}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "preferred height " << c.preferredHeight << " on "
                                        << c.available.width() << "x" << c.available.height());
        EXPECT_EQ(startSize(c.preferredHeight, c.available), c.expected);
    }
}

// Records the loads it is asked for instead of loading.
class LoadRecordingWindow : public ZelkWindow
{
public:
    class QuietDialogs : public WindowDialogs
    {
    public:
        void warning(const QString &, const QString &) override {}
    };

    explicit LoadRecordingWindow(ZelkDoc *doc) : ZelkWindow(doc, new QuietDialogs) {}
    void load(QString file, bool showErrors) override
    {
        loads << file + (showErrors ? " with boxes" : " logged");
    }

    QStringList loads;
};

// A drop posts an OpenFileEvent; the application hands it to its window's load once the
// event loop gets to it, and drops it when there is no window. Other user events do nothing.
TEST(GuiStartup, OpenFileEventsLoadInTheApplicationsWindow)
{
    ZelkApplication *app = zelkTestApplication();
    QTemporaryDir dir;
    // Declared before the document and the window, so it is destroyed after them: the variable
    // still holds while the window closes.
    ScopedEnvironment environment;
    // The window opens the audio device: ALSA's null device, whatever the machine has.
    const QString alsa = dir.filePath("asound.conf");
    {
        QFile file(alsa);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pcm.!default { type null }\n");
    }
    environment.set("ALSA_CONFIG_PATH", QFile::encodeName(alsa));
    ZelkDoc doc;
    LoadRecordingWindow window(&doc);

    // With no window set, this event is used up here; it is not kept for the window that comes
    // next.
    QCoreApplication::postEvent(app, new OpenFileEvent("before.zlk", true));
    QCoreApplication::sendPostedEvents(app);
    app->setWindow(&window);
    QCoreApplication::postEvent(app, new OpenFileEvent("dropped.zlk", true));
    QCoreApplication::postEvent(app, new OpenFileEvent("given.zlk", false));
    QCoreApplication::postEvent(app, new QEvent(QEvent::Type(OpenFileEvent::TYPE + 1)));
    EXPECT_TRUE(window.loads.isEmpty()) << "nothing loads before the event loop runs";
    QCoreApplication::sendPostedEvents(app);
    // Must come before the local window is destroyed, or the application would keep a pointer to
    // it.
    app->setWindow(nullptr);
    QCoreApplication::postEvent(app, new OpenFileEvent("after.zlk", true));
    QCoreApplication::sendPostedEvents(app);

    EXPECT_EQ(window.loads, QStringList({"dropped.zlk with boxes", "given.zlk logged"}));
}

} // namespace
