/*
 * Turns clicks in the song view into edits of the song's options and images. Each handler fetches
 * the editable song, runs a dialog, fetches the song again, then changes a clone and posts it to
 * the document through install(). The current song is const here and is never changed in place.
 * Export follows the same fetch, ask and fetch again order, but writes files instead of installing
 * a copy.
 */
#include "gui/arteditor/arteditor.h"

#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "gui/arteditor/artdialogs.h"
#include "gui/arteditor/artexport.h"
#include "gui/dialogs/windowdialogs.h"
#include "gui/views/grid.h"
#include "gui/views/songview.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/transportbutton.h"
#include "gui/widgets/waitcursor.h"
#include "gui/windows/songfileactions.h"
#include "model/song.h"

#include <QCoreApplication>

#include <memory>

namespace {

Logger &artLog()
{
    return Logger::getLogger("zelk.arteditor");
}

// Two decimals and a trailing 'f', with a '.' whatever the locale: "0.75f".
QString factor(int percent)
{
    return QString::number(percent / 100.0, 'f', 2) + "f";
}

// Alpha is left out: an orange of 255, 128, 0 gives "255, 128, 0" whatever its opacity.
QString colourText(const QColor &colour)
{
    return QString("%1, %2, %3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

ArtEditor::ArtEditor(ZelkDoc *doc, SongView *view, QPushButton *exportButton, WindowDialogs *dialogs,
                     SongFileActions *files, QWidget *window, ArtDialogs *artDialogs)
    : QObject(window), _doc(doc), _dialogs(dialogs), _files(files), _window(window), _artDialogs(artDialogs)
{
    ZELK_ASSERT(doc != nullptr);
    ZELK_ASSERT(window != nullptr);
    ZELK_ASSERT(artDialogs != nullptr);
    // Grid and TrackList each overload clicked: the form without arguments means the background,
    // the form with a track name means a part or heading, so qOverload has to pick one.
    connect(view->grid(), qOverload<>(&Grid::clicked), this, &ArtEditor::gridClicked);
    connect(view->grid(), qOverload<QString, U32, QString>(&Grid::clicked), this,
            [this](const QString &track, U32, const QString &) { partClicked(track); });
    connect(view->trackList(), qOverload<>(&TrackList::clicked), this, &ArtEditor::trackListClicked);
    connect(view->trackList(), qOverload<QString>(&TrackList::clicked), this, &ArtEditor::trackClicked);
    connect(view->banner(), &BandPhotoFrame::clicked, this, &ArtEditor::bannerClicked);
    connect(exportButton, &QPushButton::clicked, this, &ArtEditor::exportArt);
    // The document handles an installed song later, from its event queue, so a refusal can only
    // come back as a signal and not as a result of install().
    connect(doc, &ZelkDoc::songRejected, this,
            [this](const QString &message) { _dialogs->warning(tr("Unable to apply the change"), message); });
}

ArtEditor::~ArtEditor() = default;

// The pointer is good only until control returns to the event loop, so handlers call this again
// after their dialog instead of keeping the first result.
const Song *ArtEditor::editableSong() const
{
    return _doc->isBusy() ? nullptr : _doc->song();
}

// The caller owns the returned image. Null stands for both "no file chosen" and "could not be
// read"; the user has already been told about the second, so callers need no message of their own.
Image *ArtEditor::imageFrom(const QString &name, const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    try {
        return Image::fromFile(name, path);
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Image error"), tr("Unable to load image: %1 - %2").arg(path, e.message()));
        return nullptr;
    }
}

void ArtEditor::install(Song *copy)
{
    // postEvent takes ownership of the event and returns at once; the document sees the copy only
    // after the current handler is done. The modified flag is set at posting time.
    QCoreApplication::postEvent(_doc, new NewSongEvent(copy));
    _modified = true;
}

void ArtEditor::partClicked(const QString &track)
{
    const Song *song = editableSong();
    if (!song || !song->tracks()->find(track))
        return;
    const std::optional<ArtDialogs::TrackColours> chosen = _artDialogs->trackColours(_window, song, track);
    // The dialog ran an event loop: the song may have been replaced meanwhile.
    song = editableSong();
    // The track is looked up again by name, since a song that came in while the dialog was open
    // may not have it.
    if (!chosen || !song || !song->tracks()->find(track))
        return;
    // The clone stays in a unique_ptr until install(), so an exception while the options are set
    // does not leak it.
    std::unique_ptr<Song> copy(song->clone());
    Options *options = copy->tracks()->find(track)->options();
    options->set("track_hue", QString::number(chosen->hue));
    // Percentages are stored as factor text: 130 becomes "1.30f".
    options->set("track_sat_factor", factor(chosen->saturationPercent));
    options->set("track_val_factor", factor(chosen->valuePercent));
    install(copy.release());
}

void ArtEditor::trackClicked(const QString &track)
{
    const Song *song = editableSong();
    if (!song || !song->tracks()->find(track))
        return;
    const std::optional<QString> path = _artDialogs->trackLabel(_window, song, track);
    song = editableSong();
    if (!path || !song || !song->tracks()->find(track))
        return;
    // The image is named after its track, so "drums" gets "drums_label", and the same name goes
    // into the track's image option to link the two.
    const QString name = track + "_label";
    std::unique_ptr<Image> image(imageFrom(name, *path));
    // Accepting without a file, or with one that cannot be read, leaves the song as it is and
    // unmodified.
    if (!image)
        return;
    std::unique_ptr<Song> copy(song->clone());
    copy->tracks()->find(track)->options()->set("image", name);
    copy->images()->add(image.release());
    install(copy.release());
}

void ArtEditor::trackListClicked()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const std::optional<QString> path = _artDialogs->tracklistImage(_window, song);
    song = editableSong();
    if (!path || !song)
        return;
    std::unique_ptr<Image> image(imageFrom("TrackList", *path));
    if (!image)
        return;
    std::unique_ptr<Song> copy(song->clone());
    // The option's value has to equal the name given to imageFrom(), because images are found by
    // the name stored in the option.
    copy->options()->set("TrackListBackgroundImage", "TrackList");
    copy->images()->add(image.release());
    install(copy.release());
}

void ArtEditor::gridClicked()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const std::optional<ArtDialogs::GridImage> chosen = _artDialogs->gridImage(_window, song);
    song = editableSong();
    if (!chosen || !song)
        return;
    // Unlike the label and track list pictures, a null image does not stop the edit: the darkness
    // setting is still installed, and BackgroundImage keeps its old value.
    std::unique_ptr<Image> image(imageFrom("Background", chosen->imagePath));
    std::unique_ptr<Song> copy(song->clone());
    copy->options()->set("DarkBackground", chosen->dark ? "true" : "false");
    if (image) {
        copy->options()->set("BackgroundImage", "Background");
        copy->images()->add(image.release());
    }
    install(copy.release());
}

void ArtEditor::bannerClicked()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const std::optional<ArtDialogs::Banner> chosen = _artDialogs->banner(_window, song);
    song = editableSong();
    if (!chosen || !song)
        return;
    // The two pictures are independent: either may be null, in which case its option stays
    // unchanged while the other picture and both colours are applied.
    std::unique_ptr<Image> band(imageFrom("Band", chosen->imagePath));
    std::unique_ptr<Image> tiling(imageFrom("BandTiling", chosen->tilingPath));
    std::unique_ptr<Song> copy(song->clone());
    if (band) {
        copy->options()->set("BandImage", "Band");
        copy->images()->add(band.release());
    }
    if (tiling) {
        copy->options()->set("BandTilingImage", "BandTiling");
        copy->images()->add(tiling.release());
    }
    copy->options()->set("BandframeTextColor", colourText(chosen->text));
    copy->options()->set("BandframeShadowTextColor", colourText(chosen->shadow));
    install(copy.release());
}

void ArtEditor::exportArt()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const QString folder =
        _dialogs->directoryName(tr("Select a directory for the exported files"), _files->startFolder());
    song = editableSong();
    if (folder.isEmpty() || !song)
        return;
    try {
        // The plan copies the image bytes and the option text, so the song is not needed once it
        // has been built.
        const ArtExport plan(song, folder);
        const QStringList existing = plan.existingFiles();
        if (!existing.isEmpty() &&
            !_dialogs->confirm(tr("Export"),
                               tr("%1 of the files to export exist already in %2.\n\nReplace them?")
                                   .arg(existing.size())
                                   .arg(folder)))
            return;
        {
            WaitCursor wait;
            plan.write();
        }
        _files->rememberFolder(folder + "/options.txt");
        // Refused names do not stop the export: the other files are written by now. The log gets
        // the names, the box only their number.
        if (!plan.refused().isEmpty()) {
            artLog().warn("Images not exported, their names cannot name a file: " +
                          plan.refused().join(", "));
            _dialogs->information(tr("Export"), tr("%1 image(s) were not exported: their names cannot name a "
                                                   "file.")
                                                    .arg(plan.refused().size()));
        }
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Save error"), e.message());
    }
}
