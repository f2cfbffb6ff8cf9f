/*
 * Checks the help window by giving it a song or a key list and then reading its document back as
 * plain text, as image resources or as drawn pixels. The window's own page comes first, the key
 * list goes inside it, and the song's notice follows. Because the notice is HTML that comes with
 * the song, one test fills it with references to a local picture and a FIFO and checks that
 * neither is used.
 */
#include "gui/dialogs/helpbrowser.h"
#include "gui/guitest.h"
#include "model/song.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class HelpBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override { guitest::application(); }

    // A null notice leaves the option unset, while an empty but non-null one would still be set.
    static std::unique_ptr<Song> song(const QString &notice)
    {
        auto s = std::make_unique<Song>("song", "", "id", "", "", 0.0f);
        if (!notice.isNull())
            s->options()->set("CopyrightNotice", notice);
        return s;
    }

    // Whether the whole page, drawn as the view draws it, has a pixel close to colour.
    static bool pageShows(HelpBrowser &help, const QColor &colour)
    {
        QTextDocument *document = help.view()->document();
        // The image takes the document's size, not the viewport's, so parts scrolled out of view
        // are searched too. A new QImage holds undefined pixels, hence the white fill before
        // drawing.
        QImage image(document->size().toSize(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        document->drawContents(&painter);
        painter.end();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The three channel differences are summed: (245, 3, 3) is 5 + 3 + 3 = 11 from
                // (250, 0, 0) and matches, while white is 5 + 255 + 255 = 515 away.
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) <
                    12)
                    return true;
            }
        }
        return false;
    }
};

TEST_F(HelpBrowserTest, WindowAndPage)
{
    HelpBrowser help;
    EXPECT_EQ(help.windowTitle(), "Zelk help");
    EXPECT_FALSE(help.isModal());
    EXPECT_TRUE(help.view()->isReadOnly());
    EXPECT_GE(help.view()->minimumWidth(), 500);
    EXPECT_GE(help.view()->minimumHeight(), 500);
    const QString text = help.view()->toPlainText();
    for (const char *heading :
         {"Zelk help", "What is Zelk?", "How does Zelk work?", "Song Restrictions", "Navigating a song",
          "Practising with a song", "A song from your own stems", "1. Save", "2. Export"})
        EXPECT_TRUE(text.contains(heading)) << heading;
    EXPECT_FALSE(text.contains("CD")) << "no advice that does not apply here";

    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    QPushButton *done = help.findChild<QPushButton *>();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->text(), "Done");
    QTest::mouseClick(done, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !help.isVisible(); }));
}

TEST_F(HelpBrowserTest, PagePicturesComeFromTheProgram)
{
    HelpBrowser help;
    for (const char *picture :
         {":/gui_images/help_browser/basic_vol.xpm", ":/gui_images/help_browser/amp_and_fade.xpm",
          ":/gui_images/transport/rewind_active.xpm", ":/gui_images/help_browser/chorus.xpm",
          ":/gui_images/help_browser/bar.xpm", ":/gui_images/buttons/export_active.xpm"}) {
        EXPECT_TRUE(HelpBrowser::helpPage().contains(picture)) << picture;
        QImage image;
        // The document must supply the picture as encoded bytes. Decoding them proves there is an
        // image behind the name found in the page.
        image.loadFromData(
            help.view()->document()->resource(QTextDocument::ImageResource, QUrl(picture)).toByteArray());
        EXPECT_FALSE(image.isNull()) << picture;
        EXPECT_GT(image.width(), 1) << picture;
    }
}

TEST_F(HelpBrowserTest, NoticeFollowsThePage)
{
    HelpBrowser help;
    // The temporary song is destroyed at the end of this statement, so the text read below must
    // not need it any more.
    help.setSong(song("<p>Recorded by <b>The Band</b></p>").get());
    const QString text = help.view()->toPlainText();
    EXPECT_TRUE(text.contains("Recorded by The Band"));
    EXPECT_LT(text.indexOf("Zelk help"), text.indexOf("Recorded by"));

    help.setSong(song(QString()).get());
    EXPECT_FALSE(help.view()->toPlainText().contains("Recorded by"));
}

// A song's notice may name anything; the view shows only the program's pictures and data:
// URLs. The FIFO would hang the window if it were read.
TEST_F(HelpBrowserTest, NoticeCannotReadLocalFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString red = dir.filePath("red.png");
    songfixtures::writeFile(red, songfixtures::png(40, 40, QColor(250, 0, 0)));
    const QString fifo = dir.filePath("fifo.png");
    const QByteArray fifoName = fifo.toLocal8Bit();
    ASSERT_EQ(mkfifo(fifoName.constData(), 0600), 0);
    // Should the view open the FIFO, this writer ends each read at once instead of hanging
    // the test, and counts them.
    std::atomic<int> fifoReads{0};
    std::atomic<bool> stop{false};
    // Opening a FIFO for writing blocks until a reader opens it, so the thread sleeps here unless
    // something reads the FIFO.
    std::thread writer([&] {
        while (!stop) {
            const int fd = open(fifoName.constData(), O_WRONLY);
            if (fd >= 0)
                close(fd);
            // Checked again after open returns, because the test's own read at the end also wakes
            // the writer and must not count.
            if (!stop)
                ++fifoReads;
        }
    });
    const QByteArray green = songfixtures::png(40, 40, QColor(0, 250, 0)).toBase64();

    HelpBrowser help;
    help.resize(700, 900);
    // The red file is named both by plain path and by file URL, and the FIFO both as a picture and
    // as a stylesheet.
    help.setSong(song("<p><img src=\"data:image/png;base64," + QString::fromLatin1(green) + "\"><img src=\"" +
                      red + "\"><img src=\"file://" + red + "\"><img src=\"" + fifo +
                      "\"></p><link rel=\"stylesheet\" href=\"" + fifo + "\">")
                     .get());
    help.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&help));
    // Finding green shows that the notice was drawn at all, which gives the absence of red its
    // meaning.
    EXPECT_TRUE(pageShows(help, QColor(0, 250, 0))) << "data: URLs are shown";
    EXPECT_FALSE(pageShows(help, QColor(250, 0, 0))) << "local files are not";
    // The order matters. Setting stop first keeps the wake-up out of the count, the non-blocking
    // open returns at once and frees a waiting writer, and the read end stays open until the join
    // so that a writer only now reaching open gets through as well.
    stop = true;
    const int release = open(fifoName.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(release);
    EXPECT_EQ(fifoReads, 0) << "the view opened a FIFO named by the song";
    EXPECT_TRUE(help.view()
                    ->document()
                    ->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(red))
                    .toByteArray()
                    .size() < 100);
}

} // namespace

// The key list goes into the page's "Keys" section, before the song's notice.
TEST_F(HelpBrowserTest, KeyListStandsInTheKeysSection)
{
    HelpBrowser help;
    help.setKeyList("<p>Ctrl+K: knit</p>");
    const std::unique_ptr<Song> s = song("<p>(c) the band</p>");
    help.setSong(s.get());
    const QString text = help.view()->toPlainText();
    // A text that is not found has index -1, so the comparisons below also fail when the key list
    // or the notice is missing.
    const qsizetype keys = text.indexOf("Keys");
    ASSERT_GE(keys, 0);
    EXPECT_GT(text.indexOf("Ctrl+K: knit"), keys);
    EXPECT_GT(text.indexOf("(c) the band"), text.indexOf("Ctrl+K: knit"));
}
