/*
 * Checks how resolvePageLink() turns a text value and a song folder into a web address, a local
 * document or a refusal with a reason. The fixture builds a real folder tree with symbolic links,
 * since the answer depends on what is on disk and where links lead, not only on the text. A table
 * then runs one value after another against that tree and compares the kind first, then the URL or
 * the reason.
 */
#include "gui/desktop/pagelink.h"

#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A song folder with pages, a subfolder, things that are not documents and links that lead
// out of it; a secret beside it that no option may reach.
class PageLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no check works on a
        // half-built tree.
        ASSERT_TRUE(root.isValid());
        song = root.path() + "/song";
        // pages.html is a folder in spite of its name, which shows that the ending alone does not
        // make something a page.
        for (const char *dir : {"song/docs", "song/pages.html", "other"})
            ASSERT_TRUE(QDir(root.path()).mkpath(dir));
        // "..hidden.html" starts with two dots but stays in the folder; a plain search for ".." at
        // the start of the path would wrongly refuse it.
        for (const char *file : {"song/help.html", "song/docs/read me.TXT", "song/cover.jpg", "song/run.sh",
                                 "song/notes", "other/secret.html", "song/..hidden.html"})
            songfixtures::writeFile(root.path() + "/" + file, "x");
        // Three links, each judged by its target: escape.html leads out of the folder, script.html
        // looks like a page but is run.sh, and alias.htm leads to another page inside.
        ASSERT_TRUE(QFile::link(root.path() + "/other/secret.html", song + "/escape.html"));
        ASSERT_TRUE(QFile::link(song + "/run.sh", song + "/script.html"));
        ASSERT_TRUE(QFile::link(song + "/help.html", song + "/docs/alias.htm"));
    }

    // Deletes the whole tree when the fixture goes, so each test starts from its own fresh copy.
    QTemporaryDir root;
    QString song;
};

TEST_F(PageLinkTest, OpensOnlyWebAddressesAndDocumentsInsideTheSongFolder)
{
    // The rows also fix how a value is read: surrounding blanks are dropped, the scheme is matched
    // without regard to case, backslashes count as separators and doubled slashes collapse. Text
    // with a web address in the middle is taken as a file name, so it is refused as not being a
    // page.
    const struct
    {
        const char *value;
        PageLink::Kind kind;
        // Web: the URL; File: the path below the song folder; Refused: part of the reason.
        const char *expected;
    } cases[] = {
        {"http://example.com/song", PageLink::Web, "http://example.com/song"},
        {"  HTTPS://example.com/a?b=c#d ", PageLink::Web, "https://example.com/a?b=c#d"},
        {"help.html", PageLink::File, "help.html"},
        {"docs\\read me.TXT", PageLink::File, "docs/read me.TXT"},
        {"./docs//read me.TXT", PageLink::File, "docs/read me.TXT"},
        {"cover.jpg", PageLink::File, "cover.jpg"},
        {"..hidden.html", PageLink::File, "..hidden.html"},
        // A link inside the folder to a page inside it opens the page itself.
        {"docs/alias.htm", PageLink::File, "help.html"},
        {"", PageLink::Refused, "is empty"},
        {"   ", PageLink::Refused, "is empty"},
        {"file:///etc/passwd", PageLink::Refused, "not an http or https address"},
        {"javascript:alert(1)", PageLink::Refused, "not an http or https address"},
        {"ftp://example.com/x.html", PageLink::Refused, "not an http or https address"},
        {"http:help.html", PageLink::Refused, "not an http or https address"},
        {"see http://example.com", PageLink::Refused, "not a page"},
        {"../other/secret.html", PageLink::Refused, "out of the song's folder"},
        {"../../etc/passwd", PageLink::Refused, "out of the song's folder"},
        {"docs/../../other/secret.html", PageLink::Refused, "out of the song's folder"},
        {"..\\other\\secret.html", PageLink::Refused, "out of the song's folder"},
        {"/etc/hostname.txt", PageLink::Refused, "absolute path"},
        {"\\\\server\\share\\x.html", PageLink::Refused, "absolute path"},
        {"C:\\help.html", PageLink::Refused, "absolute path"},
        {"~/help.html", PageLink::Refused, "absolute path"},
        {"escape.html", PageLink::Refused, "out of the song's folder"},
        {"script.html", PageLink::Refused, "not a page"},
        {"run.sh", PageLink::Refused, "not a page"},
        {"notes", PageLink::Refused, "not a page"},
        {"pages.html", PageLink::Refused, "not a page"},
        {"missing.html", PageLink::Refused, "is not there"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const PageLink link = resolvePageLink(QString::fromUtf8(c.value), song);
        EXPECT_EQ(link.kind, c.kind) << link.reason.toStdString();
        // Follows the expected kind, so the row's third field is read with the meaning it was
        // written for.
        switch (c.kind) {
        case PageLink::Web:
            EXPECT_EQ(link.url.toString().toStdString(), c.expected);
            break;
        case PageLink::File:
            // The result is a canonical path, and the temporary folder may itself be reached
            // through a link, so the expected path is made canonical as well.
            EXPECT_EQ(link.url, QUrl::fromLocalFile(QDir(song).canonicalPath() + "/" + c.expected));
            break;
        case PageLink::Refused:
            // A refusal carries no URL, so a caller that overlooks the kind has nothing to open.
            EXPECT_TRUE(link.url.isEmpty());
            EXPECT_NE(link.reason.toStdString().find(c.expected), std::string::npos)
                << link.reason.toStdString();
            break;
        }
    }
}

TEST_F(PageLinkTest, NullValueAndMissingFolderAreRefused)
{
    EXPECT_EQ(resolvePageLink(QString(), song).kind, PageLink::Refused);
    // The same name resolves in the real song folder, so here only the missing folder can cause
    // the refusal.
    const PageLink link = resolvePageLink("help.html", root.path() + "/no such folder");
    EXPECT_EQ(link.kind, PageLink::Refused);
    EXPECT_NE(link.reason.indexOf("not there"), -1);
}

} // namespace
