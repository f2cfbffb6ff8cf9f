#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;
class Song;

// The art editor's editing dialogs, one call per kind: each fills its dialog from song, runs
// it modally and returns what the user chose, or nothing when the user cancelled. Tests
// script the answers by overriding the calls. The default runs the real dialogs.
//
// Threads: GUI thread only.
class ArtDialogs
{
public:
    struct TrackColours
    {
        int hue;               // 0 to 360
        int saturationPercent; // 0 to 130
        int valuePercent;      // 0 to 130
    };
    struct GridImage
    {
        QString imagePath; // empty when no file was chosen
        bool dark;
    };
    struct Banner
    {
        QString imagePath;
        QString tilingPath;
        QColor text;
        QColor shadow;
    };

    virtual ~ArtDialogs() = default;
    virtual std::optional<TrackColours> trackColours(QWidget *parent, const Song *song, const QString &track);
    // The label picture's file, empty when none was chosen.
    virtual std::optional<QString> trackLabel(QWidget *parent, const Song *song, const QString &track);
    virtual std::optional<QString> tracklistImage(QWidget *parent, const Song *song);
    virtual std::optional<GridImage> gridImage(QWidget *parent, const Song *song);
    virtual std::optional<Banner> banner(QWidget *parent, const Song *song);
};
