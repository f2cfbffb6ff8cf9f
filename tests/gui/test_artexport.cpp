#include "gui/arteditor/artexport.h"

#include "base/zelkerror.h"
#include "model/song.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <clocale>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using songfixtures::readFile;
using songfixtures::writeFile;

// Bytes that tell the images apart; the export copies them whatever they hold.
QByteArray bytesOf(const QString &name)
{
    return "image:" + name.toUtf8();
}

std::unique_ptr<Song> songWithImages(const QStringList &names)
{
    auto song = std::make_unique<Song>("Art", "", "art-1", "", "", 0.0f);
    for (const QString &name : names)
        song->images()->add(songfixtures::makeImage(name, bytesOf(name)));
    return song;
}

QSet<QString> filesIn(const QString &folder)
{
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

class ArtExportTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(out)); }

    QTemporaryDir dir;
    const QString out = dir.path() + "/chosen/out";
};

} // namespace

// Names from a song file never lead out of the folder: each is mapped as documented, refused,
// or made unique.
TEST_F(ArtExportTest, HostileNamesStayInsideTheFolder)
{
    const QString longName(300, 'n');
    struct Case
    {
        QString name;
        QString file; // empty: refused
    };
    const Case cases[] = {
        {"../x", ".._x.png"},
        {"/abs", "_abs.png"},
        {QString::fromUtf8("a\0b", 3), "a_b.png"},
        {"back\\slash", "back_slash.png"},
        {"tab\tand\nline\x7f", "tab_and_line_.png"},
        {QString::fromUtf8("Bänd ✓"), QString::fromUtf8("Bänd ✓.png")},
        {".hidden", ".hidden.png"},
        {"options", "options.png"},
        {QString(200, 'k'), QString(200, 'k') + ".png"},
        {QString(QChar(0xD800)) + "x", "_x.png"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {longName, ""},
        {QString(101, QChar(0xE9)), ""}, // 202 bytes in UTF-8
    };
    QStringList names;
    for (const Case &c : cases)
        names << c.name;
    const std::unique_ptr<Song> song = songWithImages(names);

    const ArtExport plan(song.get(), out);
    plan.write();

    QSet<QString> expected{"options.txt"};
    QStringList refused;
    for (const Case &c : cases) {
        const std::string row = c.name.toStdString();
        EXPECT_EQ(ArtExport::fileNameFor(c.name), c.file.isEmpty() ? QString() : c.file.chopped(4)) << row;
        if (c.file.isEmpty()) {
            refused << c.name;
            continue;
        }
        expected << c.file;
        EXPECT_EQ(readFile(out + "/" + c.file), bytesOf(c.name)) << row;
    }
    EXPECT_EQ(filesIn(out), expected);
    EXPECT_EQ(filesIn(dir.path() + "/chosen"), QSet<QString>{"out"}) << "nothing beside the folder";
    EXPECT_EQ(QSet<QString>(plan.refused().begin(), plan.refused().end()),
              QSet<QString>(refused.begin(), refused.end()));
}

// Names that map to the same file get numbered ones; no image overwrites another.
TEST_F(ArtExportTest, ClashingNamesAreMadeUnique)
{
    const std::unique_ptr<Song> song = songWithImages({"a/b", "a\\b", "a_b", "a_b_2"});
    ArtExport(song.get(), out).write();
    QSet<QString> files = filesIn(out);
    EXPECT_TRUE(files.remove("options.txt"));
    EXPECT_TRUE(files.contains("a_b.png"));
    QSet<QByteArray> contents;
    for (const QString &file : files)
        contents << readFile(out + "/" + file);
    EXPECT_EQ(contents, (QSet<QByteArray>{bytesOf("a/b"), bytesOf("a\\b"), bytesOf("a_b"), bytesOf("a_b_2")}))
        << QStringList(files.begin(), files.end()).join(" ").toStdString();
}

// On a file system that ignores case, "Cover.png" and "cover.png" are one file: names that
// differ only in case are numbered as well, whatever the file system here does.
TEST_F(ArtExportTest, NamesThatDifferOnlyInCaseAreMadeUnique)
{
    const std::unique_ptr<Song> song = songWithImages({"Cover", "cover", "COVER_2", "Options"});
    const ArtExport plan(song.get(), out);
    QSet<QString> folded{"options.txt"};
    QStringList names;
    for (const ArtExport::Target &target : plan.targets()) {
        const QString name = QFileInfo(target.path).fileName();
        names << name;
        folded.insert(name.toCaseFolded());
        // Each image keeps its own name in front: "cover" may become "cover_3.png".
        EXPECT_TRUE(name.startsWith(QString::fromUtf8(target.bytes.mid(6)))) << name.toStdString();
    }
    EXPECT_EQ(plan.targets().size(), 4u);
    EXPECT_EQ(folded.size(), 5) << names.join(" ").toStdString();
    EXPECT_TRUE(names.contains("Options.png")) << "no clash with options.txt";
}

// What is in the folder already: a link that leads out, or something that is no file, stops the
// export before anything is written; a link inside the folder has its file replaced.
TEST_F(ArtExportTest, ExistingEntriesAreCheckedBeforeWriting)
{
    const std::unique_ptr<Song> song = songWithImages({"Band", "Background"});
    const QString outside = dir.path() + "/outside.png";
    writeFile(outside, "mine");

    ASSERT_TRUE(QFile::link(outside, out + "/Band.png"));
    try {
        ArtExport(song.get(), out).write();
        ADD_FAILURE() << "a link out of the folder was followed";
    } catch (const ZelkError &e) {
        EXPECT_TRUE(e.message().startsWith("Unable to write to file: " + out)) << e.message().toStdString();
    }
    EXPECT_EQ(readFile(outside), "mine");
    EXPECT_FALSE(QFile::exists(out + "/Background.png"));
    ASSERT_TRUE(QFile::remove(out + "/Band.png"));

    ASSERT_EQ(::mkfifo(QFile::encodeName(out + "/Band.png").constData(), 0600), 0);
    EXPECT_THROW(ArtExport(song.get(), out), ZelkError) << "a pipe would block the writer";
    ASSERT_TRUE(QFile::remove(out + "/Band.png"));

    writeFile(out + "/real.png", "old");
    ASSERT_TRUE(QFile::link(out + "/real.png", out + "/Band.png"));
    const ArtExport plan(song.get(), out);
    EXPECT_EQ(plan.existingFiles(), QStringList{QDir(out).canonicalPath() + "/Band.png"});
    plan.write();
    EXPECT_EQ(readFile(out + "/real.png"), bytesOf("Band"));
    EXPECT_TRUE(QFileInfo(out + "/Band.png").isSymLink());
}

// options.txt: the song's options, then each track's, in a fixed form; UTF-8 and LF whatever
// the locale; a quote, an ampersand or a line end inside a text is written as an entity.
TEST_F(ArtExportTest, OptionsTextIsExact)
{
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where it is installed

    const std::unique_ptr<Song> song = songWithImages({});
    song->options()->set("DarkBackground", "true");
    song->options()->set("BandName", QString::fromUtf8("Mötley \"Q\" & Co\nLive"));
    auto *drums = new Track("drums", "", "vorbis", 0, 0);
    drums->options()->set("track_hue", "200");
    drums->options()->set("track_sat_factor", "0.75f");
    song->tracks()->add(drums);
    song->tracks()->add(new Track("bass", "", "vorbis", 0, 1));

    const QByteArray expected =
        "SONG\n"
        "\n"
        "<option name = \"DarkBackground\"\tvalue=\"true\" />\n"
        "<option name = \"BandName\"\tvalue=\"M\xc3\xb6tley &quot;Q&quot; &amp; Co&#10;Live\" />\n"
        "\n"
        "\tTRACK: drums\n"
        "\t<option name = \"track_hue\"\tvalue=\"200\" />\n"
        "\t<option name = \"track_sat_factor\"\tvalue=\"0.75f\" />\n"
        "\n"
        "\tTRACK: bass\n";
    EXPECT_EQ(ArtExport::optionsText(song.get()), expected);
    ArtExport(song.get(), out).write();
    EXPECT_EQ(readFile(out + "/options.txt"), expected);
    std::setlocale(LC_ALL, saved.c_str());
}

// A folder where nothing can be made: the first image's message, and no options.txt.
TEST_F(ArtExportTest, UnwritableFolderStopsAtTheFirstImage)
{
    const std::unique_ptr<Song> song = songWithImages({"Band"});
    // Permissions do not stop the superuser; a folder of the process table stops everyone.
    const bool root = ::geteuid() == 0;
    const QString folder = root ? QString("/proc/self") : out;
    if (!root) {
        ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0555), 0);
    }
    const ArtExport plan(song.get(), folder);
    try {
        plan.write();
        ADD_FAILURE() << "the export succeeded";
    } catch (const ZelkError &e) {
        EXPECT_TRUE(e.message().startsWith("Unable to write to file: " + QDir(folder).canonicalPath() +
                                           "/Band.png - "))
            << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder + "/options.txt"));
    if (!root)
        ::chmod(QFile::encodeName(out).constData(), 0755);

    EXPECT_THROW(ArtExport(song.get(), dir.path() + "/missing"), ZelkError);
}
