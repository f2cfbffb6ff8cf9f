#pragma once

#include <QRect>
#include <QSize>

#include <vector>

// Pictures from a song size the rows and banners, but a song may carry any size: each is
// scaled down (aspect ratio kept, never up) to fit these bounds.
constexpr int MIN_LANE_HEIGHT = 19;
constexpr int MAX_LANE_HEIGHT = 200;
constexpr int MAX_LABEL_WIDTH = 400;
constexpr int MAX_BANNER_HEIGHT = 200;

// picture scaled down to fit bounds keeping its aspect ratio, each side at least 1; an
// empty picture stays empty.
QSize fitPicture(const QSize &picture, const QSize &bounds);
// The size a track's label picture is drawn at.
QSize labelSize(const QSize &picture);
// A track's lane height, the same in the grid and the track list: 19, or the label
// picture's drawn height when taller. An empty size means no picture.
int laneHeight(const QSize &labelPicture);

// The rows of the grid and of the track list: after a top spacing, per track a lane, its
// volume row when expanded, and a separator, with a spacing between visible rows. Both
// columns place their rows from this, so they line up exactly.
struct TrackRow
{
    int laneHeight = MIN_LANE_HEIGHT;
    bool expanded = false;
};

enum class RowKind { None, Lane, Controller, Separator };

struct RowHit
{
    RowKind kind = RowKind::None;
    int track = -1;

    bool operator==(const RowHit &) const = default;
};

class RowLayout
{
public:
    static constexpr int TOP_SPACING = 15;
    static constexpr int SPACING = 3;
    static constexpr int CONTROLLER_HEIGHT = 38;
    static constexpr int SEPARATOR_HEIGHT = 1;

    explicit RowLayout(std::vector<TrackRow> rows = {});

    int trackCount() const { return int(_rows.size()); }
    // Rows across the given width; a hidden volume row gives an empty rectangle.
    QRect laneRect(int track, int width) const;
    QRect controllerRect(int track, int width) const;
    QRect separatorRect(int track, int width) const;
    // From the top to the last separator's bottom.
    int height() const { return _height; }

    // The visible row at y: hidden volume rows take no presses, and the spacing between rows
    // belongs to none.
    RowHit rowAt(int y) const;

private:
    struct Placed
    {
        int laneTop;
        int laneHeight;
        int controllerTop; // −1 when hidden
        int separatorTop;
    };
    std::vector<TrackRow> _rows;
    std::vector<Placed> _placed;
    int _height = 0;
};
