#pragma once

#include <QColor>

class Options;

// The colours of a track's blocks, shared by the grid and the art editor's preview, from the
// track's hue and saturation and value factors and whether the grid's background is dark.
// No widgets: tested with tables.
struct BlockColours
{
    QColor outline; // of a block that is on
    QColor top;     // gradient of a block that is on
    QColor bottom;
    QColor offOutline; // of a block that is off
    QColor offFill;
};

// Hue, saturation, value (0-255) and alpha from song options, which may hold anything:
// each component clamped to 0-255 before it is truncated, the hue taken modulo 360.
QColor hsvColour(double hue, double saturation, double value, int alpha = 255);

BlockColours blockColours(int hue, float satFactor, float valFactor, bool darkBackground);

// From a track's options "track_hue" (255), "track_sat_factor" (1.0), "track_val_factor"
// (1.0) and the song's "DarkBackground" ("true").
BlockColours blockColours(const Options &track, const Options &song);

// The volume line's colour and its points' outline colour for a track.
QColor volumeLineColour(const Options &track);
QColor volumePointColour(const Options &track);
