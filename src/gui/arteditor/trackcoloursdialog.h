#pragma once

#include "gui/arteditor/artdialog.h"

class QLabel;
class QSlider;
class TrackColourPreview;

// "Track Colours": a track's hue, saturation and value, with a block that is on and one that
// is off previewed over the grid's background. The S and V sliders run inverted (slider value =
// 130 - percentage); hue() and the percentages are what the window writes to the track.
//
// Threads: GUI thread only.
class TrackColoursDialog : public ArtDialog
{
    Q_OBJECT

public:
    explicit TrackColoursDialog(QWidget *parent = nullptr);

    // From the track's "track_hue", "track_sat_factor" and "track_val_factor" and the song's
    // "DarkBackground" and "BackgroundImage". The song must not be null and must have the track.
    void setTrack(const Song *song, const QString &track);

    int hue() const;               // 0..360
    int saturationPercent() const; // 0..130
    int valuePercent() const;      // 0..130

public slots:
    void updatePreviews();

private:
    QSlider *_h;
    QSlider *_s;
    QSlider *_v;
    QLabel *_hNumber;
    QLabel *_sNumber;
    QLabel *_vNumber;
    QLabel *_background;
    TrackColourPreview *_on;
    TrackColourPreview *_off;
    bool _dark = false;
};
