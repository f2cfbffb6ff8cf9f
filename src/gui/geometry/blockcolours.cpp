/*
 * Turns a track's hue and its saturation and value factors into the colours of its blocks and
 * volume line. The factors scale fixed base values, and each result goes through hsvColour(),
 * which brings it into the range QColor accepts.
 */
#include "gui/geometry/blockcolours.h"

#include "model/options.h"

#include <algorithm>
#include <cmath>

namespace {

struct TrackColour
{
    int hue;
    float sat;
    float val;
};

TrackColour trackColour(const Options &track)
{
    return {track.getInt("track_hue", 255), track.getFloat("track_sat_factor", 1.0f),
            track.getFloat("track_val_factor", 1.0f)};
}

// NaN is caught first because std::clamp would let it through, and its conversion to int is
// undefined.
int component(double v)
{
    return std::isnan(v) ? 0 : int(std::clamp(v, 0.0, 255.0));
}

} // namespace

QColor hsvColour(double hue, double saturation, double value, int alpha)
{
    // Reduced before the conversion, as a large hue may not fit an int. fmod keeps the sign, so
    // 725 gives 5 and −30 stays −30, which becomes 330 below. An infinite or NaN hue gives 0.
    int h = std::isfinite(hue) ? int(std::fmod(std::trunc(hue), 360.0)) : 0;
    if (h < 0)
        h += 360;
    return QColor::fromHsv(h, component(saturation), component(value), std::clamp(alpha, 0, 255)).toRgb();
}

BlockColours blockColours(int hue, float satFactor, float valFactor, bool darkBackground)
{
    const double s = satFactor, v = valFactor;
    BlockColours c;
    c.outline = hsvColour(hue, s * 186, darkBackground ? v * 160 : v * 120);
    c.top = hsvColour(hue, s * 60, std::min(v * 249, 255.0));
    c.bottom = hsvColour(hue, s * 120, v * 190);
    c.offOutline = hsvColour(hue, s * 56, darkBackground ? v * 120 : std::min(v * 206, 200.0));
    // The value factor plays no part here, and alpha 190 lets the background show through.
    c.offFill = darkBackground ? hsvColour(hue, s * 70, 100, 190) : hsvColour(hue, s * 20, 240, 190);
    return c;
}

BlockColours blockColours(const Options &track, const Options &song)
{
    const TrackColour t = trackColour(track);
    // Only the exact text "true" selects the dark set.
    return blockColours(t.hue, t.sat, t.val, song.get("DarkBackground") == "true");
}

QColor volumeLineColour(const Options &track)
{
    const TrackColour t = trackColour(track);
    // The same factors as the bottom of a block's gradient, so the line matches it.
    return hsvColour(t.hue, double(t.sat) * 120, double(t.val) * 190);
}

QColor volumePointColour(const Options &track)
{
    const TrackColour t = trackColour(track);
    return hsvColour(t.hue, double(t.sat) * 120, double(t.val) * 100);
}
