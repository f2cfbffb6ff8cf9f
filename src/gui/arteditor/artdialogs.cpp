/*
 * Runs each editing dialog in the same sequence: build it on the stack, fill it from the song,
 * block in exec(), then copy the answers into a plain value. The dialog is gone when the call
 * returns, so callers hold nothing that belongs to it.
 */
#include "gui/arteditor/artdialogs.h"

#include "gui/arteditor/bandphotodialog.h"
#include "gui/arteditor/gridimagedialog.h"
#include "gui/arteditor/trackcoloursdialog.h"
#include "gui/arteditor/tracklabeldialog.h"
#include "gui/arteditor/tracklistimagedialog.h"

std::optional<ArtDialogs::TrackColours> ArtDialogs::trackColours(QWidget *parent, const Song *song,
                                                                 const QString &track)
{
    TrackColoursDialog dialog(parent);
    dialog.setTrack(song, track);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TrackColours{dialog.hue(), dialog.saturationPercent(), dialog.valuePercent()};
}

std::optional<QString> ArtDialogs::trackLabel(QWidget *parent, const Song *song, const QString &track)
{
    TrackLabelDialog dialog(parent);
    dialog.setTrack(song, track);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // An accepted dialog can return an empty path, which differs from the nullopt of a cancelled
    // one; callers have to test for both.
    return dialog.imagePath();
}

std::optional<QString> ArtDialogs::tracklistImage(QWidget *parent, const Song *song)
{
    TracklistImageDialog dialog(parent);
    dialog.setSong(song);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.imagePath();
}

std::optional<ArtDialogs::GridImage> ArtDialogs::gridImage(QWidget *parent, const Song *song)
{
    GridImageDialog dialog(parent);
    dialog.setSong(song);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The darkness choice is returned even if the path is empty, so it can be changed alone.
    return GridImage{dialog.imagePath(), dialog.isDark()};
}

std::optional<ArtDialogs::Banner> ArtDialogs::banner(QWidget *parent, const Song *song)
{
    BandPhotoDialog dialog(parent);
    dialog.setSong(song);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Banner{dialog.imagePath(), dialog.tilingPath(), dialog.textColour(), dialog.shadowColour()};
}
