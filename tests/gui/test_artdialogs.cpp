/*
 * Drives the art dialogs through their setters, sliders and buttons, and compares the values they
 * report with the pixels their labels and previews paint. Most tests build a two-track song in
 * memory, set options and images on it, hand it over with setSong or setTrack, and then look at
 * the dialog. A test that changes the song hands it over again before it checks the effect. The
 * fixture supplies picture files, good and bad, for choices made from disk, and one template runs
 * the same sequence of choices over the dialogs that take a picture.
 */
#include "gui/arteditor/bandphotodialog.h"
#include "gui/arteditor/bandphotopreview.h"
#include "gui/arteditor/gridimagedialog.h"
#include "gui/arteditor/trackcolourpreview.h"
#include "gui/arteditor/trackcoloursdialog.h"
#include "gui/arteditor/tracklabeldialog.h"
#include "gui/arteditor/tracklistimagedialog.h"
#include "gui/guitest.h"
#include "model/song.h"
#include "support/modelfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A dialog whose warnings are recorded instead of shown in a box.
template <class Dialog> class Scripted : public Dialog
{
public:
    // In the order they were given, so last() belongs to the latest refused file and the size
    // counts the refusals.
    QStringList warnings;

protected:
    // A box that waits for a click would stall the test. The override keyword makes the build fail
    // if a dialog stops offering this virtual method.
    void showWarning(const QString &text) override { warnings << text; }
};

// The tests look the tracks up by these names. They declare the song before the dialogs, so that
// it is destroyed after them: a dialog is handed just a raw pointer.
std::unique_ptr<Song> smallSong()
{
    auto song = std::make_unique<Song>("song", "", "id", "", "", 0.0f);
    modelfixture::addTrack(*song, "drums", 0);
    modelfixture::addTrack(*song, "bass", 1);
    return song;
}

QSlider *slider(QWidget &dialog, const char *name)
{
    auto *s = dialog.findChild<QSlider *>(name);
    // Reports a missing slider by name and still returns null, because a fatal assertion cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(s) << name;
    return s;
}

// The colour of the label's picture at its middle; invalid when it shows none.
QColor pictureColour(const QLabel *label)
{
    const QPixmap pixmap = label->pixmap();
    if (pixmap.isNull())
        return QColor();
    const QImage image = pixmap.toImage();
    // The pictures sampled this way have one colour throughout, so the middle stands for the
    // whole, whatever size the label scaled it to. QColor built from a QRgb ignores its alpha and
    // is opaque.
    return QColor(image.pixel(image.width() / 2, image.height() / 2));
}

// Whether two colours differ by at most tolerance in each channel, alpha included.
::testing::AssertionResult near(const QColor &got, const QColor &want, int tolerance = 1)
{
    // With the default tolerance 199 passes for 200 and 198 does not. Comparing alpha too keeps a
    // fully transparent pixel from passing as opaque black.
    if (std::abs(got.red() - want.red()) <= tolerance && std::abs(got.green() - want.green()) <= tolerance &&
        std::abs(got.blue() - want.blue()) <= tolerance && std::abs(got.alpha() - want.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got.name(QColor::HexArgb).toStdString() << ", want "
                                         << want.name(QColor::HexArgb).toStdString();
}

class ArtDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Widgets and pixmaps need the application object, so it must exist before a test body
        // creates its first dialog.
        guitest::application();
        // A fatal failure in SetUp skips the test body, so no test runs without its files.
        ASSERT_TRUE(dir.isValid());
        // checkPictureChoice expects exactly these two colours, red for the first choice and green
        // for the second; change them together.
        red = writePicture("red.png", songfixtures::png(30, 20, QColor(200, 0, 0)));
        green = writePicture("green.png", songfixtures::png(30, 20, QColor(0, 180, 0)));
        // The suffix promises a picture and the content breaks the promise, so a check of the file
        // name alone would not refuse it.
        notPicture = dir.filePath("notes.png");
        songfixtures::writeFile(notPicture, "these are words, not a picture");
        // Never written, so opening it fails.
        missing = dir.filePath("missing.png");
    }

    QString writePicture(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        songfixtures::writeFile(path, bytes);
        return path;
    }

    QTemporaryDir dir;
    QString red, green, notPicture, missing;
};

TEST_F(ArtDialogsTest, ColourDialogOpensAtTheTracksValues)
{
    // S and V sliders stand at 130 minus the percentage: "0.75f" is 75 %, so the slider is at 55.
    // A factor of 7.5 is clamped to 130 %, slider 0, and -1.0 to 0 %, slider 130. The row with
    // 0.29 and 0.57 catches a conversion that cuts instead of rounding: in double arithmetic 0.29
    // * 100 is just below 29, and cutting it to 28 would put the slider at 102 instead of 101.
    struct Case
    {
        const char *what;
        const char *hue, *sat, *val; // null: no option
        int h, sSlider, vSlider;
    } cases[] = {
        {"no options: hue 255, both factors 100 %", nullptr, nullptr, nullptr, 255, 30, 30},
        {"the track's own values", "200", "0.75f", "0.50f", 200, 55, 80},
        {"factors written by the dialog read back unchanged", "10", "0.29f", "0.57f", 10, 101, 73},
        {"the ends of the ranges", "360", "0.00f", "1.30f", 360, 130, 0},
        {"values out of range are clamped", "999", "7.5f", "-1.0f", 360, 0, 130},
        {"a negative hue is clamped", "-20", "1.0f", "1.0f", 0, 30, 30},
        {"unreadable values fall back", "blue", "much", "", 255, 30, 30},
    };
    auto song = smallSong();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // New options for each case, so that a null entry really means an absent option and not
        // the value left by the case before.
        auto *options = new Options;
        if (c.hue)
            options->set("track_hue", c.hue);
        if (c.sat)
            options->set("track_sat_factor", c.sat);
        if (c.val)
            options->set("track_val_factor", c.val);
        song->tracks()->find("drums")->setOptions(options);
        TrackColoursDialog dialog;
        dialog.setTrack(song.get(), "drums");
        EXPECT_EQ(slider(dialog, "H")->value(), c.h);
        EXPECT_EQ(slider(dialog, "S")->value(), c.sSlider);
        EXPECT_EQ(slider(dialog, "V")->value(), c.vSlider);
        EXPECT_EQ(dialog.hue(), c.h);
        EXPECT_EQ(dialog.saturationPercent(), 130 - c.sSlider);
        EXPECT_EQ(dialog.valuePercent(), 130 - c.vSlider);
    }
}

// The sliders are moved here and the dialog's numbers must follow, whereas the test above goes
// from the options to the sliders.
TEST_F(ArtDialogsTest, ColourSlidersRunInvertedAndDrivePreviews)
{
    auto song = smallSong();
    song->options()->set("DarkBackground", "true");
    TrackColoursDialog dialog;
    dialog.setTrack(song.get(), "bass");
    const QList<TrackColourPreview *> previews = dialog.findChildren<TrackColourPreview *>();
    ASSERT_EQ(previews.size(), 2);

    // Both ends of the inverted range: the highest position means 0 % and position 0 means 130 %.
    slider(dialog, "S")->setValue(130);
    EXPECT_EQ(dialog.saturationPercent(), 0);
    slider(dialog, "S")->setValue(0);
    EXPECT_EQ(dialog.saturationPercent(), 130);
    slider(dialog, "V")->setValue(80);
    EXPECT_EQ(dialog.valuePercent(), 50);
    // Together with the last S and V positions this is the state the previews must show: hue 40, S
    // at 0 for a factor of 1.3, V at 80 for 0.5.
    slider(dialog, "H")->setValue(40);
    EXPECT_EQ(dialog.hue(), 40);

    // Every slider move reaches both previews, in the song's darkness.
    const BlockColours want = blockColours(40, 1.3f, 0.5f, true);
    for (const TrackColourPreview *preview : previews) {
        EXPECT_EQ(preview->colours().outline, want.outline);
        EXPECT_EQ(preview->colours().offFill, want.offFill);
    }
    // The modes are 1 for on and 0 for off, so two previews of the same kind would add up to 2 or
    // 0.
    EXPECT_EQ(previews[0]->mode() + previews[1]->mode(), 1) << "one block on, one off";
    // The labels must show percentages and not positions: S stands at 0 but reads 130, V stands at
    // 80 but reads 50.
    QStringList numbers;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        numbers << label->text();
    EXPECT_TRUE(numbers.contains("40") && numbers.contains("130") && numbers.contains("50"))
        << numbers.join(",").toStdString();
}

// The preview as painted over a transparent background, so that the off fill's alpha shows.
QImage painted(TrackColourPreview &preview)
{
    QImage image(preview.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The default render flags also paint the window background, which would fill the transparent
    // image and hide the alpha. DrawChildren alone leaves it out.
    preview.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Linear blend per channel, rounded to the nearest integer: t = 0 gives a, t = 1 gives b, and
// going from 100 to 200 with t = 0.25 gives 125. The result is opaque whatever the alphas of a and
// b.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                  int(std::lround(a.green() + (b.green() - a.green()) * t)),
                  int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
}

TEST_F(ArtDialogsTest, PreviewPaintsTheGridsBlockColours)
{
    // With these sizes the outline's columns are 0 and 58, while column 59 and row 21 must stay
    // transparent.
    const int w = 60, h = 22;
    struct Case
    {
        const char *what;
        int mode;
        bool dark;
    } cases[] = {
        {"on, light", 1, false}, {"on, dark", 1, true}, {"off, light", 0, false}, {"off, dark", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TrackColourPreview preview(c.mode);
        preview.resize(w, h);
        preview.setColours(120, 0.8f, 0.9f, c.dark);
        const BlockColours want = blockColours(120, 0.8f, 0.9f, c.dark);
        const QImage image = painted(preview);
        // The outline runs along x = 0 and x = w - 2; the last column and row stay clear.
        const QColor outline = c.mode == 1 ? want.outline : want.offOutline;
        EXPECT_TRUE(near(image.pixelColor(0, h / 2), outline));
        EXPECT_TRUE(near(image.pixelColor(w - 2, h / 2), outline));
        EXPECT_EQ(image.pixelColor(w - 1, h / 2).alpha(), 0);
        EXPECT_EQ(image.pixelColor(w / 2, h - 1).alpha(), 0);
        // Colours are compared at pixel centres, hence the added half: y = 11 gives t = 11.5 / 20
        // = 0.575. The samples run from row 1 to row 19, which leaves out rows 0 and 20 at the
        // gradient's ends.
        if (c.mode == 1) {
            // The gradient runs from the top colour at y = 0 to the bottom colour at y = h - 2.
            for (int y : {1, h / 2, h - 3})
                EXPECT_TRUE(
                    near(image.pixelColor(w / 2, y), mix(want.top, want.bottom, (y + 0.5) / (h - 2)), 2))
                    << y;
        } else {
            // Over the transparent base the pixel keeps the fill's own alpha, so this comparison
            // covers the 190 as well as the colour.
            EXPECT_TRUE(near(image.pixelColor(w / 2, h / 2), want.offFill, 2));
            EXPECT_EQ(want.offFill.alpha(), 190);
        }
    }

    // The H slider reaches 360, which must paint as 0 does.
    for (int mode : {0, 1}) {
        TrackColourPreview at0(mode), at360(mode);
        at0.resize(w, h);
        at360.resize(w, h);
        at0.setColours(0, 1.0f, 1.0f, false);
        at360.setColours(360, 1.0f, 1.0f, false);
        // QImage equality covers size and content, so both previews had to be resized alike. One
        // differing pixel fails it.
        EXPECT_EQ(painted(at0), painted(at360)) << mode;
        EXPECT_EQ(at0.colours().top, at360.colours().top);
    }
}

TEST_F(ArtDialogsTest, ColourDialogShowsTheGridBackground)
{
    auto song = smallSong();
    song->images()->add(
        songfixtures::makeImage("Background", songfixtures::png(420, 120, QColor(10, 20, 30))));
    TrackColoursDialog dialog;
    dialog.setTrack(song.get(), "drums");
    // The previews lie on the label that shows the background, so the label is reached as the
    // parent of the first one. The cast gives null, and the assertion stops the test, if the
    // parent is another kind of widget.
    const auto *background = dialog.findChildren<TrackColourPreview *>().at(0)->parentWidget();
    auto *label = qobject_cast<const QLabel *>(background);
    ASSERT_TRUE(label);
    // The song already holds an image called Background, but the picture must not appear until the
    // option names it.
    EXPECT_FALSE(pictureColour(label).isValid()) << "no BackgroundImage option";
    song->options()->set("BackgroundImage", "Background");
    dialog.setTrack(song.get(), "drums");
    EXPECT_EQ(pictureColour(label), QColor(10, 20, 30));
    EXPECT_GE(label->width(), 400);
}

TEST_F(ArtDialogsTest, GridDialogFromTheSong)
{
    auto song = smallSong();
    song->images()->add(songfixtures::makeImage("Background", songfixtures::png(50, 40, QColor(0, 0, 150))));
    // The comparison is exact: "true" ticks the box, while "True", an empty value and a missing
    // option leave it clear.
    struct Case
    {
        const char *dark; // null: no option
        bool checked;
    } cases[] = {{"true", true}, {"false", false}, {"True", false}, {"", false}, {nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dark ? c.dark : "(none)");
        auto *options = new Options;
        if (c.dark)
            options->set("DarkBackground", c.dark);
        song->setOptions(options);
        GridImageDialog dialog;
        dialog.setSong(song.get());
        EXPECT_EQ(dialog.isDark(), c.checked);
        EXPECT_EQ(dialog.darkBox()->text(), "Is the background dark?");
    }

    // The last case left the song with empty options, so this dialog starts without a picture and
    // its label shows the caption instead.
    GridImageDialog dialog;
    dialog.setSong(song.get());
    const QLabel *label = dialog.findChild<QLabel *>();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Grid Background");
    song->options()->set("BackgroundImage", "Background");
    dialog.setSong(song.get());
    EXPECT_EQ(pictureColour(label), QColor(0, 0, 150));
    EXPECT_TRUE(dialog.imagePath().isEmpty()) << "the song's picture is not a chosen file";
}

TEST_F(ArtDialogsTest, LabelDialogShowsTheTracksOwnPicture)
{
    auto song = smallSong();
    song->images()->add(songfixtures::makeImage("TrackList", songfixtures::png(40, 80, QColor(90, 90, 90))));
    song->images()->add(
        songfixtures::makeImage("drums_label", songfixtures::png(60, 30, QColor(250, 120, 0))));
    // The track list's own background is set as well, so that a dialog falling back to it would
    // show grey where the test wants nothing.
    song->options()->set("TrackListBackgroundImage", "TrackList");
    song->tracks()->find("drums")->options()->set("image", "drums_label");

    TrackLabelDialog dialog;
    const QLabel *label = dialog.findChild<QLabel *>();
    ASSERT_TRUE(label);
    dialog.setTrack(song.get(), "drums");
    EXPECT_EQ(pictureColour(label), QColor(250, 120, 0));
    // The dialog showed the drums' picture a moment ago, so switching tracks must also remove it.
    // A QLabel holds either a text or a pixmap, and the caption coming back confirms the change.
    dialog.setTrack(song.get(), "bass");
    EXPECT_FALSE(pictureColour(label).isValid()) << "not the track list's background";
    EXPECT_EQ(label->text(), "Track Label");
    song->tracks()->find("bass")->options()->set("image", "gone");
    dialog.setTrack(song.get(), "bass");
    EXPECT_EQ(label->text(), "Track Label") << "an image the song lacks";
}

// One dialog takes the song twice, first without the option and then with it, so the second
// setSong must replace the caption with the picture.
TEST_F(ArtDialogsTest, TracklistDialogFromTheSong)
{
    auto song = smallSong();
    TracklistImageDialog dialog;
    const QLabel *label = dialog.findChild<QLabel *>();
    dialog.setSong(song.get());
    EXPECT_EQ(label->text(), "Track List Background");
    EXPECT_GE(label->minimumHeight(), 400);
    song->images()->add(songfixtures::makeImage("TrackList", songfixtures::png(40, 80, QColor(90, 0, 90))));
    song->options()->set("TrackListBackgroundImage", "TrackList");
    dialog.setSong(song.get());
    EXPECT_EQ(pictureColour(label), QColor(90, 0, 90));
}

// One picture choice of a dialog: a picture is taken and shown; a file that cannot be read or
// is not a picture warns, naming the file, and leaves the previous choice as it was.
template <class D>
void checkPictureChoice(Scripted<D> &dialog, bool (D::*choose)(const QString &), QString (D::*chosen)() const,
                        const std::function<QColor()> &shown, const QStringList &pictures,
                        const QStringList &bad)
{
    // The dialog must come in without a chosen file and with an empty list of warnings, since the
    // count at the end starts from zero.
    EXPECT_TRUE((dialog.*chosen)().isEmpty());
    EXPECT_TRUE((dialog.*choose)(pictures[0]));
    EXPECT_EQ((dialog.*chosen)(), pictures[0]);
    EXPECT_EQ(shown(), QColor(200, 0, 0));
    for (const QString &path : bad) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE((dialog.*choose)(path));
        ASSERT_FALSE(dialog.warnings.isEmpty());
        // The message must begin with the path as it was passed in, so that the user can tell
        // which file failed; the text after the dash is left open but may not be empty.
        const QString start = "Unable to load image: " + path + " - ";
        EXPECT_TRUE(dialog.warnings.last().startsWith(start)) << dialog.warnings.last().toStdString();
        EXPECT_GT(dialog.warnings.last().size(), start.size()) << "with a reason";
        EXPECT_EQ((dialog.*chosen)(), pictures[0]);
        EXPECT_EQ(shown(), QColor(200, 0, 0));
    }
    // One warning for each bad file, and none from the good choice before them.
    EXPECT_EQ(dialog.warnings.size(), bad.size());
    // Refused files must not block the dialog: a good picture afterwards still replaces the first
    // one.
    EXPECT_TRUE((dialog.*choose)(pictures[1]));
    EXPECT_EQ((dialog.*chosen)(), pictures[1]);
    EXPECT_EQ(shown(), QColor(0, 180, 0));
}

TEST_F(ArtDialogsTest, UnreadablePictureWarnsAndChangesNothing)
{
    auto song = smallSong();
    // Three ways to fail: a file whose content is no picture, a path that does not exist, and a
    // directory.
    const QStringList pictures{red, green}, bad{notPicture, missing, dir.path()};
    {
        SCOPED_TRACE("track label");
        Scripted<TrackLabelDialog> dialog;
        dialog.setTrack(song.get(), "drums");
        // D is spelled out so that it is not deduced from the member pointers: a pointer to a
        // method inherited from a base class would deduce the base and clash with the dialog's own
        // type.
        checkPictureChoice<TrackLabelDialog>(
            dialog, &TrackLabelDialog::setImagePath, &TrackLabelDialog::imagePath,
            [&] { return pictureColour(dialog.findChild<QLabel *>()); }, pictures, bad);
    }
    {
        SCOPED_TRACE("track list");
        Scripted<TracklistImageDialog> dialog;
        dialog.setSong(song.get());
        checkPictureChoice<TracklistImageDialog>(
            dialog, &TracklistImageDialog::setImagePath, &TracklistImageDialog::imagePath,
            [&] { return pictureColour(dialog.findChild<QLabel *>()); }, pictures, bad);
    }
    {
        SCOPED_TRACE("grid");
        Scripted<GridImageDialog> dialog;
        dialog.setSong(song.get());
        checkPictureChoice<GridImageDialog>(
            dialog, &GridImageDialog::setImagePath, &GridImageDialog::imagePath,
            [&] { return pictureColour(dialog.findChild<QLabel *>()); }, pictures, bad);
    }
    {
        SCOPED_TRACE("banner");
        Scripted<BandPhotoDialog> dialog;
        dialog.setSong(song.get());
        // Reads the preview's picture and not a painted banner, so no text can lie over the
        // sampled corner.
        auto bandColour = [&] {
            const QImage &picture = dialog.preview()->picture();
            return picture.isNull() ? QColor() : QColor(picture.pixel(0, 0));
        };
        checkPictureChoice<BandPhotoDialog>(dialog, &BandPhotoDialog::setImagePath,
                                            &BandPhotoDialog::imagePath, bandColour, pictures, bad);
        // The first round left three warnings, which would make the count at the end of the second
        // round 6 instead of 3.
        dialog.warnings.clear();
        // The tiling picture has a label of its own, the only one that shows a picture.
        auto tilingColour = [&] {
            for (const QLabel *label : dialog.findChildren<QLabel *>()) {
                if (!label->pixmap().isNull())
                    return pictureColour(label);
            }
            return QColor();
        };
        checkPictureChoice<BandPhotoDialog>(dialog, &BandPhotoDialog::setTilingPath,
                                            &BandPhotoDialog::tilingPath, tilingColour, pictures, bad);
        // The first round ended with green, so this shows that the tiling choices, refused ones
        // included, left it alone.
        EXPECT_EQ(dialog.imagePath(), green) << "the main picture is not touched";
    }
}

TEST_F(ArtDialogsTest, BannerColoursNeedBothOptions)
{
    const QColor white(255, 255, 255), black(0, 0, 0);
    // The two colours stand or fall together: with a good text colour "255, 200, 0" and a shadow
    // of just "10, 20", both go back to white on black. The twenty-digit number does not fit even
    // in 64 bits, so it tests a failing conversion and not just the limit of 255.
    struct Case
    {
        const char *what;
        const char *text, *shadow; // null: no option
        QColor wantText, wantShadow;
    } cases[] = {
        {"both read", "255, 200, 0", "10, 20, 30", QColor(255, 200, 0), QColor(10, 20, 30)},
        {"without spaces", "1,2,3", "4,5,6", QColor(1, 2, 3), QColor(4, 5, 6)},
        {"only two numbers in one", "255, 200", "10, 20, 30", white, black},
        {"only two numbers in the other", "255, 200, 0", "10, 20", white, black},
        {"one missing", "255, 200, 0", nullptr, white, black},
        {"a number too large", "256, 0, 0", "10, 20, 30", white, black},
        {"a number far too large", "99999999999999999999, 0, 0", "10, 20, 30", white, black},
        {"negative", "-1, 0, 0", "10, 20, 30", white, black},
        {"words", "red", "black", white, black},
        {"none", nullptr, nullptr, white, black},
    };
    auto song = smallSong();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto *options = new Options;
        if (c.text)
            options->set("BandframeTextColor", c.text);
        if (c.shadow)
            options->set("BandframeShadowTextColor", c.shadow);
        song->setOptions(options);
        BandPhotoDialog dialog;
        dialog.setSong(song.get());
        EXPECT_EQ(dialog.textColour(), c.wantText);
        EXPECT_EQ(dialog.shadowColour(), c.wantShadow);
    }

    BandPhotoDialog dialog;
    dialog.setSong(song.get());
    dialog.setTextColour(QColor(1, 2, 3));
    // QColorDialog returns an invalid colour when it is cancelled, and a default QColor is invalid
    // in the same way.
    dialog.setShadowColour(QColor());
    EXPECT_EQ(dialog.textColour(), QColor(1, 2, 3));
    EXPECT_EQ(dialog.shadowColour(), black) << "a cancelled picker changes nothing";
}

// How many pixels of the image's area have exactly the colour.
int count(const QImage &image, const QRect &area, const QColor &colour)
{
    // QRect's bottom() and right() are the last row and column inside the area, hence <= in both
    // loops. The area must lie within the image. Blended pixels at the edges of letters do not
    // match exactly and are not counted.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += QColor(image.pixel(x, y)) == colour;
    }
    return n;
}

TEST_F(ArtDialogsTest, BannerPreviewScalesThePictureUnderTheTexts)
{
    auto song = smallSong();
    // A picture of 50 x 10 in a frame of 500 x 80 has to grow tenfold across and eightfold down,
    // so filling the frame means giving up its proportions.
    song->images()->add(songfixtures::makeImage("Band", songfixtures::png(50, 10, QColor(0, 0, 200))));
    song->options()->set("BandImage", "Band");
    song->options()->set("BandframeTextColor", "255, 255, 0");
    song->options()->set("BandframeShadowTextColor", "255, 0, 255");
    BandPhotoDialog dialog;
    dialog.setSong(song.get());
    BandPhotoPreview *preview = dialog.preview();
    preview->resize(500, 80);
    const QImage image = guitest::shot(preview);
    // Row 75 lies below the area searched for the texts, which ends at row 54.
    EXPECT_EQ(QColor(image.pixel(5, 75)), QColor(0, 0, 200)) << "scaled to the whole frame";
    EXPECT_EQ(QColor(image.pixel(250, 75)), QColor(0, 0, 200));
    const QRect texts(200, 5, 295, 50);
    EXPECT_GT(count(image, texts, QColor(255, 255, 0)), 10);
    EXPECT_GT(count(image, texts, QColor(255, 0, 255)), 10) << "the shadow shows beside the text";
    EXPECT_EQ(count(image, QRect(0, 5, 150, 50), QColor(255, 255, 0)), 0) << "the texts sit at the right";

    // Naming an image the song lacks must empty the preview, not leave the band picture from
    // before.
    song->options()->set("BandImage", "nothing");
    dialog.setSong(song.get());
    EXPECT_TRUE(preview->picture().isNull());
}

TEST_F(ArtDialogsTest, OkayAcceptsAndCancelRejects)
{
    auto song = smallSong();
    for (const char *button : {"Okay", "Cancel"}) {
        SCOPED_TRACE(button);
        GridImageDialog dialog;
        dialog.setSong(song.get());
        // show() returns at once, where exec() would wait in its own event loop for a click that
        // comes later in this same function.
        dialog.show();
        QPushButton *found = nullptr;
        for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
            if (b->text() == button)
                found = b;
        }
        ASSERT_TRUE(found);
        QTest::mouseClick(found, Qt::LeftButton);
        // The conversion to std::string compares the characters; two char pointers would compare
        // addresses. A new QDialog's result is already Rejected, so for Cancel it is the hidden
        // window below that shows the click arrived.
        EXPECT_EQ(dialog.result(), std::string(button) == "Okay" ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(ArtDialogsDeathTest, SongAndTrackAreRequired)
{
    // This suite does not use the fixture, so it has to create the application itself.
    guitest::application();
    auto song = smallSong();
    // The statement dies in a child process, so the song here stays usable for the next line. The
    // pattern is searched for in stderr, and its trailing space keeps a longer name beginning with
    // s from matching.
    EXPECT_DEATH(TrackColoursDialog().setTrack(nullptr, "drums"), "Assertion failed: s ");
    EXPECT_DEATH(TrackColoursDialog().setTrack(song.get(), "piano"), "Assertion failed: t ");
    EXPECT_DEATH(TrackLabelDialog().setTrack(song.get(), "piano"), "Assertion failed: t ");
    EXPECT_DEATH(GridImageDialog().setSong(nullptr), "Assertion failed: s ");
}

// Each dialog with a small song, for a person to look at (build/screenshots/); sampled for the
// pictures and colours of the song each one shows.
TEST_F(ArtDialogsTest, Screenshots)
{
    auto song = smallSong();
    // Hue and saturation are constant and the brightness runs in diagonal stripes from 60 to 99.
    // The count at the end can thus recognise the picture by hue, even after scaling.
    QImage background(440, 120, QImage::Format_RGB32);
    for (int y = 0; y < background.height(); ++y) {
        for (int x = 0; x < background.width(); ++x)
            background.setPixelColor(x, y, QColor::fromHsv(220, 120, 60 + (x + y) % 40));
    }
    QByteArray backgroundBytes;
    {
        // The inner block closes the buffer before its bytes are used.
        QBuffer buffer(&backgroundBytes);
        buffer.open(QIODevice::WriteOnly);
        background.save(&buffer, "PNG");
    }
    song->images()->add(songfixtures::makeImage("Background", backgroundBytes));
    song->images()->add(songfixtures::makeImage("Band", songfixtures::png(300, 60, QColor(40, 70, 110))));
    song->images()->add(songfixtures::makeImage("BandTiling", songfixtures::png(10, 60, QColor(30, 50, 80))));
    song->images()->add(
        songfixtures::makeImage("drums_label", songfixtures::png(120, 40, QColor(200, 120, 40))));
    song->options()->set("BackgroundImage", "Background");
    song->options()->set("DarkBackground", "true");
    song->options()->set("BandImage", "Band");
    song->options()->set("BandTilingImage", "BandTiling");
    song->options()->set("BandframeTextColor", "255, 230, 120");
    song->options()->set("BandframeShadowTextColor", "0, 0, 0");
    Track *drums = song->tracks()->find("drums");
    drums->options()->set("track_hue", "20");
    drums->options()->set("track_sat_factor", "0.90f");
    drums->options()->set("image", "drums_label");

    TrackColoursDialog colours;
    colours.setTrack(song.get(), "drums");
    TrackLabelDialog label;
    label.setTrack(song.get(), "drums");
    TracklistImageDialog tracklist;
    tracklist.setSong(song.get());
    GridImageDialog grid;
    grid.setSong(song.get());
    BandPhotoDialog banner;
    banner.setSong(song.get());
    const std::pair<QDialog *, const char *> shots[] = {{&colours, "artdialog_trackcolours.png"},
                                                        {&label, "artdialog_tracklabel.png"},
                                                        {&tracklist, "artdialog_tracklist.png"},
                                                        {&grid, "artdialog_grid.png"},
                                                        {&banner, "artdialog_banner.png"}};
    // The dialogs are never shown, so adjustSize() gives them their size before they are grabbed.
    // screenshotPath exists just where ZELK_SCREENSHOT_DIR is defined, so this test needs that
    // macro to build.
    for (const auto &[dialog, name] : shots) {
        dialog->adjustSize();
        const QImage image = guitest::shot(dialog);
        EXPECT_FALSE(image.isNull()) << name;
        EXPECT_TRUE(image.save(guitest::screenshotPath(name))) << name;
    }

    const QImage coloursShot = guitest::shot(&colours);
    for (const TrackColourPreview *preview : colours.findChildren<TrackColourPreview *>()) {
        // Samples the left edge at half height, where the outline runs, after mapping the point
        // from the preview to the dialog. An off block has an outline colour of its own.
        const QColor outline =
            preview->mode() == 1 ? preview->colours().outline : preview->colours().offOutline;
        EXPECT_TRUE(near(coloursShot.pixelColor(preview->mapTo(&colours, QPoint(0, preview->height() / 2))),
                         outline, 2))
            << "the outline of the preview in mode " << preview->mode();
    }
    const QImage labelShot = guitest::shot(&label);
    // At least half of the picture's 4800 pixels must appear in their exact colour.
    EXPECT_GT(count(labelShot, labelShot.rect(), QColor(200, 120, 40)), 120 * 40 / 2)
        << "the drums' label picture";
    const QImage bannerShot = guitest::shot(&banner);
    // A quarter of 18000 pixels is enough here, because the banner's texts are painted over its
    // picture.
    EXPECT_GT(count(bannerShot, bannerShot.rect(), QColor(40, 70, 110)), 300 * 60 / 4)
        << "the banner's picture";
    // The grid's background, scaled into its label: counted by hue.
    const QImage gridShot = guitest::shot(&grid);
    int backgroundPixels = 0;
    for (int y = 0; y < gridShot.height(); ++y) {
        for (int x = 0; x < gridShot.width(); ++x) {
            const QColor c = gridShot.pixelColor(x, y);
            // At these low brightnesses, rounding to 8 bits shifts the hue a little, hence the
            // margin of 8. Greys have hue -1 and drop out, and the saturation limit removes pale
            // blues.
            backgroundPixels += std::abs(c.hsvHue() - 220) <= 8 && c.hsvSaturation() >= 100;
        }
    }
    EXPECT_GT(backgroundPixels, 400 * 100 / 2) << "the grid's background picture";
}

} // namespace
