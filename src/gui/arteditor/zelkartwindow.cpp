#include "gui/arteditor/zelkartwindow.h"

#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "gui/arteditor/artdialogs.h"
#include "gui/arteditor/artexport.h"
#include "gui/views/grid.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/waitcursor.h"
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

QString colourText(const QColor &colour)
{
    return QString("%1, %2, %3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

} // namespace

ZelkArtWindow::ZelkArtWindow(ZelkDoc *doc, QWidget *parent, Qt::WindowFlags flags)
    : ZelkArtWindow(doc, new WindowDialogs, new ArtDialogs, parent, flags)
{}

ZelkArtWindow::ZelkArtWindow(ZelkDoc *doc, WindowDialogs *dialogs, ArtDialogs *artDialogs, QWidget *parent,
                             Qt::WindowFlags flags)
    : ZelkWindow(doc, dialogs, true, parent, flags), _artDialogs(artDialogs)
{
    ZELK_ASSERT(artDialogs != nullptr);
    setWindowTitle("Zelk Art Editor");
    connectArtSignals();
}

ZelkArtWindow::~ZelkArtWindow() = default;

void ZelkArtWindow::connectArtSignals()
{
    connect(grid(), qOverload<>(&Grid::clicked), this, &ZelkArtWindow::slotGridClicked);
    connect(trackList(), qOverload<>(&TrackList::clicked), this, &ZelkArtWindow::slotTracklistClicked);
    connect(banner(), &BandPhotoFrame::clicked, this, &ZelkArtWindow::slotBandPhotoFrameClicked);
    connect(doc(), &ZelkDoc::songRejected, this,
            [this](const QString &message) { dialogs()->warning("Unable to apply the change", message); });
}

const Song *ZelkArtWindow::editableSong() const
{
    return doc()->isBusy() ? nullptr : doc()->song();
}

Image *ZelkArtWindow::imageFrom(const QString &name, const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    try {
        return Image::fromFile(name, path);
    } catch (const ZelkError &e) {
        dialogs()->warning("Image error", "Unable to load image: " + path + " - " + e.message());
        return nullptr;
    }
}

void ZelkArtWindow::install(Song *copy)
{
    QCoreApplication::postEvent(doc(), new NewSongEvent(copy));
    _songModified = true;
}

bool ZelkArtWindow::hasUnsavedChanges() const
{
    return _songModified || ZelkWindow::hasUnsavedChanges();
}

void ZelkArtWindow::slotPartSelection(QString track, U32, QString)
{
    const Song *song = editableSong();
    if (!song || !song->tracks()->find(track))
        return;
    const std::optional<ArtDialogs::TrackColours> chosen = _artDialogs->trackColours(this, song, track);
    // The dialog ran an event loop: the song may have been replaced meanwhile.
    song = editableSong();
    if (!chosen || !song || !song->tracks()->find(track))
        return;
    std::unique_ptr<Song> copy(song->clone());
    Options *options = copy->tracks()->find(track)->options();
    options->set("track_hue", QString::number(chosen->hue));
    options->set("track_sat_factor", factor(chosen->saturationPercent));
    options->set("track_val_factor", factor(chosen->valuePercent));
    install(copy.release());
}

void ZelkArtWindow::slotTrackListSelection(QString track)
{
    const Song *song = editableSong();
    if (!song || !song->tracks()->find(track))
        return;
    const std::optional<QString> path = _artDialogs->trackLabel(this, song, track);
    song = editableSong();
    if (!path || !song || !song->tracks()->find(track))
        return;
    const QString name = track + "_label";
    std::unique_ptr<Image> image(imageFrom(name, *path));
    if (!image)
        return;
    std::unique_ptr<Song> copy(song->clone());
    copy->tracks()->find(track)->options()->set("image", name);
    copy->images()->add(image.release());
    install(copy.release());
}

void ZelkArtWindow::slotTracklistClicked()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const std::optional<QString> path = _artDialogs->tracklistImage(this, song);
    song = editableSong();
    if (!path || !song)
        return;
    std::unique_ptr<Image> image(imageFrom("TrackList", *path));
    if (!image)
        return;
    std::unique_ptr<Song> copy(song->clone());
    copy->options()->set("TrackListBackgroundImage", "TrackList");
    copy->images()->add(image.release());
    install(copy.release());
}

void ZelkArtWindow::slotGridClicked()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const std::optional<ArtDialogs::GridImage> chosen = _artDialogs->gridImage(this, song);
    song = editableSong();
    if (!chosen || !song)
        return;
    std::unique_ptr<Image> image(imageFrom("Background", chosen->imagePath));
    std::unique_ptr<Song> copy(song->clone());
    copy->options()->set("DarkBackground", chosen->dark ? "true" : "false");
    if (image) {
        copy->options()->set("BackgroundImage", "Background");
        copy->images()->add(image.release());
    }
    install(copy.release());
}

void ZelkArtWindow::slotBandPhotoFrameClicked()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const std::optional<ArtDialogs::Banner> chosen = _artDialogs->banner(this, song);
    song = editableSong();
    if (!chosen || !song)
        return;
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

void ZelkArtWindow::slotExportAudio()
{
    const Song *song = editableSong();
    if (!song)
        return;
    const QString folder =
        dialogs()->directoryName("Select a directory for the exported files", startFolder());
    song = editableSong();
    if (folder.isEmpty() || !song)
        return;
    try {
        const ArtExport plan(song, folder);
        const QStringList existing = plan.existingFiles();
        if (!existing.isEmpty() &&
            !dialogs()->confirm("Export",
                                QString("%1 of the files to export exist already in %2.\n\nReplace them?")
                                    .arg(existing.size())
                                    .arg(folder)))
            return;
        {
            WaitCursor wait;
            plan.write();
        }
        rememberFolder(folder + "/options.txt");
        if (!plan.refused().isEmpty()) {
            artLog().warn("Images not exported, their names cannot name a file: " +
                          plan.refused().join(", "));
            dialogs()->information("Export",
                                   QString("%1 image(s) were not exported: their names cannot name a "
                                           "file.")
                                       .arg(plan.refused().size()));
        }
    } catch (const ZelkError &e) {
        dialogs()->warning("Save error", e.message());
    }
}
