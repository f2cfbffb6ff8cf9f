/*
 * Checks how the command line becomes a LaunchSettings record and a LaunchRequest, and then what
 * start-up does with log levels and the Qt platform. The main parsing tests go through rows of
 * arguments and expected records; settings() builds the expected record from the defaults, and
 * describe() turns both into text for comparison. Where warnings matter, standard error is
 * captured around the call and compared whole. Log levels and environment variables belong to the
 * whole process, so a fixture and a guard class reset them.
 */
#include "app/launchsettings.h"
#include "base/logger.h"
#include "base/platform.h"
#include "support/stderrcapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <ostream>

namespace {

// Prints a settings record in full, so a failing row shows every field.
std::string describe(const LaunchSettings &s)
{
    // Records are compared through this text, so a field left out here could differ unseen. Each
    // arg() call fills the lowest markers still open, so the calls must follow the numbering: the
    // one with five names takes %8 to %12, and xmlOffset then gets %13.
    return QString(
               "flags=%1 art=%2 debug=%3 slice=%4 save=%5 export=%6 savebutton=%7 slice_file='%8' "
               "load_file='%9' save_file='%10' export_file='%11' mix='%12' xml_offset=%13 stems=%14 "
               "stems_folder='%15' mute=[%16] solo=[%17] format='%18' quality='%19' tempo='%20' pitch='%21'")
        .arg(s.saveFlags)
        .arg(s.artMode)
        .arg(s.debug)
        .arg(s.slice)
        .arg(s.save)
        .arg(s.export_)
        .arg(s.saveButton)
        .arg(s.sliceFile, s.loadFile, s.saveFile, s.exportFile, s.mixName)
        .arg(s.xmlOffset)
        .arg(s.exportStems)
        .arg(s.stemsFolder)
        .arg(s.muteTracks.join('|'), s.soloTracks.join('|'))
        .arg(s.exportFormat, s.exportQuality, s.exportTempo, s.exportPitch)
        .toStdString();
}

// Starts from a default record, so a row names just the fields its arguments change and also
// checks that the rest keep their defaults.
LaunchSettings settings(std::function<void(LaunchSettings &)> change)
{
    LaunchSettings s;
    change(s);
    return s;
}

TEST(LaunchSettingsTest, ArgumentListsGiveSettings)
{
    struct Row
    {
        QStringList arguments;
        LaunchSettings expected;
    } rows[] = {
        {{"zelk"}, LaunchSettings()},
        {{"zelk", "-debug", "-savebutton", "-unknown", "-DEBUG", "debug"}, settings([](LaunchSettings &s) {
             // Options match exactly: -unknown, -DEBUG and the bare word debug change nothing and
             // do not stop the reading.
             s.debug = true;
             s.saveButton = true;
         })},
        {{"zelk", "-art"}, settings([](LaunchSettings &s) {
             s.artMode = true;
             // Art mode brings chained saving with it, without a -chain.
             s.saveFlags = SAVE_CHAINED;
         })},
        {{"zelk", "-chain", "-xml"},
         settings([](LaunchSettings &s) { s.saveFlags = SAVE_CHAINED | SAVE_XML; })},
        {{"zelk", "-save", "out.zlk", "-load", "in.zlk"}, settings([](LaunchSettings &s) {
             s.save = true;
             s.saveFile = "out.zlk";
             s.loadFile = "in.zlk";
         })},
        {{"zelk", "-export", "b.wav", "-slice", "x", "-load", "-debug"}, settings([](LaunchSettings &s) {
             s.export_ = true;
             s.exportFile = "b.wav";
             s.slice = true;
             s.sliceFile = "x";
             // The word after a switch is its value even when it looks like an option, so debug
             // stays false here.
             s.loadFile = "-debug";
         })},
        {{"zelk", "-load", "a.zlk", "-load", "b.zlk"},
         settings([](LaunchSettings &s) { s.loadFile = "b.zlk"; })},
        {{"zelk", "-load"}, LaunchSettings()},
        {{"zelk", "-export", "a.wav", "-mix", "Album take 2", "-mix", "Live"},
         settings([](LaunchSettings &s) {
             s.export_ = true;
             s.exportFile = "a.wav";
             // A repeated -mix replaces the earlier name, while -mute further down collects its
             // names in a list.
             s.mixName = "Live";
         })},
        {{"zelk", "-mix"}, LaunchSettings()},
        {{"zelk", "-export-stems", "out", "-format", "flac24"}, settings([](LaunchSettings &s) {
             s.exportStems = true;
             s.stemsFolder = "out";
             s.exportFormat = "flac24";
         })},
        {{"zelk", "-export", "a.wav", "-mute", "bass", "-solo", "lead vocal", "-mute", "drums", "-mute"},
         settings([](LaunchSettings &s) {
             s.export_ = true;
             s.exportFile = "a.wav";
             // Names keep the order given, and the last -mute, with nothing after it, adds none.
             s.muteTracks = QStringList{"bass", "drums"};
             s.soloTracks = QStringList{"lead vocal"};
         })},
        {{"zelk", "-debug", "-save"}, settings([](LaunchSettings &s) { s.debug = true; })},
        {{"zelk", "-xmloffset", "42"}, settings([](LaunchSettings &s) { s.xmlOffset = 42; })},
        {{"zelk", "-xmloffset", "4294967295"},
         settings([](LaunchSettings &s) { s.xmlOffset = 4294967295u; })},
        {{"zelk", "-xmloffset", "-art"}, LaunchSettings()},
        {{"zelk", "-xmloffset", "12", "-xmloffset", "-1", "-xmloffset", "4294967296", "-xmloffset", "abc",
          "-savebutton"},
         settings([](LaunchSettings &s) {
             // Only values that fit 32 unsigned bits are taken: -1, 4294967296 (one too many) and
             // abc are each used up as the switch's value and leave the earlier 12 in place;
             // -savebutton after them is still read.
             s.xmlOffset = 12;
             s.saveButton = true;
         })},
        {{"/opt/my-art-editor.exe"}, settings([](LaunchSettings &s) {
             // The program's own path selects art mode when it contains art-editor in small
             // letters; the next rows show that a folder name is enough and that Art-Editor is
             // not.
             s.artMode = true;
             s.saveFlags = SAVE_CHAINED;
         })},
        {{"/opt/art-editor/zelk", "-xml"}, settings([](LaunchSettings &s) {
             s.artMode = true;
             s.saveFlags = SAVE_CHAINED | SAVE_XML;
         })},
        {{"/opt/Art-Editor"}, LaunchSettings()},
        {{"zelk", QString::fromUtf8("-load"), QString::fromUtf8("/songs/café.zlk")},
         settings([](LaunchSettings &s) { s.loadFile = QString::fromUtf8("/songs/café.zlk"); })},
    };
    for (const Row &row : rows) {
        LaunchSettings actual;
        actual.debug = true; // parsing starts from a reset record
        EXPECT_EQ(LaunchRequest::Run, parseLaunchSettings(actual, row.arguments));
        EXPECT_EQ(describe(row.expected), describe(actual)) << row.arguments.join(' ').toStdString();
    }
}

TEST(LaunchSettingsTest, PlainFileArgumentsOpenAndOtherArgumentsAreNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString song = dir.filePath("my song.zlk"), other = dir.filePath("other.zlk");
    // Empty files are enough: a plain argument is taken for a song because the file exists,
    // whatever it holds.
    for (const QString &name : {song, other}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString missing = dir.filePath("missing.zlk");
    auto ignored = [](const QString &argument) {
        return "[WARN]  zelk: Ignoring \"" + argument +
               "\": neither an option nor an existing file (zelk --help lists the options)\n";
    };
    auto noValue = [](const QString &option) {
        return "[WARN]  zelk: Ignoring " + option + ": it needs a value after it\n";
    };

    struct Row
    {
        QStringList arguments;
        LaunchSettings expected;
        // Everything expected on standard error, in order; empty where the arguments must pass
        // silently. A folder's path is ignored with a warning like a missing file, and after the
        // unknown -lod the song is still opened.
        QString warnings;
    } rows[] = {
        {{"zelk", song}, settings([&](LaunchSettings &s) { s.loadFile = song; }), ""},
        {{"zelk", "-export", "out.wav", song},
         settings([&](LaunchSettings &s) {
             s.export_ = true;
             s.exportFile = "out.wav";
             s.loadFile = song;
         }),
         ""},
        {{"zelk", song, "-export", "out.wav"},
         settings([&](LaunchSettings &s) {
             s.export_ = true;
             s.exportFile = "out.wav";
             s.loadFile = song;
         }),
         ""},
        // Like a repeated -load, the last file named wins.
        {{"zelk", song, "-load", other}, settings([&](LaunchSettings &s) { s.loadFile = other; }), ""},
        {{"zelk", "-load", other, song}, settings([&](LaunchSettings &s) { s.loadFile = song; }), ""},
        {{"zelk", missing}, LaunchSettings(), ignored(missing)},
        {{"zelk", dir.path()}, LaunchSettings(), ignored(dir.path())},
        {{"zelk", "-lod", song, "--debug"},
         settings([&](LaunchSettings &s) { s.loadFile = song; }),
         ignored("-lod") + ignored("--debug")},
        {{"zelk", "-export"}, LaunchSettings(), noValue("-export")},
        {{"zelk", "-debug", "-mix"}, settings([](LaunchSettings &s) { s.debug = true; }), noValue("-mix")},
        // A switch's value is never taken for a file argument, nor warned about.
        {{"zelk", "-save", song},
         settings([&](LaunchSettings &s) {
             s.save = true;
             s.saveFile = song;
         }),
         ""},
        {{"zelk", "-xmloffset", "abc"}, LaunchSettings(), ""},
        // The export options and their values are read, not taken for files.
        {{"zelk", "-format", "flac", "-quality", "3", "-tempo", "80", "-pitch", "-2", song},
         settings([&](LaunchSettings &s) {
             // The values are kept as text, not turned into numbers, and -2 is taken as the pitch
             // in spite of its dash.
             s.exportFormat = "flac";
             s.exportQuality = "3";
             s.exportTempo = "80";
             s.exportPitch = "-2";
             s.loadFile = song;
         }),
         ""},
    };
    for (const Row &row : rows) {
        LaunchSettings actual;
        // Made before the call, and anew for each row, so it holds just this row's warnings.
        StderrCapture capture;
        EXPECT_EQ(LaunchRequest::Run, parseLaunchSettings(actual, row.arguments));
        const std::string warnings = capture.text();
        const std::string label = row.arguments.join(' ').toStdString();
        EXPECT_EQ(describe(row.expected), describe(actual)) << label;
        EXPECT_EQ(row.warnings.toStdString(), warnings) << label;
    }
}

TEST(LaunchSettingsTest, SystemPathOfAnArtEditorSelectsArtMode)
{
    // The one record is used for both calls, so the second also shows that art mode is cleared
    // when parsing starts.
    LaunchSettings s;
    parseLaunchSettings(s, {"zelk"}, "/usr/lib/zelk/zelk-art-editor");
    EXPECT_TRUE(s.artMode);
    EXPECT_EQ(SAVE_CHAINED, s.saveFlags);
    parseLaunchSettings(s, {"zelk"}, "/usr/lib/zelk/zelk");
    EXPECT_FALSE(s.artMode);
}

TEST(LaunchSettingsTest, VersionStopsTheReading)
{
    // Switches before the version option do not matter, and in the last list the -load without a
    // value comes too late to be read.
    for (const QStringList &arguments : {QStringList{"zelk", "-v"}, QStringList{"zelk", "-version"},
                                         QStringList{"zelk", "-debug", "-load", "a", "-v"},
                                         QStringList{"zelk", "-slice", "x", "-version", "-load"}}) {
        LaunchSettings s;
        EXPECT_EQ(LaunchRequest::PrintVersion, parseLaunchSettings(s, arguments))
            << arguments.join(' ').toStdString();
    }
    LaunchSettings s;
    EXPECT_EQ(LaunchRequest::PrintVersion, parseLaunchSettings(s, {"zelk", "-v", "-debug"}));
    EXPECT_FALSE(s.debug);
    EXPECT_EQ(LaunchRequest::Run, parseLaunchSettings(s, {"zelk", "-load", "-v"}))
        << "a switch's value is not read as a switch";
    EXPECT_EQ("Zelk Version 3.0.0 Sep 14 2006 14:42:45 Release\n", versionLine().toStdString());

    // The long spelling adds the build; the Part's short ones keep their single line.
    EXPECT_EQ(LaunchRequest::PrintBuild, parseLaunchSettings(s, {"zelk", "--version", "-v"}));
    EXPECT_EQ(LaunchRequest::PrintBuild, parseLaunchSettings(s, {"zelk", "-debug", "--version"}));
    EXPECT_TRUE(buildLine().startsWith("Build ")) << buildLine().toStdString();
}

TEST(LaunchSettingsTest, HelpStopsTheReading)
{
    // The last list has -help ahead of -v: whichever comes first decides.
    for (const QStringList &arguments : {QStringList{"zelk", "-h"}, QStringList{"zelk", "--help"},
                                         QStringList{"zelk", "-export", "x.wav", "-help", "-v"}}) {
        LaunchSettings s;
        EXPECT_EQ(LaunchRequest::PrintHelp, parseLaunchSettings(s, arguments))
            << arguments.join(' ').toStdString();
    }
    LaunchSettings s;
    EXPECT_EQ(LaunchRequest::Run, parseLaunchSettings(s, {"zelk", "-load", "--help"}));
    EXPECT_EQ("--help", s.loadFile);
}

class LogLevelTest : public ::testing::Test
{
protected:
    // The root level is shared by the whole process, so the one set by a test must not reach the
    // tests that follow.
    void TearDown() override { Logger::root().setLevel(Logger::DEBUG); }
};

TEST_F(LogLevelTest, DebugShowsAllButTheAudioCategories)
{
    for (bool debug : {true, false}) {
        SCOPED_TRACE(debug ? "-debug" : "normal run");
        // Begins each pass at a level that would hold back the info line, so its appearance shows
        // that configureLogLevels() itself opened the level.
        Logger::root().setLevel(Logger::WARN);
        configureLogLevels(debug);
        StderrCapture capture;
        Logger::getLogger("zelk.doc").debug("doc");
        Logger::getLogger("zelk.player").debug("player");
        // These categories stay quiet at debug level even with -debug. By its dotted name
        // zelk.loadermanager is no child of zelk.loader, though it begins alike, so it is checked
        // by itself.
        Logger::getLogger("zelk.loader.vorbisloader").debug("vorbis");
        Logger::getLogger("zelk.loadermanager").debug("manager");
        Logger::getLogger("zelk.player").info("player info");
        // In the first pass this logger is asked for only after the levels were set, so a new
        // child must be as quiet as its parent.
        Logger::getLogger("zelk.loader.vorbisloader.created_later").debug("later");
        const std::string expected = debug ? "[DEBUG] zelk.doc: doc\n[INFO]  zelk.player: player info\n"
                                           : "[INFO]  zelk.player: player info\n";
        EXPECT_EQ(expected, capture.text());
    }
}

// Sets or unsets an environment variable for the life of the object.
class EnvironmentGuard
{
public:
    // A null value removes the variable, while an empty text sets it to nothing, and the rows
    // below use both. The name is not copied and must outlive the guard.
    EnvironmentGuard(const char *name, const char *value) : _name(name)
    {
        // Saved only if it was set, so that an empty _saved means the variable was missing and is
        // removed again, not left as an empty text.
        if (qEnvironmentVariableIsSet(name))
            _saved = qgetenv(name);
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~EnvironmentGuard()
    {
        if (_saved)
            qputenv(_name, *_saved);
        else
            qunsetenv(_name);
    }

private:
    const char *_name;
    std::optional<QByteArray> _saved;
};

TEST(PlatformTest, WindowlessOnlyWithoutAnyDisplayOrChoice)
{
    struct Row
    {
        const char *display;
        const char *wayland;
        const char *platform;
        const char *expected;
    } rows[] = {
        {nullptr, nullptr, nullptr, "minimal"},
        {"", nullptr, nullptr, "minimal"},
        {":0", nullptr, nullptr, nullptr},
        {nullptr, "wayland-0", nullptr, nullptr},
        {nullptr, nullptr, "offscreen", "offscreen"},
    };
    for (const Row &row : rows) {
        EnvironmentGuard display("DISPLAY", row.display);
        EnvironmentGuard wayland("WAYLAND_DISPLAY", row.wayland);
        // Also guards the variable that the tested function writes: a "minimal" set during one row
        // is removed at the end of it and cannot pass for the next row's choice.
        EnvironmentGuard platform("QT_QPA_PLATFORM", row.platform);
        useWindowlessPlatformWithoutDisplay();
        const bool set = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
        EXPECT_EQ(row.expected != nullptr, set)
            << (row.display ? row.display : "-") << " " << (row.wayland ? row.wayland : "-");
        // Compared only when both exist; a mismatch in presence is already reported above, and a
        // std::string cannot be made from null.
        if (row.expected && set) {
            EXPECT_EQ(std::string(row.expected), qgetenv("QT_QPA_PLATFORM").toStdString());
        }
    }
}

} // namespace
