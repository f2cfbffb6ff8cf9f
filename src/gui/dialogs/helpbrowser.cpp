/*
 * Shows the help page in a dialog whose document decides by itself which pictures and other
 * resources a page may load. The text is put together from the built-in page, the key list and the
 * song's notice. Setting the key list or the song stores that one part and renders the whole page
 * again, so the two can come in either order and be repeated. The Done button hides the dialog and
 * leaves its content in place for the next showing.
 */
#include "gui/dialogs/helpbrowser.h"

#include "base/zelkassert.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

namespace {

// A document that serves only compiled-in resources and data: URLs. Anything else (a path,
// file:, http:) gets an empty answer; for images a blank pixel, since the text layout would
// otherwise read the named file from disk by itself.
class HelpDocument : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    // The base class is never asked, since its own lookup goes beyond the names resourceBytes
    // accepts. A resource that is missing or a data: URL that cannot be split gets the same
    // substitute as a refused name.
    QVariant loadResource(int type, const QUrl &name) override
    {
        QByteArray bytes;
        if (resourceBytes(name, &bytes))
            return bytes;
        return type == QTextDocument::ImageResource ? blankImage() : QByteArray("");
    }

private:
    // Returns true with the content in bytes, or false with bytes untouched. Both spellings of a
    // resource end up as a path starting with ":", which QFile looks up among the compiled-in
    // resources: "qrc:/a/b.png" becomes ":/a/b.png", and the page's own pictures are already
    // written that way. A plain "/a/b.png" has no such prefix and falls through to false.
    static bool resourceBytes(const QUrl &name, QByteArray *bytes)
    {
        QString path;
        if (name.scheme() == "qrc")
            path = ":" + name.path();
        else if (name.scheme().isEmpty() && name.path().startsWith(":/"))
            path = name.path();
        if (!path.isEmpty()) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            *bytes = file.readAll();
            return true;
        }
        if (name.scheme() == "data")
            return decodeDataUrl(name, bytes);
        return false;
    }

    // data:[<media type>][;base64],<data>
    static bool decodeDataUrl(const QUrl &url, QByteArray *bytes)
    {
        // Taken fully encoded, so that escaped bytes reach fromPercentEncoding as they were
        // written and binary data is not read as text on the way. For
        // "data:text/plain;base64,SGk=" the path is "text/plain;base64,SGk=", the comma is at 17,
        // and "SGk=" decodes to the two bytes "Hi".
        const QByteArray text = url.path(QUrl::FullyEncoded).toLatin1();
        // The first comma ends the header; later ones belong to the data.
        const int comma = text.indexOf(',');
        if (comma < 0)
            return false;
        // Percent escapes are undone before base64, because "+", "/" and "=" may arrive escaped.
        // fromBase64 skips characters it does not know, so damaged data yields other bytes, not a
        // failure.
        const QByteArray data = QByteArray::fromPercentEncoding(text.mid(comma + 1));
        *bytes = text.left(comma).endsWith(";base64") ? QByteArray::fromBase64(data) : data;
        return true;
    }

    static QByteArray blankImage()
    {
        // Encoded once, on the first refused picture, and shared afterwards. It is a PNG because
        // the document expects an image resource given as bytes to be in a file format it can
        // decode.
        static const QByteArray png = [] {
            QImage pixel(1, 1, QImage::Format_ARGB32);
            pixel.fill(Qt::transparent);
            QByteArray out;
            QBuffer buffer(&out);
            buffer.open(QIODevice::WriteOnly);
            pixel.save(&buffer, "PNG");
            return out;
        }();
        return png;
    }
};

} // namespace

// Until the song and the key list are set, the view shows the bare page. Its key marker is an HTML
// comment, so nothing appears in that place.
HelpBrowser::HelpBrowser(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), _view(new QTextEdit)
{
    setWindowTitle(tr("Zelk help"));
    setModal(false);
    // Must be installed before the first setHtml: the text goes into the document current at that
    // moment, and only this one filters what it loads. The view is its parent and deletes it.
    _view->setDocument(new HelpDocument(_view));
    _view->setReadOnly(true);
    _view->setMinimumSize(500, 500);
    _view->setHtml(helpPage());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(_view);
    auto *buttons = new QHBoxLayout;
    // The stretch takes up the free width in front of the button and so pushes it to the end of
    // the row.
    buttons->addStretch(200);
    auto *done = new QPushButton(tr("Done"));
    buttons->addWidget(done);
    layout->addLayout(buttons);
    connect(done, &QPushButton::clicked, this, &QWidget::hide);
}

// s must not be null. It is used only during the call: the notice is kept as a string, so a later
// setKeyList can render the page without the song. Each call replaces the previous song's notice.
void HelpBrowser::setSong(const Song *s)
{
    ZELK_ASSERT(s);
    const QString notice = s->options()->get("CopyrightNotice");
    _notice = notice;
    _view->setHtml(page());
}

// html goes into the page as markup, unescaped, so text in it that contains "<" or "&" must be
// escaped by the caller.
void HelpBrowser::setKeyList(const QString &html)
{
    _keyList = html;
    _view->setHtml(page());
}

QString HelpBrowser::page() const
{
    // The keys go in before the notice is added, so a marker written in a notice is not replaced
    // by the key list.
    const QString withKeys = QString(helpPage()).replace("<!--keys-->", _keyList);
    // The notice follows the closing html tag of the page; the text view's lenient HTML reader
    // still shows it at the end.
    return _notice.isNull() ? withKeys : withKeys + _notice;
}

// Every translation has to keep the "<!--keys-->" line exactly, since page() finds the place for
// the key list by that text and without it the list is silently left out. Picture sources have to
// keep their leading ":/", or loadResource answers with the blank pixel.
QString HelpBrowser::helpPage()
{
    // One text for the translators, the page as it stands, so that its pictures and headings stay
    // where they are.
    return tr(R"(<html><body>
<h1 align="center">Zelk help</h1>

<h2>What is Zelk?</h2>
<p>Zelk lets you make your own versions of songs, with no special skills needed. Switch the
parts of a song on and off, change their volume and rearrange its sections until it sounds the
way you like.</p>
<p>Your mix is saved as a tiny file of about 4 kB, so you can swap it with friends or send it in
to the band. Where the song allows it, you can also export your mix as an audio file.
Further parts for some songs will be on sale online later, and you can turn a mix into a ring
tone for your phone with the phone button.</p>

<h2>How does Zelk work?</h2>
<p>The song is laid out as a grid: the sections of the song (intro, verse, chorus...) run
across, and its parts (vocals, drums, guitars...) run down. Each block is one part in one
section.</p>
<p>Click a block to switch that part off for that section; click it again to switch it back on.
Blocks that are off are greyed out, blocks that are on are shown in full colour. A gap means the
part does not play in that section at all. The locator line moves across the grid to show the
place being played.</p>

<h2>What's new in version 2</h2>
<h3>1. Volume automation</h3>
<p>Click the plus icon beside a part to open its volume line under the track. Click the line to
add a dot, then drag the dot up or down to change the volume from that point on.</p>
<p align="center"><img src=":/gui_images/help_browser/basic_vol.xpm" width="454" height="209"></p>
<p>Several dots make fades and changes of level. To delete a dot, select it and press Delete or
Backspace, or right-click it.</p>
<p align="center"><img src=":/gui_images/help_browser/amp_and_fade.xpm" width="420" height="197"></p>
<h3>2. Ring tones</h3>
<p>Turn your mix into a ring tone and send it to your phone with the phone button.</p>
<h3>3. A separate save button</h3>
<p>Saving a mix now has a button of its own, so it is never mixed up with exporting.</p>
<h4>Song Restrictions</h4>
<p>The band may limit how many parts can be switched on or off together, and how far the volume
of a part can be moved.</p>

<h2>Navigating a song</h2>
<p>Hold down <img src=":/gui_images/transport/rewind_active.xpm" width="34" height="34"> to wind
back and <img src=":/gui_images/transport/fast_forward_active.xpm" width="34" height="34"> to
wind forward through the song.</p>
<p>Click the name of a section, such as
<img src=":/gui_images/help_browser/chorus.xpm" width="68" height="24">, to jump to it, or drag
the knob of the locator bar <img src=":/gui_images/help_browser/bar.xpm" width="67" height="23">
to any place in the song.</p>

<h2>Practising with a song</h2>
<p>None of this changes the song or your mix: it is only how you listen, and it is not saved.</p>
<p><b>Loop:</b> select one section or a run of sections and press L (or the loop command) to
play them over and over, with no gap where the loop starts again. Press L again to end the
loop. The looped sections are marked on the section bar and in the grid. Moving to a place
outside the loop (with the locator bar, a click on another section or winding) ends it.</p>
<p><b>Mute and solo:</b> click M beside a track's name to silence it, S to hear only the
soloed tracks; the keys M and S do the same for the track of the grid's frame. Tracks you do
not hear are faded in the grid. Export can leave them out too, for a backing track to play
along with.</p>
<p><b>Compare two mixes:</b> choose another mix to compare with (Shift+B), then press B to flip between your mix and the other one while the song plays; playback
carries on from the same place, the two crossfaded over a few milliseconds, and a loop goes on
looping. The window shows which of the two you hear.</p>

<h2>Slower, faster, another key</h2>
<p>The tempo and pitch panel beside the counter slows the song down to half its tempo or speeds
it up by half without changing its key ([ and ], or the panel's keys), and moves it up to an
octave up or down without changing its tempo (Shift+[ and Shift+]). The round key, or
Ctrl+0, plays the song as it is again. The counter and the position line keep showing the
song's own time. Neither changes your mix: nothing is saved, nothing is undone.</p>

<h2>A song from your own stems</h2>
<p>Have the stems of a song, one audio file for each instrument? Choose "New Song from Stems…"
on the Open button's menu (right-click the button) and pick their folder, or drop the folder,
several audio files or a stem file onto the window. Zelk finds the tempo, the bars and the
sections and shows the song's waveform under them. Drag a boundary onto another bar (hold Shift
for a beat), or use the keys: Left and Right move the cursor, Ctrl+Left and Ctrl+Right the
boundary before it, S splits the section at the cursor and M merges it with the next. Rename a
section in its field; rename, reorder, recolour or leave out tracks in the list. Save Song
builds the song file and opens it in the player.</p>

<h2>Keys</h2>
<!--keys-->
<p>Without a mouse: Tab moves between the grid, the buttons and the sliders. In the grid the
arrow keys move a frame from block to block, Enter switches the part under it on or off, and E
opens or closes the track's volume line. On a volume line Left and Right pick a dot, Shift with
an arrow key moves it, Insert adds a dot and Delete removes it. Enter presses a button that has
the focus; the arrow keys, Page Up, Page Down, Home and End move a slider that has it.</p>

<h2>If playback glitches</h2>
<p>Close other programs that use the processor or the sound card heavily. Keep the song file on
a local disk rather than on a network share or a slow removable drive. If the sound still
breaks up, choose another output device or a larger buffer in your system's sound settings.</p>

<h2>Finished your mix?</h2>
<h3>1. Save</h3>
<p>Click <img src=":/gui_images/buttons/save_active.xpm" width="34" height="25"> to save your
mix. This makes a small file, not audio: open it with Zelk to hear your mix again, or send it
to friends who have the song.</p>
<h3>2. Export</h3>
<p>Click <img src=":/gui_images/buttons/export_active.xpm" width="34" height="25"> to export
your mix as an audio file that any player can play.</p>
<p><i>The export button may be missing: some bands ask for their songs not to be exported.</i></p>
</body></html>
)");
}
