/*
 * Drives the art editor's window through its widgets' click signals, with scripted dialogs in
 * place of real ones. A click makes the window ask an art dialog; an answer becomes an edited song
 * that is posted to the document as an event, and a cancel posts nothing. A test therefore sets
 * the answer, notes the current song, emits the click and calls deliver(), which runs the posted
 * event and tells whether the song was replaced. Checks then read options and images from the
 * document's new song, and warnings, questions and folders from the scripted dialogs.
 */
#include "gui/arteditor/zelkartwindow.h"

#include "base/refcountbuffer.h"
#include "gui/arteditor/artdialogs.h"
#include "gui/arteditor/arteditor.h"
#include "gui/dialogs/helpbrowser.h"
#include "gui/guitest.h"
#include "gui/testapplication.h"
#include "gui/transport/transportcontroller.h"
#include "gui/views/grid.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/transportbutton.h"
#include "songfile/songbinary.h"
#include "support/docfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QTest>

#include <clocale>

#include <functional>
#include <optional>

namespace {

using docfixture::SongShape;

// Stands in for the boxes and file dialogs of the window. The answers are plain fields that stay
// in force until a test changes them, and what the window showed or asked is appended to lists or
// counted, so a test can check both what was asked and how often.
class ScriptedWindowDialogs : public WindowDialogs
{
public:
    void warning(const QString &title, const QString &text) override { warnings << title + ": " + text; }
    void information(const QString &title, const QString &text) override
    {
        informations << title + ": " + text;
    }
    SaveAnswer askSaveChanges(bool) override
    {
        ++questions;
        return answer;
    }
    QString openFileName(const QString &) override { return QString(); }
    QString saveFileName(const QString &, const QString &, const QString &, QString *, const QString &,
                         bool *) override
    {
        // The file type and check box outputs are left unwritten; the scripted name is the whole
        // answer.
        return saveName;
    }
    QAction *chooseFromMenu(QMenu *, const QPoint &) override { return nullptr; }
    void openUrl(const QUrl &url) override { urls << url.toString(); }
    QString directoryName(const QString &caption, const QString &start) override
    {
        captions << caption;
        // Kept for cancelled calls too, so the list shows which folder was offered at each call in
        // turn.
        startFolders << start;
        return folder;
    }
    bool confirm(const QString &, const QString &text) override
    {
        confirmations << text;
        return replace;
    }

    QStringList warnings;
    QStringList informations;
    QStringList urls;
    QStringList captions;
    QStringList startFolders;
    QStringList confirmations;
    int questions = 0;
    // Cancel by default, so that a question a test did not expect leaves the song in place and
    // shows up in the count.
    SaveAnswer answer = Cancel;
    QString saveName;
    QString folder;
    bool replace = false;
};

// Every dialog answers what the test put in; an empty answer is Cancel. Each call records the
// song it was filled from.
class ScriptedArtDialogs : public ArtDialogs
{
public:
    // An empty optional means the dialog was cancelled, while one holding a value means it was
    // accepted, even if the file name inside is empty. The answer is not used up by a call: a
    // second click gets the same one.
    std::optional<TrackColours> trackColours(QWidget *, const Song *song, const QString &track) override
    {
        seen(song, track);
        return colours;
    }
    std::optional<QString> trackLabel(QWidget *, const Song *song, const QString &track) override
    {
        seen(song, track);
        return label;
    }
    std::optional<QString> tracklistImage(QWidget *, const Song *song) override
    {
        seen(song, "");
        return tracklist;
    }
    std::optional<GridImage> gridImage(QWidget *, const Song *song) override
    {
        seen(song, "");
        return grid;
    }
    std::optional<Banner> banner(QWidget *, const Song *song) override
    {
        seen(song, "");
        return band;
    }

    // Entries read "song bass" for a track's dialog and "song " for one about the whole song;
    // "none " in front would show that the window passed no song.
    void seen(const Song *song, const QString &track) { calls << (song ? "song " : "none ") + track; }

    QStringList calls;
    std::optional<TrackColours> colours;
    std::optional<QString> label;
    std::optional<QString> tracklist;
    std::optional<GridImage> grid;
    std::optional<Banner> band;
};

} // namespace

// The fixture: a document with a song of two tracks, drums and bass, and two sections of 4000
// frames, shown in an art window. The raw dialog pointers are kept so that tests can change
// answers and read records after the window has been given them.
class ZelkArtWindowTest : public docfixture::DocTest
{
protected:
    // The application comes first because widgets need it, and the isolated store and null audio
    // are set up before the document and window that could use them. The song is installed after
    // the window exists, so the window gets it as a change of the document's song.
    void SetUp() override
    {
        testApplication();
        docfixture::isolatedStore();
        guitest::useNullAudio(dir.path());
        DocTest::SetUp();
        doc = std::make_unique<ZelkDoc>(dialogs = new docfixture::ScriptedDialogs);
        windowDialogs = new ScriptedWindowDialogs;
        artDialogs = new ScriptedArtDialogs;
        window = std::make_unique<ZelkArtWindow>(doc.get(), windowDialogs, artDialogs);
        doc->setSong(docfixture::makeSong(dir.path(), SongShape{{4000, 4000}}));
        window->resize(1000, 700);
        window->show();
    }

    // The window works on a raw pointer to the document, so it is destroyed here while the
    // document still exists.
    void TearDown() override { window.reset(); }

    // Runs the posted installation, if any; true when the document's song was replaced.
    bool deliver(const Song *before)
    {
        // Delivers this one event type to the document at once, without running the event loop.
        // Songs are compared by address, so the caller must fetch the old pointer before the
        // click, and again after each replacement; it is not dereferenced here.
        QCoreApplication::sendPostedEvents(doc.get(), NewSongEvent::TYPE);
        return doc->song() != before;
    }

    // Writes a one-coloured PNG into the test's folder and returns its path; a second call with
    // the same name overwrites the first file.
    QString picture(const QString &name, const QColor &colour, int width = 40, int height = 40)
    {
        const QString path = dir.path() + "/" + name + ".png";
        songfixtures::writeFile(path, songfixtures::png(width, height, colour));
        return path;
    }

    QString option(const QString &key) const { return doc->song()->options()->get(key); }
    // The track must exist in the song, as the result of the lookup is used directly.
    QString trackOption(const QString &track, const QString &key) const
    {
        return doc->song()->tracks()->find(track)->options()->get(key);
    }
    QByteArray imageBytes(const QString &name) const
    {
        const Image *image = doc->song()->images()->find(name);
        if (!image)
            return QByteArray();
        // This constructor copies the bytes, so the result outlives the song it came from. A
        // missing image gives an empty array instead, which differs from the bytes of a real
        // picture in the comparisons below.
        return QByteArray(reinterpret_cast<const char *>(image->data()->data()),
                          qsizetype(image->data()->size()));
    }

    Grid *grid() const { return window->grid(); }
    TrackList *trackList() const { return window->trackList(); }
    BandPhotoFrame *banner() const { return window->banner(); }

    ScriptedWindowDialogs *windowDialogs = nullptr;
    ScriptedArtDialogs *artDialogs = nullptr;
    std::unique_ptr<ZelkArtWindow> window;
};

// The colour dialog's numbers reach the block's track as the option texts the songs carry, with
// a '.' even where the locale writes a ','.
TEST_F(ZelkArtWindowTest, TrackColoursAreWrittenToTheBlocksTrack)
{
    const char *previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string the returned pointer refers
    // to.
    const std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // where it is installed
    // If the C locale is not installed, setlocale changes nothing, and Qt's default still makes
    // the test run with a decimal comma.
    QLocale::setDefault(QLocale(QLocale::German));
    struct Case
    {
        ArtDialogs::TrackColours chosen;
        const char *hue, *sat, *val;
    };
    // Saturation and value are percentages written as factors with two decimals and an f: 75
    // becomes 0.75f, 130 becomes 1.30f and 0 becomes 0.00f. The hue is written as the plain
    // number, with 360 kept rather than wrapped to 0.
    const Case cases[] = {
        {{200, 75, 130}, "200", "0.75f", "1.30f"},
        {{360, 0, 29}, "360", "0.00f", "0.29f"},
        {{0, 130, 100}, "0", "1.30f", "1.00f"},
    };
    for (const Case &c : cases) {
        const Song *before = doc->song();
        artDialogs->colours = c.chosen;
        emit grid()->clicked("bass", 1, "main");
        ASSERT_TRUE(deliver(before)) << c.hue;
        EXPECT_EQ(trackOption("bass", "track_hue"), c.hue);
        EXPECT_EQ(trackOption("bass", "track_sat_factor"), c.sat);
        EXPECT_EQ(trackOption("bass", "track_val_factor"), c.val);
        EXPECT_TRUE(trackOption("drums", "track_hue").isNull()) << "only the block's track";
    }
    EXPECT_EQ(artDialogs->calls, QStringList({"song bass", "song bass", "song bass"}));
    // Both locales belong to the whole process, so they are put back for the tests that follow.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

// Cancel in any dialog changes nothing and installs nothing.
TEST_F(ZelkArtWindowTest, CancelChangesNothing)
{
    // One click for each of the five art dialogs: a block's colours, a track's label, the track
    // list's picture, the grid's picture and the banner.
    const std::function<void()> clicks[] = {
        [&] { emit grid()->clicked("drums", 0, "main"); },
        [&] { emit trackList()->clicked("drums"); },
        [&] { emit trackList()->clicked(); },
        [&] { emit grid()->clicked(); },
        [&] { emit banner()->clicked(); },
    };
    const Song *before = doc->song();
    for (const auto &click : clicks) {
        click();
        EXPECT_FALSE(deliver(before));
    }
    // Five recorded calls prove that the clicks did reach the dialogs; without this, a window that
    // ignored clicks would pass as well.
    EXPECT_EQ(artDialogs->calls.size(), 5);
    EXPECT_EQ(doc->song()->options()->size(), 0u);
    EXPECT_EQ(doc->song()->images()->size(), 0u);
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();

    // Okay on the track list's dialog without a file is no change either.
    artDialogs->tracklist = QString();
    emit trackList()->clicked();
    EXPECT_FALSE(deliver(before));
}

// The picture dialogs add the chosen file's bytes as the song's image under the fixed names,
// and the window shows them.
TEST_F(ZelkArtWindowTest, PicturesBecomeTheSongsImages)
{
    const QString label = picture("label", Qt::green);
    artDialogs->label = label;
    const Song *before = doc->song();
    emit trackList()->clicked("drums");
    ASSERT_TRUE(deliver(before));
    EXPECT_EQ(trackOption("drums", "image"), "drums_label");
    // The image holds the file's own bytes, not a picture encoded again.
    EXPECT_EQ(imageBytes("drums_label"), songfixtures::readFile(label));

    artDialogs->tracklist = picture("list", Qt::yellow);
    // The edit above replaced the song, so the pointer is fetched anew; with the old one,
    // deliver() would report a change even if nothing had been installed.
    before = doc->song();
    emit trackList()->clicked();
    ASSERT_TRUE(deliver(before));
    EXPECT_EQ(option("TrackListBackgroundImage"), "TrackList");
    EXPECT_FALSE(imageBytes("TrackList").isEmpty());

    artDialogs->grid = ArtDialogs::GridImage{picture("grid", Qt::darkBlue), true};
    before = doc->song();
    emit grid()->clicked();
    ASSERT_TRUE(deliver(before));
    EXPECT_EQ(option("BackgroundImage"), "Background");
    EXPECT_EQ(option("DarkBackground"), "true");

    artDialogs->band =
        ArtDialogs::Banner{picture("band", Qt::red, 300, 60), picture("tile", Qt::blue, 20, 60),
                           QColor(10, 20, 30), QColor(200, 100, 50)};
    before = doc->song();
    emit banner()->clicked();
    ASSERT_TRUE(deliver(before));
    EXPECT_EQ(option("BandImage"), "Band");
    EXPECT_EQ(option("BandTilingImage"), "BandTiling");
    EXPECT_EQ(option("BandframeTextColor"), "10, 20, 30");
    EXPECT_EQ(option("BandframeShadowTextColor"), "200, 100, 50");
    // The label, the track list, the background, the band and its tile: earlier pictures are
    // carried over from edit to edit.
    EXPECT_EQ(doc->song()->images()->size(), 5u);
    EXPECT_EQ(banner()->textColour(), QColor(10, 20, 30));
    // The band picture is 300 wide and the tile 20, so x 2 lies in the red picture and x 305 in
    // the first blue tile, which covers 300 to 319.
    const QImage shown = banner()->grab().toImage();
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(305, 2)), QColor(Qt::blue)) << "the tiles follow";
    EXPECT_TRUE(windowDialogs->urls.isEmpty()) << "a banner click opens no page here";
}

// The grid's dialog applies its check box also without a picture; a file that is no picture
// is reported and changes nothing else.
TEST_F(ZelkArtWindowTest, GridWithoutPictureAndUnreadablePictures)
{
    artDialogs->grid = ArtDialogs::GridImage{QString(), true};
    const Song *before = doc->song();
    emit grid()->clicked();
    ASSERT_TRUE(deliver(before));
    EXPECT_EQ(option("DarkBackground"), "true");
    EXPECT_FALSE(doc->song()->options()->has("BackgroundImage"));
    EXPECT_TRUE(windowDialogs->warnings.isEmpty());

    const QString junk = dir.path() + "/junk.png";
    songfixtures::writeFile(junk, "not a picture");
    artDialogs->label = junk;
    before = doc->song();
    emit trackList()->clicked("bass");
    EXPECT_FALSE(deliver(before));
    ASSERT_EQ(windowDialogs->warnings.size(), 1);
    // The start is compared up to the dash after the path; the reason that follows is left open.
    EXPECT_TRUE(windowDialogs->warnings[0].startsWith("Image error: Unable to load image: " + junk + " - "))
        << windowDialogs->warnings[0].toStdString();

    artDialogs->grid = ArtDialogs::GridImage{junk, false};
    emit grid()->clicked();
    // The bass click installed nothing, so before is still the current song. Here the bad picture
    // is dropped but the check box is a change of its own, unlike the label, where the picture was
    // the whole edit.
    ASSERT_TRUE(deliver(before)) << "the check box still applies";
    EXPECT_EQ(option("DarkBackground"), "false");
    EXPECT_FALSE(doc->song()->options()->has("BackgroundImage"));
}

// An edited song that cannot be installed is reported, and the song before it stays.
TEST_F(ZelkArtWindowTest, FailedInstallKeepsThePreviousSong)
{
    // The song's audio lies in the test's folder. With the bass file gone the edit itself still
    // succeeds, and the failure comes when the edited song is installed.
    ASSERT_TRUE(QFile::remove(dir.path() + "/bass.ogg"));
    artDialogs->grid = ArtDialogs::GridImage{QString(), true};
    const Song *before = doc->song();
    emit grid()->clicked();
    EXPECT_FALSE(deliver(before));
    // The option is absent from the song still in use, which shows that the edit was made on
    // another song and not in place.
    EXPECT_FALSE(doc->song()->options()->has("DarkBackground"));
    ASSERT_EQ(windowDialogs->warnings.size(), 1);
    EXPECT_TRUE(windowDialogs->warnings[0].startsWith("Unable to apply the change: "))
        << windowDialogs->warnings[0].toStdString();
}

// The window plays nothing: it has no transport and none of the player's controls, Space and
// F1 do nothing, and its own buttons neither play nor open pages. Saving and exporting are
// offered whatever the song says.
TEST_F(ZelkArtWindowTest, PlaysNothing)
{
    // These options give the player's window its pages, so a control that acted on them here would
    // show up in the checks below.
    doc->song()->options()->set("HelpURL", "https://example.org/help");
    doc->song()->options()->set("Microsite", "https://example.org/site");
    window->setSettings(WindowSettings());
    EXPECT_EQ(window->windowTitle(), doc->song()->name()) << "titled after the song, as the player is";
    EXPECT_TRUE(window->findChildren<TransportController *>().isEmpty());
    EXPECT_TRUE(window->findChildren<HelpBrowser *>().isEmpty());
    QTest::keyClick(window.get(), Qt::Key_Space);
    QTest::keyClick(window.get(), Qt::Key_F1);
    const QStringList player = {"Switch between pause and play",        "Reset the song position to the end",
                                "Fast forward through the song",        "Rewind through the song",
                                "Reset the song position to the start", "Show help",
                                "Open a web page for the song"};
    QStringList shown;
    for (TransportButton *button : window->findChildren<TransportButton *>()) {
        EXPECT_FALSE(player.contains(button->toolTip())) << button->toolTip().toStdString();
        if (button->isEnabled() && button->isVisible()) {
            shown << button->toolTip();
            // Real clicks, so Save and Export run too, with dialogs that have been given neither a
            // file name nor a folder.
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    // Finding these two also proves that the loop met visible, enabled buttons and did not pass by
    // clicking nothing.
    EXPECT_TRUE(shown.contains("Save the whole song")) << shown.join(", ").toStdString();
    EXPECT_TRUE(shown.contains("Export the song's pictures and options")) << shown.join(", ").toStdString();
    EXPECT_FALSE(doc->isPlaying());
    EXPECT_EQ(doc->position(), 0u);
    EXPECT_TRUE(windowDialogs->urls.isEmpty());
}

// Saving writes the whole song, with its tracks, whatever the settings said.
TEST_F(ZelkArtWindowTest, SavesTheWholeSong)
{
    window->setSettings(WindowSettings{});
    artDialogs->grid = ArtDialogs::GridImage{QString(), true};
    const Song *before = doc->song();
    emit grid()->clicked();
    ASSERT_TRUE(deliver(before));
    windowDialogs->saveName = dir.path() + "/edited.zlk";
    // The slot is called by name through Qt's meta-object. Window and test share a thread, so it
    // has finished when the call returns, and a false result means that no such slot could be
    // called.
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slotSave"));
    ASSERT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();
    std::unique_ptr<Song> saved(readSong(windowDialogs->saveName));
    EXPECT_EQ(saved->tracks()->size(), 2u);
    EXPECT_EQ(saved->options()->get("DarkBackground"), "true");
}

// The export asks for a folder, asks once before replacing files, and shows failures.
TEST_F(ZelkArtWindowTest, ExportsIntoTheChosenFolder)
{
    // Added straight to the installed song, without a dialog, so there is no event to deliver. No
    // option names these pictures, which is why the SONG part of options.txt stays empty below.
    doc->song()->images()->add(songfixtures::makeImage("Band", songfixtures::png(8, 8, Qt::red)));
    doc->song()->images()->add(songfixtures::makeImage("Background", songfixtures::png(8, 8, Qt::blue)));
    const QString out = dir.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));

    window->editor()->exportArt();
    EXPECT_EQ(windowDialogs->captions, QStringList{"Select a directory for the exported files"});
    EXPECT_TRUE(QDir(out).isEmpty()) << "cancelled";

    windowDialogs->folder = out;
    // Marker content that shows whether the export touched a file that was there before.
    songfixtures::writeFile(out + "/Band.png", "old");
    window->editor()->exportArt();
    EXPECT_EQ(windowDialogs->confirmations.size(), 1);
    EXPECT_EQ(songfixtures::readFile(out + "/Band.png"), "old") << "not replaced without a yes";
    // A refusal stops the whole export, including files that would have replaced nothing.
    EXPECT_FALSE(QFile::exists(out + "/options.txt"));

    windowDialogs->replace = true;
    window->editor()->exportArt();
    EXPECT_EQ(windowDialogs->confirmations.size(), 2);
    EXPECT_EQ(songfixtures::readFile(out + "/Band.png"), imageBytes("Band"));
    EXPECT_EQ(songfixtures::readFile(out + "/Background.png"), imageBytes("Background"));
    // The layout is compared byte for byte, tabs and blank lines included. The file lengths are
    // read from the song because they depend on the audio made for the test.
    EXPECT_EQ(songfixtures::readFile(out + "/options.txt"),
              QByteArray("SONG\n\n\n\tTRACK: drums\n"
                         "\t<option name = \"file_length\"\tvalue=\"" +
                         trackOption("drums", "file_length").toUtf8() +
                         "\" />\n\n\tTRACK: bass\n"
                         "\t<option name = \"file_length\"\tvalue=\"" +
                         trackOption("bass", "file_length").toUtf8() + "\" />\n"));
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();

    // A folder where no file can be made, even by the superuser.
    windowDialogs->folder = "/proc/self";
    window->editor()->exportArt();
    ASSERT_EQ(windowDialogs->warnings.size(), 1);
    EXPECT_TRUE(windowDialogs->warnings[0].startsWith("Save error: Unable to write to file: /proc/"))
        << windowDialogs->warnings[0].toStdString();
    // One entry per export. The cancelled and the refused one leave the start folder unset, so the
    // third still starts without one; its success is what the fourth starts from.
    EXPECT_EQ(windowDialogs->startFolders, QStringList({"", "", "", out})) << "the folder of the last export";
}

// Edits of the song's look are asked about before the song is left, as a modified mix is;
// a save or a newly loaded song leaves nothing to ask about.
TEST_F(ZelkArtWindowTest, EditsAreAskedAboutBeforeTheSongIsLeft)
{
    EXPECT_TRUE(window->close()) << "nothing edited: no question";
    EXPECT_EQ(windowDialogs->questions, 0);
    // A successful close hides the window, so it is shown again for the visibility check below.
    window->show();

    artDialogs->grid = ArtDialogs::GridImage{QString(), true};
    const Song *before = doc->song();
    emit grid()->clicked();
    ASSERT_TRUE(deliver(before));
    // The window tracks edits of the look apart from the mix's own modified state, and either must
    // lead to the question.
    EXPECT_TRUE(window->isSongModified());
    EXPECT_FALSE(doc->song()->activeMix()->isModified()) << "the mix itself is unchanged";

    EXPECT_FALSE(window->close()) << "Cancel";
    EXPECT_TRUE(window->isVisible());
    const Song *edited = doc->song();
    // The file does not exist, so a load that went ahead in spite of Cancel would leave a warning,
    // which is checked for below.
    window->load(dir.path() + "/missing.zlk", true);
    EXPECT_EQ(doc->song(), edited) << "Cancel before loading";
    EXPECT_EQ(windowDialogs->questions, 2);
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();

    windowDialogs->saveName = dir.path() + "/edited.zlk";
    ASSERT_TRUE(QMetaObject::invokeMethod(window.get(), "slotSave"));
    EXPECT_FALSE(window->isSongModified());
    EXPECT_TRUE(window->close()) << "saved: no question";
    EXPECT_EQ(windowDialogs->questions, 2);

    // Discard, then a song that loads: its look is as saved.
    window->show();
    before = doc->song();
    // The dialog still answers with the dark background that the song already has; accepting it
    // installs a song and counts as an edit all the same.
    emit grid()->clicked();
    ASSERT_TRUE(deliver(before));
    windowDialogs->answer = WindowDialogs::Discard;
    window->load(dir.path() + "/edited.zlk", true);
    // The third question, after one for the close and one for the load that were cancelled; the
    // close after saving asked nothing.
    EXPECT_EQ(windowDialogs->questions, 3);
    EXPECT_EQ(doc->songFileName(), dir.path() + "/edited.zlk");
    EXPECT_FALSE(window->isSongModified());
}
