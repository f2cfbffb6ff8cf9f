#pragma once

#include "gui/arteditor/artdialog.h"

#include <QColor>

class BandPhotoPreview;
class QLabel;

// "Banner Settings": the banner's main picture, the picture tiled after it, and the colours
// of the mix's name and creator and of their shadow, previewed as the banner draws them.
//
// Threads: GUI thread only.
class BandPhotoDialog : public ArtDialog
{
    Q_OBJECT

public:
    explicit BandPhotoDialog(QWidget *parent = nullptr);

    // From the song's "BandImage", "BandTilingImage", "BandframeTextColor" and
    // "BandframeShadowTextColor". The song must not be null.
    void setSong(const Song *song);

    // The chosen picture files; empty until one was chosen.
    QString imagePath() const { return _imagePath; }
    QString tilingPath() const { return _tilingPath; }
    QColor textColour() const;
    QColor shadowColour() const;

    // Each takes path when it holds a picture, and shows it; otherwise warns and keeps the
    // previous choice. What load() and loadTiling() do with the file dialog's answer.
    bool setImagePath(const QString &path);
    bool setTilingPath(const QString &path);
    // An invalid colour (a cancelled colour picker) changes nothing.
    void setTextColour(const QColor &colour);
    void setShadowColour(const QColor &colour);

    // Borrowed, for tests.
    BandPhotoPreview *preview() const { return _preview; }

public slots:
    void load();
    void loadTiling();
    void slotTextColour();
    void slotShadowColour();

private:
    BandPhotoPreview *_preview;
    QLabel *_tiling;
    QString _imagePath;
    QString _tilingPath;
};
