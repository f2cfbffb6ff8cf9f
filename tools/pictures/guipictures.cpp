// Draws the window's pictures: brushed dark metal, round transport buttons, file buttons,
// the back-lit counter and its digits, slider, meter, frame and grid pieces, the help page's
// illustrations, the splash and the icon. Each picture is drawn at its size and at twice its
// size ("name@2x.ext"); the output is the same on every run (no clock, a fixed noise seed).
//
//   zelk_pictures OUTPUT_DIR
//
// writes OUTPUT_DIR/gui_images/... and OUTPUT_DIR/gui_images.qrc;
//
//   zelk_pictures --desktop-icons OUTPUT_DIR
//
// writes the application icon for the desktop's menus and file managers as
// OUTPUT_DIR/hicolor/<N>x<N>/apps/zelk.png.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Average colour of the metal: XPM keeps no partial transparency, so antialiased edges of
// pictures that lie on the metal are blended with it.
const QColor METAL(64, 66, 71);
// Border of the highlighted file buttons.
const QColor ACCENT(96, 168, 228);

// One entry of the list that main() renders. Either `draw` or `raster` must be set: render()
// prefers `raster` and otherwise calls `draw`. The entries are built by position in pictures(), so
// the order of the fields matters.
struct Picture
{
    QString path; // below gui_images/
    // main() stops with an error when the rendered image is not exactly this size times the scale.
    QSize size;   // logical pixels
    std::function<void(QPainter &)> draw;
    QColor matte = METAL; // for XPM edges
    // Pictures made pixel by pixel draw themselves at the scale given (1 or 2).
    std::function<QImage(int)> raster = nullptr;
};

// Deterministic noise: a small linear congruential generator.
class Noise
{
public:
    explicit Noise(quint32 seed) : _state(seed) {}
    double next()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
        _state = _state * 1664525u + 1013904223u;
        // Drops the low 8 bits, which repeat after short periods in a generator of this kind, and
        // divides the other 24 by 2^24. The result is at least 0 and below 1.
        return double(_state >> 8) / double(1u << 24);
    }

private:
    quint32 _state;
};

// Takes the first of the preferred families that is installed, so the order of the names is the
// order of preference. Lettering in the pictures therefore depends on the fonts of the machine
// that draws them.
QString fontFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const char *name : {"Liberation Sans", "DejaVu Sans"}) {
        if (families.contains(QLatin1String(name)))
            return QLatin1String(name);
    }
    return QStringLiteral("Sans Serif");
}

QFont font(qreal pixels, int weight = QFont::Normal)
{
    QFont f(fontFamily());
    // Logical pixels: the painter's scale enlarges the text for the @2x picture. Qt refuses a
    // pixel size of zero or less, hence the lower bound of 1.
    f.setPixelSize(qMax(1, qRound(pixels)));
    f.setWeight(QFont::Weight(weight));
    // Hinting would fit the glyphs to each pixel grid separately and make the two sizes of a
    // picture differ in shape.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The two y values are painter coordinates, not fractions of the shape, so they have to follow the
// shape when it moves. Beyond them the end colours continue.
QLinearGradient vertical(qreal y0, qreal y1, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(0, y0, 0, y1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// ---- Metal ----------------------------------------------------------------------------

// Horizontal streaks: per-row noise blurred along the row with wrap-around, so the tile
// repeats without a seam in both directions. Made at twice the size; the small one is its
// 2 x 2 average.
QImage metalAt2x(int width, int height)
{
    // The arguments are logical pixels; everything below works in doubled ones.
    const int w = width * 2, h = height * 2;
    QImage image(w, h, QImage::Format_RGB32);
    // Seeded afresh in each call, so every caller gets the same metal. Each row takes w values and
    // then one for its shade; drawing them in another order changes the whole picture.
    Noise noise(20061);
    std::vector<double> row(w), blurred(w);
    const int radius = 36;
    for (int y = 0; y < h; ++y) {
        for (double &v : row)
            v = noise.next();
        // A running sum over a window of 73 pixels. It is set up for x = 0, and each step then
        // adds the pixel entering on the right and drops the one leaving on the left, so the cost
        // does not grow with the radius. Adding w before the modulo keeps the index from going
        // negative, which needs w to be at least the radius.
        double sum = 0;
        for (int k = -radius; k <= radius; ++k)
            sum += row[(k + w) % w];
        for (int x = 0; x < w; ++x) {
            blurred[x] = sum / (2 * radius + 1);
            sum += row[(x + radius + 1) % w] - row[(x - radius + w) % w];
        }
        // One offset for the whole row, up to 2.5 either way. Rows are independent of each other,
        // which is why the tile also repeats vertically.
        const double rowShade = (noise.next() - 0.5) * 5;
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double streak = (blurred[x] - 0.5) * 70; // about +-6
            const double grain = (row[x] - 0.5) * 5;
            const int v = qBound(0, int(std::lround(METAL.red() + rowShade + streak + grain)), 255);
            // The offsets 2 and 7 are the distances of METAL's green and blue from its red (64,
            // 66, 71), so the average matches the matte colour. Changing METAL means changing them
            // too.
            line[x] = qRgb(v, qMin(255, v + 2), qMin(255, v + 7));
        }
    }
    return image;
}

// Averages each block of 2 x 2 pixels channel by channel. Colours are not weighted by alpha, which
// is exact for opaque images such as the metal. An odd last row or column is dropped.
QImage halve(const QImage &big)
{
    QImage small(big.width() / 2, big.height() / 2, QImage::Format_ARGB32);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            int r = 0, g = 0, b = 0, a = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const QRgb p = big.pixel(2 * x + dx, 2 * y + dy);
                    r += qRed(p), g += qGreen(p), b += qBlue(p), a += qAlpha(p);
                }
            }
            // Adding 2 before dividing by 4 rounds to nearest: a sum of 11 gives 3, where plain
            // division would give 2.
            small.setPixel(x, y, qRgba((r + 2) / 4, (g + 2) / 4, (b + 2) / 4, (a + 2) / 4));
        }
    }
    return small;
}

// The shared 665 x 30 tile, also used by the splash and the position bar. Because the small one is
// derived from the large one, both show the same streaks.
QImage metal(int scale)
{
    const QImage big = metalAt2x(665, 30);
    return scale == 2 ? big : halve(big);
}

// ---- Transport buttons (34 x 34) ------------------------------------------------------

enum class Look { Active, Inactive, Highlighted };

// Draws the body shared by all transport buttons, centred on (17, 17). Active and highlighted look
// the same here; symbolColour() tells them apart.
void roundButton(QPainter &p, Look look)
{
    p.setPen(Qt::NoPen);
    // Recess in the metal.
    p.setBrush(vertical(1, 33, QColor(24, 25, 28), QColor(112, 116, 123)));
    p.drawEllipse(QRectF(1, 1, 32, 32));
    // The button.
    const bool on = look != Look::Inactive;
    p.setBrush(vertical(3, 31, on ? QColor(104, 109, 117) : QColor(74, 76, 81),
                        on ? QColor(36, 38, 42) : QColor(50, 52, 56)));
    p.drawEllipse(QRectF(3, 3, 28, 28));
    if (on) {
        // The light fades to nothing 13 pixels from (17, 8), and the ellipse keeps it on the upper
        // part of the button.
        QRadialGradient gloss(17, 8, 13);
        gloss.setColorAt(0, QColor(255, 255, 255, 70));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(gloss);
        p.drawEllipse(QRectF(6, 4, 22, 13));
    }
}

QColor symbolColour(Look look)
{
    switch (look) {
    case Look::Active:
        return QColor(228, 233, 238);
    case Look::Highlighted:
        return QColor(255, 255, 255);
    case Look::Inactive:
        // Leaves the switch for the final return, which also serves as the result for a value
        // outside the enum.
        break;
    }
    return QColor(104, 107, 113);
}

// Fills the box x, y, w, h with a triangle whose tip is halfway up the right or left side. It uses
// the pen and brush the caller has set.
void triangle(QPainter &p, qreal x, qreal y, qreal w, qreal h, bool right)
{
    QPolygonF t;
    if (right)
        t << QPointF(x, y) << QPointF(x + w, y + h / 2) << QPointF(x, y + h);
    else
        t << QPointF(x + w, y) << QPointF(x, y + h / 2) << QPointF(x + w, y + h);
    p.drawPolygon(t);
}

std::function<void(QPainter &)> transport(const QString &symbol, Look look)
{
    // Captured by value, since the function runs from render(), long after pictures() has
    // returned.
    return [symbol, look](QPainter &p) {
        roundButton(p, look);
        p.setPen(Qt::NoPen);
        p.setBrush(symbolColour(look));
        // The names have to agree with the list in pictures(): an unknown one raises no error and
        // gives a button without a symbol.
        if (symbol == "play") {
            // The box spans x 13 to 24, right of the centre, because a triangle's weight lies a
            // third of the way from its base: 13 + 11 / 3 is about 16.7, close to the button's 17.
            triangle(p, 13, 10, 11, 14, true);
        } else if (symbol == "pause") {
            p.drawRect(QRectF(12, 10, 4, 14));
            p.drawRect(QRectF(19, 10, 4, 14));
        } else if (symbol == "start") {
            p.drawRect(QRectF(10, 11, 3, 12));
            triangle(p, 13, 11, 11, 12, false);
        } else if (symbol == "end") {
            triangle(p, 10, 11, 11, 12, true);
            p.drawRect(QRectF(21, 11, 3, 12));
        } else if (symbol == "rewind") {
            // Two triangles end to end: the first covers x 8 to 17 and the second starts at 17.
            triangle(p, 8, 11, 9, 12, false);
            triangle(p, 17, 11, 9, 12, false);
        } else if (symbol == "fast_forward") {
            triangle(p, 9, 11, 9, 12, true);
            triangle(p, 18, 11, 9, 12, true);
        }
    };
}

// ---- File buttons (34 x 25) -----------------------------------------------------------

void fileButton(QPainter &p, Look look)
{
    // Offset by half a pixel so that the one-pixel border, centred on the path, covers whole
    // pixels and just fills 34 x 25.
    const QRectF body(0.5, 0.5, 33, 24);
    QColor top(86, 90, 97), bottom(42, 44, 48), border(20, 21, 23);
    if (look == Look::Inactive)
        top = QColor(64, 66, 70), bottom = QColor(50, 52, 55), border = QColor(34, 35, 38);
    else if (look == Look::Highlighted)
        top = QColor(110, 118, 130), bottom = QColor(54, 60, 68), border = ACCENT;
    p.setPen(QPen(border, 1));
    p.setBrush(vertical(0, 25, top, bottom));
    p.drawRoundedRect(body, 5, 5);
    // A faint light line just inside the top edge makes the button look raised. An inactive button
    // goes without and looks flat.
    if (look != Look::Inactive) {
        p.setPen(QPen(QColor(255, 255, 255, 50), 1));
        p.drawLine(QPointF(5, 1.5), QPointF(29, 1.5));
    }
}

using Icon = std::function<void(QPainter &, const QColor &)>;

// Names and symbols of the file buttons. The names become parts of the file names in pictures(),
// and the order here is the order of the entries there. Each function draws in the button's 34 x
// 25 box, over the finished body, in the colour it is handed. The table is built at the first call
// and stays alive, so the reference remains valid.
const std::vector<std::pair<QString, Icon>> &fileIcons()
{
    static const std::vector<std::pair<QString, Icon>> icons = {
        {"load",
         [](QPainter &p, const QColor &c) {
             // An opening folder.
             p.setPen(QPen(c, 1.2));
             // The button's gradient is still the current brush; unless it is cleared, drawPath
             // would fill the outline with it.
             p.setBrush(Qt::NoBrush);
             // Left open, so no line is stroked between the last point and the first, where the
             // front flap goes.
             QPainterPath back;
             back.moveTo(9, 18.5);
             back.lineTo(9, 6.5);
             back.lineTo(14, 6.5);
             back.lineTo(15.5, 8.5);
             back.lineTo(23.5, 8.5);
             back.lineTo(23.5, 11);
             p.drawPath(back);
             QColor fill = c;
             // Half transparent, so the button shows through the flap while its outline keeps the
             // full colour.
             fill.setAlpha(110);
             p.setBrush(fill);
             QPolygonF front;
             front << QPointF(9, 18.5) << QPointF(12, 11.5) << QPointF(26.5, 11.5) << QPointF(23.5, 18.5);
             p.drawPolygon(front);
         }},
        {"save",
         [](QPainter &p, const QColor &c) {
             // A floppy disk.
             p.setPen(QPen(c, 1.2));
             p.setBrush(Qt::NoBrush);
             QPainterPath disk;
             disk.moveTo(10.5, 5.5);
             disk.lineTo(21.5, 5.5);
             disk.lineTo(24.5, 8.5);
             disk.lineTo(24.5, 19.5);
             disk.lineTo(10.5, 19.5);
             disk.closeSubpath();
             p.drawPath(disk);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // The shutter is in the full colour and the label below it is fainter, which keeps
             // the two apart at this size.
             p.drawRect(QRectF(13, 6, 7, 4));
             QColor label = c;
             label.setAlpha(120);
             p.setBrush(label);
             p.drawRect(QRectF(13, 13, 9, 6));
         }},
        {"reset",
         [](QPainter &p, const QColor &c) {
             // An arrow turning back on itself.
             p.setPen(QPen(c, 2, Qt::SolidLine, Qt::FlatCap));
             p.setBrush(Qt::NoBrush);
             // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
             // The arc starts at 100 degrees, just left of the top, and runs 290 degrees round to
             // 30, leaving a gap at the upper right.
             p.drawArc(QRectF(11, 6, 13, 13), 100 * 16, 290 * 16);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             QPolygonF head;
             // Covers the arc's start, near (16.4, 6.1), and points back against the direction in
             // which the arc is drawn.
             head << QPointF(10, 4.5) << QPointF(17, 6.5) << QPointF(11.5, 11);
             p.drawPolygon(head);
         }},
        {"mix",
         [](QPainter &p, const QColor &c) {
             // Three faders.
             p.setPen(QPen(c, 1));
             for (qreal x : {11.5, 17.5, 23.5})
                 p.drawLine(QPointF(x, 5), QPointF(x, 20));
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // Top edges of the knobs. They are 5 wide and start at 9, 15 and 21, so their centres
             // fall on the fader lines at 11.5, 17.5 and 23.5.
             const qreal knobs[] = {14, 8, 11};
             for (int i = 0; i < 3; ++i)
                 p.drawRoundedRect(QRectF(9 + 6 * i, knobs[i], 5, 3.5), 1, 1);
         }},
        {"help",
         [](QPainter &p, const QColor &c) {
             p.setPen(QPen(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(9.5, 4.5, 15, 15));
             // Text takes its colour from the pen, so the pen set for the circle also colours the
             // question mark.
             p.setFont(font(12, QFont::Bold));
             p.drawText(QRectF(9.5, 4.5, 15, 15.5), Qt::AlignCenter, "?");
         }},
        {"export",
         [](QPainter &p, const QColor &c) {
             // A sound wave leaving to the right.
             p.setPen(QPen(c, 1.3, Qt::SolidLine, Qt::RoundCap));
             // Half the height of each bar, measured up and down from the button's middle at y
             // 12.5.
             const qreal wave[] = {3, 6, 4, 7, 2};
             for (int i = 0; i < 5; ++i) {
                 const qreal x = 8.5 + 2.5 * i;
                 p.drawLine(QPointF(x, 12.5 - wave[i]), QPointF(x, 12.5 + wave[i]));
             }
             p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
             p.drawLine(QPointF(21, 12.5), QPointF(27, 12.5));
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // Starts at 24.5, so it overlaps the end of the shaft at 27 and leaves no gap between
             // them.
             triangle(p, 24.5, 8.5, 4.5, 8, true);
         }},
        {"www",
         [](QPainter &p, const QColor &c) {
             // A globe.
             p.setPen(QPen(c, 1.2));
             p.setBrush(Qt::NoBrush);
             const QRectF globe(10, 5, 15, 15);
             p.drawEllipse(globe);
             // A narrow ellipse around the same centre line, x 17.5, gives the curved meridians.
             p.drawEllipse(QRectF(14, 5, 7, 15));
             p.drawLine(QPointF(17.5, 5), QPointF(17.5, 20));
             p.drawLine(QPointF(10, 12.5), QPointF(25, 12.5));
         }},
        {"phone",
         [](QPainter &p, const QColor &c) {
             p.setPen(QPen(c, 1.2));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(12.5, 3.5, 10, 18), 2, 2);
             QColor screen = c;
             screen.setAlpha(120);
             p.setPen(Qt::NoPen);
             // The screen is a translucent fill, so it stays distinct from the outline and the
             // solid button below it.
             p.setBrush(screen);
             p.drawRect(QRectF(14.5, 6, 6, 8));
             p.setBrush(c);
             p.drawEllipse(QRectF(16.3, 16.3, 2.4, 2.4));
         }},
    };
    return icons;
}

// Joins a body and a symbol into one drawing function. The body comes first because it would
// otherwise paint over the symbol. It holds its own copies of both arguments, as it is called
// later.
std::function<void(QPainter &)> fileButtonPicture(const Icon &icon, Look look)
{
    return [icon, look](QPainter &p) {
        fileButton(p, look);
        // The inactive grey is the one symbolColour() uses, so both kinds of button fade alike.
        QColor c = look == Look::Inactive ? QColor(104, 107, 113) : QColor(222, 227, 233);
        if (look == Look::Highlighted)
            c = QColor(255, 255, 255);
        icon(p, c);
    };
}

// ---- Counter ---------------------------------------------------------------------------

const QColor LCD_TOP(150, 208, 232), LCD_BOTTOM(96, 166, 204), LCD_INK(16, 36, 52);

// Seven segments a to g in a box of w x h, each a hexagon with slanted ends.
std::vector<QPolygonF> segments(qreal x, qreal y, qreal w, qreal h, qreal t)
{
    // Taken off both ends of every segment: with t = 3 it is 1.05 pixels, so segments that meet at
    // a corner stay apart.
    const qreal g = t * 0.35; // gap between neighbouring segments
    const qreal m = y + h / 2;
    // `cy` is the centre line. The hexagon reaches t / 2 above and below it and tapers to a point
    // at either end.
    auto horizontal = [&](qreal cy) {
        QPolygonF s;
        s << QPointF(x + g, cy) << QPointF(x + g + t / 2, cy - t / 2)
          << QPointF(x + w - g - t / 2, cy - t / 2) << QPointF(x + w - g, cy)
          << QPointF(x + w - g - t / 2, cy + t / 2) << QPointF(x + g + t / 2, cy + t / 2);
        return s;
    };
    auto upright = [&](qreal cx, qreal y0, qreal y1) {
        QPolygonF s;
        s << QPointF(cx, y0 + g) << QPointF(cx + t / 2, y0 + g + t / 2) << QPointF(cx + t / 2, y1 - g - t / 2)
          << QPointF(cx, y1 - g) << QPointF(cx - t / 2, y1 - g - t / 2)
          << QPointF(cx - t / 2, y0 + g + t / 2);
        return s;
    };
    // The centre lines lie half a thickness inside the box, so the outer edges just touch it. For
    // a 16 x 23 digit the box starts at 0.5 and measures 15 x 22; with t = 3 the lines fall at top
    // 2, bottom 21, left 2 and right 14, and the middle at 11.5.
    const qreal top = y + t / 2, bottom = y + h - t / 2, left = x + t / 2, right = x + w - t / 2;
    // digit() finds a segment by its letter's distance from 'a', so this order must stay a to g.
    return {
        horizontal(top),           // a
        upright(right, top, m),    // b
        upright(right, m, bottom), // c
        horizontal(bottom),        // d
        upright(left, m, bottom),  // e
        upright(left, top, m),     // f
        horizontal(m),             // g
    };
}

// The segments lit for each digit, indexed by the digit itself. 0 leaves out the middle bar g, and
// 8 has all seven.
const char *const LIT[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                             "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};

// Draws one digit from (0, 0); callers move the painter to place it. `d` indexes LIT unchecked and
// must be 0 to 9. The half-pixel margin keeps the smoothed edges inside the picture.
void digit(QPainter &p, int d, qreal w, qreal h, qreal t, const QColor &ink)
{
    const auto s = segments(0.5, 0.5, w - 1, h - 1, t);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (const char *c = LIT[d]; *c; ++c)
        p.drawPolygon(s[size_t(*c - 'a')]);
}

void counter(QPainter &p)
{
    // Bezel, then the back-lit glass with the unlit segments showing faintly.
    p.setPen(QPen(QColor(18, 19, 21), 1));
    p.setBrush(vertical(0, 46, QColor(44, 46, 50), QColor(92, 96, 103)));
    p.drawRoundedRect(QRectF(0.5, 0.5, 160, 45), 7, 7);
    p.setPen(QPen(QColor(14, 22, 30), 1));
    p.setBrush(vertical(6, 40, LCD_TOP, LCD_BOTTOM));
    p.drawRoundedRect(QRectF(5.5, 5.5, 150, 35), 3, 3);
    QColor ghost = LCD_INK;
    // 22 of 255, less than a tenth of the ink's strength.
    ghost.setAlpha(22);
    // Left edges of the four large digits. Each is 16 wide, so the second ends at 48 and the third
    // starts at 61, which leaves 13 pixels where a colon fits.
    const qreal bigX[] = {12, 32, 61, 81};
    for (qreal x : bigX) {
        p.save();
        p.translate(x, 11);
        // An 8 lights all the segments. Size and thickness equal those of the big digit pictures
        // in pictures(), so a lit digit placed at the same spot covers its ghost; the small ones
        // below match in the same way. Change them together.
        digit(p, 8, 16, 23, 3, ghost);
        p.restore();
    }
    for (qreal x : {110.0, 125.0}) {
        p.save();
        p.translate(x, 15);
        digit(p, 8, 13, 18, 2.5, ghost);
        p.restore();
    }
    // Glass reflection over the upper half.
    p.setPen(Qt::NoPen);
    // Painted last, so the shine lies over the ghost segments as well as the glass.
    p.setBrush(vertical(6, 22, QColor(255, 255, 255, 60), QColor(255, 255, 255, 0)));
    p.drawRoundedRect(QRectF(6, 6, 149, 16), 3, 3);
}

void colon(QPainter &p, qreal w, qreal h)
{
    p.setPen(Qt::NoPen);
    p.setBrush(LCD_INK);
    // Leaves 0.2 pixels on either side of the dots. In the 4 x 17 colon they are 3.6 wide and
    // centred at y 3.74 and 13.26.
    const qreal d = w - 0.4;
    p.drawEllipse(QRectF(0.2, h * 0.22 - d / 2, d, d));
    p.drawEllipse(QRectF(0.2, h * 0.78 - d / 2, d, d));
}

// ---- Rounded frame ---------------------------------------------------------------------

// A 40 x 40 frame from which the corners and edge pieces are cut.
QImage roundedFrame(int scale)
{
    QImage image(40 * scale, 40 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(22, 23, 26), 1));
    // The light line further in has a radius smaller by the same one pixel, so the two stay
    // parallel round the corners.
    p.drawRoundedRect(QRectF(0.5, 0.5, 39, 39), 10, 10);
    p.setPen(QPen(QColor(104, 108, 116), 1));
    p.drawRoundedRect(QRectF(1.5, 1.5, 37, 37), 9, 9);
    return image;
}

// Draws the whole frame at the wanted scale and then cuts, so the @2x pieces hold real detail and
// not enlarged pixels. The rectangle is in logical pixels and should lie within the 40 x 40 frame.
std::function<QImage(int)> framePiece(int x, int y, int w, int h)
{
    return [=](int scale) { return roundedFrame(scale).copy(x * scale, y * scale, w * scale, h * scale); };
}

// ---- Slider ----------------------------------------------------------------------------

void groove(QPainter &p, qreal x, qreal w, bool full)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(22, 23, 25));
    p.drawRect(QRectF(x, 0, w, 1));
    p.setBrush(full ? vertical(1, 5, QColor(140, 196, 240), QColor(60, 122, 188))
                    : vertical(1, 5, QColor(34, 36, 39), QColor(54, 56, 60)));
    p.drawRect(QRectF(x, 1, w, 4));
    p.setBrush(QColor(104, 108, 115));
    p.drawRect(QRectF(x, 5, w, 1));
}

QImage knob(int scale)
{
    QImage image(23 * scale, 12 * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(26, 27, 30), 1));
    p.setBrush(vertical(0, 12, QColor(238, 240, 243), QColor(142, 146, 152)));
    p.drawRoundedRect(QRectF(0.5, 0.5, 22, 11), 5.5, 5.5);
    // Each dark grip line has a light one a pixel to its right, which makes it look cut into the
    // knob.
    p.setPen(QPen(QColor(100, 104, 110), 1));
    for (qreal x : {8.5, 11.5, 14.5})
        p.drawLine(QPointF(x, 3.5), QPointF(x, 8.5));
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    for (qreal x : {9.5, 12.5, 15.5})
        p.drawLine(QPointF(x, 3.5), QPointF(x, 8.5));
    return image;
}

// Cuts a full-height slice from the knob. The slices in pictures(), 5 + 13 + 5 wide, add up to its
// 23 pixels, and put side by side they give the whole knob again.
std::function<QImage(int)> knobPiece(int x, int w)
{
    return [=](int scale) { return knob(scale).copy(x * scale, 0, w * scale, 12 * scale); };
}

// ---- Meter -----------------------------------------------------------------------------

// Segments of two pixels and a one-pixel gap; lit ones run from green through yellow to red.
void meter(QPainter &p, bool lit)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 21, 23));
    p.drawRect(QRectF(0, 0, 115, 6));
    // The last segment starts at 114, where the picture's edge cuts it to one pixel.
    for (int x = 0; x < 115; x += 3) {
        const qreal f = x / 115.0;
        // Green runs up to x 78, yellow from 81 to 96 and red from 99 on, because 78 / 115 is just
        // below 0.68 and 99 / 115 just above 0.86.
        QColor c = f < 0.68 ? QColor(70, 220, 96) : f < 0.86 ? QColor(240, 212, 60) : QColor(240, 72, 52);
        // A fifth of the colour on a base of 30: the green (70, 220, 96) becomes (44, 74, 49).
        // Only colours depend on `lit`, so any part of the lit picture fits over the unlit one.
        if (!lit)
            c = QColor(c.red() / 5 + 30, c.green() / 5 + 30, c.blue() / 5 + 30);
        p.setBrush(vertical(1, 5, c.lighter(lit ? 125 : 105), c.darker(lit ? 125 : 105)));
        p.drawRect(QRectF(x, 1, 2, 4));
    }
}

// Small pixel glyphs beside the meters: rows of a bitmap, 'X' set.
std::function<void(QPainter &)> glyph(std::vector<const char *> rows)
{
    // Copies the vector but not the characters, so the rows must outlive the function; string
    // literals do.
    return [rows](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(186, 191, 198));
        for (size_t y = 0; y < rows.size(); ++y) {
            // A row ends at its terminating zero. A character other than 'X' leaves its pixel
            // transparent.
            for (int x = 0; rows[y][x]; ++x) {
                if (rows[y][x] == 'X')
                    p.drawRect(QRectF(x, qreal(y), 1, 1));
            }
        }
    };
}

void speaker(QPainter &p, qreal x, qreal y, qreal size, int waves)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(186, 191, 198));
    QPolygonF body;
    const qreal s = size;
    // The box behind takes the middle third of the height and 30 percent of the size; the cone
    // then widens to full height at 70 percent.
    body << QPointF(x, y + s * 0.33) << QPointF(x + s * 0.3, y + s * 0.33) << QPointF(x + s * 0.7, y)
         << QPointF(x + s * 0.7, y + s) << QPointF(x + s * 0.3, y + s * 0.67) << QPointF(x, y + s * 0.67);
    p.drawPolygon(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(186, 191, 198), 1));
    for (int i = 1; i <= waves; ++i) {
        // The arcs share a centre in the cone's mouth, with radii of 2.1 and 3.7 for the first
        // two, and span 50 degrees either side of straight right. With `waves` at 0 only the body
        // is drawn.
        const qreal r = 1.6 * i + 0.5;
        p.drawArc(QRectF(x + s * 0.7 - r, y + s / 2 - r, 2 * r, 2 * r), -50 * 16, 100 * 16);
    }
}

// ---- Grid pieces -----------------------------------------------------------------------

std::function<void(QPainter &)> menuArrow(bool on)
{
    return [on](QPainter &p) {
        p.setPen(QPen(on ? QColor(60, 90, 115) : QColor(118, 118, 118), 1));
        p.setBrush(on ? vertical(0, 10, QColor(226, 240, 250), QColor(150, 184, 208))
                      : vertical(0, 10, QColor(246, 246, 246), QColor(196, 196, 196)));
        p.drawRoundedRect(QRectF(0.5, 0.5, 12, 9), 2, 2);
        p.setPen(Qt::NoPen);
        p.setBrush(on ? QColor(10, 20, 30) : QColor(72, 72, 72));
        QPolygonF t;
        t << QPointF(3.5, 3.5) << QPointF(9.5, 3.5) << QPointF(6.5, 7);
        p.drawPolygon(t);
    };
}

void dropArrow(QPainter &p)
{
    QPainterPath arrow;
    arrow.moveTo(4.5, 0.5);
    arrow.lineTo(8.5, 0.5);
    arrow.lineTo(8.5, 8.5);
    arrow.lineTo(12.5, 8.5);
    arrow.lineTo(6.5, 16);
    arrow.lineTo(0.5, 8.5);
    arrow.lineTo(4.5, 8.5);
    arrow.closeSubpath();
    // The white outline keeps the dark arrow visible where it lies on something dark.
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(QColor(36, 38, 42));
    p.drawPath(arrow);
}

std::function<void(QPainter &)> expander(bool expanded)
{
    return [expanded](QPainter &p) {
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.setBrush(vertical(0, 13, Qt::white, QColor(222, 222, 222)));
        p.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 2, 2);
        p.setPen(QPen(QColor(50, 50, 50), 1.4));
        p.drawLine(QPointF(3.5, 6.5), QPointF(9.5, 6.5));
        // The upright stroke turns the minus into a plus, so a collapsed track shows the plus.
        if (!expanded)
            p.drawLine(QPointF(6.5, 3.5), QPointF(6.5, 9.5));
    };
}

// ---- Help page illustrations ----------------------------------------------------------

// A lane of blocks in the grid's colours for hue h; offs lists the blocks that are off.
void blocks(QPainter &p, qreal x, qreal y, const std::vector<qreal> &edges, int hue,
            const std::vector<int> &offs)
{
    // Neighbouring edges bound a block, so {0, 80, 170, 250, 340} makes four, and 2 in `offs`
    // names the one from 170 to 250. Writing i + 1 < size also copes with an empty list, where
    // size - 1 would wrap round.
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const bool off = std::find(offs.begin(), offs.end(), int(i)) != offs.end();
        // Half a pixel in on each side, so each one-pixel border stays within its own block and
        // neighbours do not share a line.
        const QRectF r(x + edges[i] + 0.5, y + 0.5, edges[i + 1] - edges[i] - 1, 18);
        if (off) {
            p.setPen(QPen(QColor::fromHsv(hue, 56, 200), 1));
            p.setBrush(QColor::fromHsv(hue, 20, 240, 190));
        } else {
            p.setPen(QPen(QColor::fromHsv(hue, 186, 120), 1));
            p.setBrush(vertical(y, y + 18, QColor::fromHsv(hue, 60, 249), QColor::fromHsv(hue, 120, 190)));
        }
        p.drawRect(r);
    }
}

void volumeLine(QPainter &p, const QRectF &area, const std::vector<QPointF> &points, int hue, int selected)
{
    const QColor line = QColor::fromHsv(hue, 120, 190);
    // Points are fractions of the area, with y counted upwards, so it is turned over here. In an
    // area at (109, 48) of 330 x 38, the point (0.35, 0.8) lands at x 224.5, y 55.6.
    auto at = [&](const QPointF &pt) {
        return QPointF(area.left() + pt.x() * area.width(), area.top() + (1 - pt.y()) * area.height());
    };
    p.setPen(QPen(line, 1.5));
    QPolygonF poly;
    // The line runs on level for 5 pixels beyond the area on both sides. front() and back() need
    // at least one point.
    poly << QPointF(area.left() - 5, at(points.front()).y());
    for (const QPointF &pt : points)
        poly << at(pt);
    poly << QPointF(area.right() + 5, at(points.back()).y());
    p.drawPolyline(poly);
    p.setPen(QPen(QColor::fromHsv(hue, 120, 100), 1.2));
    for (size_t i = 0; i < points.size(); ++i) {
        // The dots come after the line and cover it. The selected one is filled with the line's
        // colour; an index such as -1 matches none.
        p.setBrush(int(i) == selected ? line : QColor(Qt::white));
        p.drawEllipse(at(points[i]), 4, 4);
    }
}

void note(QPainter &p, const QRectF &r, const QString &text,
          Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    p.setPen(QColor(40, 40, 40));
    p.setFont(font(12));
    // Wraps within the width of `r`, so a longer text needs a taller rectangle.
    p.drawText(r, align | Qt::TextWordWrap, text);
}

void pointer(QPainter &p, const QPointF &from, const QPointF &to)
{
    p.setPen(QPen(QColor(200, 60, 40), 1.4));
    p.drawLine(from, to);
    // A vector of length 1 along the line, and `n` at right angles to it. The two points must
    // differ, or this divides by zero. The head has its tip at `to` and is 8 long and 7 wide.
    const QPointF d = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF n(-d.y(), d.x());
    p.setBrush(QColor(200, 60, 40));
    p.setPen(Qt::NoPen);
    QPolygonF head;
    head << to << to - d * 8 + n * 3.5 << to - d * 8 - n * 3.5;
    p.drawPolygon(head);
}

void trackHeader(QPainter &p, qreal y, const QString &name, bool expanded)
{
    p.setPen(Qt::black);
    p.setFont(font(12));
    p.drawText(QRectF(10, y, 70, 19), Qt::AlignLeft | Qt::AlignVCenter, name);
    // Without save and restore the shift would carry over to everything the caller draws next.
    p.save();
    p.translate(80, y + 5);
    expander(expanded)(p);
    p.restore();
}

void basicVolume(QPainter &p)
{
    // The image starts out transparent; the white ground makes the illustration opaque throughout.
    p.fillRect(QRectF(0, 0, 454, 209), Qt::white);
    p.setPen(QColor(192, 192, 192));
    p.drawLine(QPointF(0, 0.5), QPointF(454, 0.5));
    trackHeader(p, 20, "Drums", true);
    blocks(p, 104, 20, {0, 80, 170, 250, 340}, 20, {2});
    note(p, QRectF(10, 48, 90, 38), "Volume", Qt::AlignRight | Qt::AlignVCenter);
    // The second dot, index 1, is shown as selected, to go with the text about deleting a dot.
    volumeLine(p, QRectF(109, 48, 330, 38), {{0.35, 0.8}, {0.6, 0.45}}, 20, 1);
    // volumeLine() has left its own pen behind, so the grey is set again.
    p.setPen(QColor(192, 192, 192));
    p.drawLine(QPointF(0, 92.5), QPointF(454, 92.5));
    // The tip lies on the expander that trackHeader() has put at x 80 to 93, y 25 to 38.
    pointer(p, QPointF(60, 140), QPointF(86, 34));
    note(p, QRectF(10, 142, 140, 60), "Click the plus to open the volume line.");
    pointer(p, QPointF(250, 140), QPointF(225, 72));
    note(p, QRectF(190, 142, 250, 60),
         "Click the line to add a dot, drag it up or down. Select a dot and press Delete to remove it.");
}

void ampAndFade(QPainter &p)
{
    p.fillRect(QRectF(0, 0, 420, 197), Qt::white);
    trackHeader(p, 14, "Vocals", true);
    blocks(p, 104, 14, {0, 100, 200, 300}, 205, {});
    note(p, QRectF(10, 44, 90, 60), "Volume", Qt::AlignRight | Qt::AlignVCenter);
    // From silence to 0.8, level, up to 1.0, level, then down to 0.1: one stretch for each of the
    // three notes below. No dot is selected.
    volumeLine(p, QRectF(109, 44, 290, 60),
               {{0.0, 0.0}, {0.18, 0.8}, {0.45, 0.8}, {0.55, 1.0}, {0.8, 1.0}, {1.0, 0.1}}, 205, -1);
    note(p, QRectF(100, 116, 100, 20), "fade in");
    note(p, QRectF(220, 116, 100, 20), "louder");
    note(p, QRectF(330, 116, 90, 20), "fade out");
    // The arrow tips are fixed positions just under the line, not worked out from the points, so
    // they must be moved by hand when the points change.
    pointer(p, QPointF(125, 118), QPointF(130, 90));
    pointer(p, QPointF(245, 118), QPointF(262, 50));
    pointer(p, QPointF(350, 118), QPointF(380, 90));
    note(p, QRectF(10, 150, 400, 40), "Several dots make fades and changes of level.");
}

void sectionBox(QPainter &p)
{
    QLinearGradient g(0, 0, 0, 22);
    g.setColorAt(0, QColor(234, 234, 234));
    g.setColorAt(0.5, QColor(190, 190, 190));
    g.setColorAt(1, QColor(146, 146, 146));
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.setBrush(g);
    p.drawRect(QRectF(0.5, 0.5, 67, 23));
    p.setFont(font(12));
    // The pale copy one pixel below the black text makes the lettering look engraved. It has to be
    // drawn first.
    p.setPen(QColor(255, 255, 255, 75));
    p.drawText(QRectF(4, 2, 48, 22), Qt::AlignLeft | Qt::AlignVCenter, "Chorus");
    p.setPen(Qt::black);
    p.drawText(QRectF(4, 1, 48, 22), Qt::AlignLeft | Qt::AlignVCenter, "Chorus");
    p.save();
    p.translate(52, 5);
    menuArrow(false)(p);
    p.restore();
}

// A stretch of the position slider on the metal.
QImage positionBar(int scale)
{
    // The metal is cut at the target scale, so the @2x picture uses the fine tile.
    QImage image =
        metal(scale).copy(0, 0, 67 * scale, 23 * scale).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(0, 8);
    groove(p, 0, 30, true);
    groove(p, 30, 37, false);
    // knob() returns an image already in device pixels. With the painter's scale still set it
    // would be enlarged a second time.
    p.resetTransform();
    // The knob is centred where the full and the empty groove meet, x 30. At y 5 its middle is at
    // 11, which is also the middle of the groove, at 8 to 14.
    p.drawImage(QPoint((30 - 11) * scale, 5 * scale), knob(scale));
    return image;
}

// ---- Splash and icon -------------------------------------------------------------------

// The logo: a small grid of blocks, some on and some off, with a position line.
void logo(QPainter &p, const QRectF &r, bool dark)
{
    // One hue per row, so the array needs as many entries as `rows`.
    const int hues[] = {8, 40, 130, 205};
    const int rows = 4, columns = 5;
    const qreal gap = r.height() * 0.05;
    // Three gaps separate the four rows and four gaps the five columns; the blocks share what is
    // left.
    const qreal bh = (r.height() - gap * (rows - 1)) / rows;
    const qreal bw = (r.width() - gap * (columns - 1)) / columns;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Switches off one block in each row: columns 2, 3, 4 and 0 from top to bottom,
            // counted from 0.
            const bool on = (row * 7 + column * 3) % 5 != 1;
            const QRectF b(r.left() + column * (bw + gap), r.top() + row * (bh + gap), bw, bh);
            const int h = hues[row];
            if (on) {
                p.setPen(QPen(QColor::fromHsv(h, 186, dark ? 160 : 120), 1));
                p.setBrush(
                    vertical(b.top(), b.bottom(), QColor::fromHsv(h, 60, 249), QColor::fromHsv(h, 160, 200)));
            } else {
                p.setPen(QPen(QColor::fromHsv(h, 56, 120), 1));
                p.setBrush(QColor::fromHsv(h, 70, 100, 190));
            }
            p.drawRoundedRect(b, bh * 0.12, bh * 0.12);
        }
    }
    const qreal lx = r.left() + r.width() * 0.63;
    // At least 1.5 wide, so the line still shows in a small logo: the icon's 92 pixels would give
    // only 1.1.
    p.setPen(QPen(QColor(245, 245, 245), qMax<qreal>(1.5, r.width() * 0.012)));
    // The line and the triangle on it rise above `r`, so callers must leave room. In the icon `r`
    // starts at y 32 and the triangle at about 18.7.
    p.drawLine(QPointF(lx, r.top() - gap * 2), QPointF(lx, r.bottom() + gap));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(245, 245, 245));
    const qreal s = r.width() * 0.05;
    triangle(p, lx - s, r.top() - gap * 2 - s * 1.2, 2 * s, s * 1.4, true);
}

QImage splash(int scale)
{
    QImage image(600 * scale, 406 * scale, QImage::Format_ARGB32_Premultiplied);
    const QImage tile = metal(scale);
    {
        // This painter has no scale, so the tile is laid pixel for pixel. The block ends it before
        // the next one begins, as an image takes one painter at a time. The fill covers every
        // pixel of the image, which has not been cleared before.
        QPainter p(&image);
        p.fillRect(image.rect(), QBrush(tile));
    }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    // Slightly lighter around (300, 150) and darkening towards the corners, which also hides the
    // repeats of the tile.
    QRadialGradient shade(300, 150, 380);
    shade.setColorAt(0, QColor(255, 255, 255, 18));
    shade.setColorAt(1, QColor(0, 0, 0, 110));
    p.fillRect(QRectF(0, 0, 600, 406), shade);
    // Frame line.
    p.setPen(QPen(QColor(20, 21, 24), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(10.5, 10.5, 579, 385), 12, 12);
    p.setPen(QPen(QColor(110, 114, 122), 1));
    p.drawRoundedRect(QRectF(11.5, 11.5, 577, 383), 11, 11);
    logo(p, QRectF(70, 78, 150, 120), true);
    QFont title = font(96, QFont::Bold);
    p.setFont(title);
    // A translucent black copy, two pixels down and to the right, serves as the title's shadow and
    // must come first.
    p.setPen(QColor(0, 0, 0, 120));
    p.drawText(QRectF(252, 62, 300, 140), Qt::AlignLeft | Qt::AlignVCenter, "Zelk");
    p.setPen(QColor(236, 240, 245));
    p.drawText(QRectF(250, 60, 300, 140), Qt::AlignLeft | Qt::AlignVCenter, "Zelk");
    p.setFont(font(17));
    p.setPen(QColor(170, 200, 225));
    p.drawText(QRectF(254, 176, 320, 30), Qt::AlignLeft | Qt::AlignVCenter, "play it your way");
    // The start-up writes its version and build date at y 240 to 285.
    p.setPen(QColor(150, 154, 160));
    p.setFont(font(12));
    p.drawText(QRectF(0, 350, 600, 24), Qt::AlignCenter, "Loading...");
    return image;
}

// Drawn in a 128 x 128 box. writeDesktopIcons() scales the painter to get the other sizes, so the
// numbers here stay the same for all of them.
void icon(QPainter &p)
{
    p.setPen(QPen(QColor(16, 17, 19), 2));
    p.setBrush(vertical(0, 128, QColor(84, 88, 96), QColor(34, 36, 40)));
    p.drawRoundedRect(QRectF(3, 3, 122, 122), 22, 22);
    logo(p, QRectF(18, 32, 92, 78), true);
}

// ---- The list --------------------------------------------------------------------------

std::vector<Picture> pictures()
{
    // The order of this list becomes the order in the resource file. The extension in a path also
    // chooses the format: main() writes .xpm as XPM and anything else as PNG. Nothing is drawn
    // here; the entries hold functions that render() calls later.
    std::vector<Picture> list;
    auto add = [&](const QString &path, QSize size, std::function<void(QPainter &)> draw,
                   QColor matte = METAL) {
        list.push_back({path, size, std::move(draw), matte, nullptr});
    };
    // For functions that build the image themselves. `size` does not reach them, so it must state
    // what they return at scale 1. Their XPM edges are blended with METAL.
    auto addRaster = [&](const QString &path, QSize size, std::function<QImage(int)> raster) {
        list.push_back({path, size, nullptr, METAL, std::move(raster)});
    };

    addRaster("metal.xpm", {665, 30}, metal);
    add("icon.xpm", {128, 128}, icon, QColor(60, 62, 66));
    addRaster("splash.png", {600, 406}, splash);

    for (const char *name : {"play", "start", "rewind", "fast_forward", "end", "pause"}) {
        add(QString("transport/%1_active.xpm").arg(name), {34, 34}, transport(name, Look::Active));
        add(QString("transport/%1_inactive.xpm").arg(name), {34, 34}, transport(name, Look::Inactive));
    }
    for (const auto &[name, draw] : fileIcons()) {
        // These three become PNG and so keep their partial transparency; the others go through
        // forXpm().
        const QString ext = (name == "load" || name == "reset" || name == "phone") ? "png" : "xpm";
        add(QString("buttons/%1_active.%2").arg(name, ext), {34, 25}, fileButtonPicture(draw, Look::Active));
        // No inactive picture is made for the help button.
        if (name != "help")
            add(QString("buttons/%1_inactive.%2").arg(name, ext), {34, 25},
                fileButtonPicture(draw, Look::Inactive));
        add(QString("buttons/%1_highlighted.%2").arg(name, ext), {34, 25},
            fileButtonPicture(draw, Look::Highlighted));
    }

    add("counter.xpm", {161, 46}, counter);
    for (int d = 0; d < 10; ++d) {
        // `d` is captured by value because the loop is over when the digit is drawn.
        add(QString("counter_digits/big_%1.png").arg(d), {16, 23},
            [d](QPainter &p) { digit(p, d, 16, 23, 3, LCD_INK); });
        add(QString("counter_digits/small_%1.png").arg(d), {13, 18},
            [d](QPainter &p) { digit(p, d, 13, 18, 2.5, LCD_INK); });
    }
    add("counter_digits/big_colon.png", {4, 17}, [](QPainter &p) { colon(p, 4, 17); });
    add("counter_digits/small_colon.png", {3, 14}, [](QPainter &p) { colon(p, 3, 14); });

    // The arcs have a radius of 10 and start half a pixel in, so 11 x 11 holds a whole corner. The
    // edge pieces are taken at 20, in the straight part, and are 2 deep to hold both lines.
    addRaster("rounded_frame/rounded_top_left.xpm", {11, 11}, framePiece(0, 0, 11, 11));
    addRaster("rounded_frame/rounded_top.xpm", {1, 2}, framePiece(20, 0, 1, 2));
    addRaster("rounded_frame/rounded_top_right.xpm", {11, 11}, framePiece(29, 0, 11, 11));
    addRaster("rounded_frame/rounded_right.xpm", {2, 1}, framePiece(38, 20, 2, 1));
    addRaster("rounded_frame/rounded_bottom_right.xpm", {11, 11}, framePiece(29, 29, 11, 11));
    addRaster("rounded_frame/rounded_bottom.xpm", {1, 2}, framePiece(20, 38, 1, 2));
    addRaster("rounded_frame/rounded_bottom_left.xpm", {11, 11}, framePiece(0, 29, 11, 11));
    addRaster("rounded_frame/rounded_left.xpm", {2, 1}, framePiece(0, 20, 2, 1));

    add("slider/track_left.xpm", {3, 6}, [](QPainter &p) { groove(p, 0, 3, true); });
    add("slider/track_full.xpm", {1, 6}, [](QPainter &p) { groove(p, 0, 1, true); });
    add("slider/track_empty.xpm", {3, 6}, [](QPainter &p) { groove(p, 0, 3, false); });
    add("slider/track_right.xpm", {1, 6}, [](QPainter &p) { groove(p, 0, 1, false); });
    addRaster("slider/knob_left.xpm", {5, 12}, knobPiece(0, 5));
    addRaster("slider/knob_middle.xpm", {13, 12}, knobPiece(5, 13));
    addRaster("slider/knob_right.xpm", {5, 12}, knobPiece(18, 5));

    add("meter/meter_off.xpm", {115, 6}, [](QPainter &p) { meter(p, false); });
    add("meter/meter_on.xpm", {115, 6}, [](QPainter &p) { meter(p, true); });
    // The rows must match the size given: six rows of four characters here, six of five for the
    // next.
    add("meter/meter_l.xpm", {4, 6}, glyph({"X...", "X...", "X...", "X...", "X...", "XXXX"}));
    add("meter/meter_r.xpm", {5, 6}, glyph({"XXXX.", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}));
    add("meter/meter_lo.xpm", {8, 8}, [](QPainter &p) { speaker(p, 0.5, 0.5, 7, 0); });
    add("meter/meter_hi.xpm", {12, 14}, [](QPainter &p) { speaker(p, 0.5, 3, 8, 2); });

    add("grid/menu_arrow_off.png", {13, 10}, menuArrow(false));
    add("grid/menu_arrow_on.png", {13, 10}, menuArrow(true));
    add("grid/drop_arrow.png", {13, 17}, dropArrow);
    // Blended with white instead of the metal, like the help pictures below.
    add("grid/expand.xpm", {13, 13}, expander(false), Qt::white);
    add("grid/collapse.xpm", {13, 13}, expander(true), Qt::white);

    add("help_browser/basic_vol.xpm", {454, 209}, basicVolume, Qt::white);
    add("help_browser/amp_and_fade.xpm", {420, 197}, ampAndFade, Qt::white);
    add("help_browser/chorus.xpm", {68, 24}, sectionBox, Qt::white);
    addRaster("help_browser/bar.xpm", {67, 23}, positionBar);
    return list;
}

// XPM keeps only whole transparency: edges are blended with the matte colour and then
// become opaque when they are at least half covered.
QImage forXpm(const QImage &source, const QColor &matte)
{
    // Plain ARGB, not premultiplied: mix() weights the colours by alpha, which would otherwise be
    // applied twice.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            if (a == 255)
                continue;
            if (a < 128) {
                // Alpha 0, fully transparent, with the colour cleared as well.
                line[x] = 0;
                continue;
            }
            // A weighted average of colour and matte; the 127 rounds to nearest. With alpha 191, a
            // 228 over a matte of 64 gives (43548 + 4096 + 127) / 255 = 187. qRgb() then sets full
            // alpha.
            auto mix = [a](int c, int m) { return (c * a + m * (255 - a) + 127) / 255; };
            line[x] =
                qRgb(mix(qRed(p), matte.red()), mix(qGreen(p), matte.green()), mix(qBlue(p), matte.blue()));
        }
    }
    return image;
}

// Produces one picture at one scale. A raster function gets the scale and returns its own image; a
// drawing function gets a cleared image and a scaled painter, so it works in logical pixels at
// both sizes.
QImage render(const Picture &picture, int scale)
{
    if (picture.raster)
        return picture.raster(scale);
    QImage image(picture.size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    picture.draw(p);
    return image;
}

QString scaledName(const QString &path, int scale)
{
    if (scale == 1)
        return path;
    const int dot = path.lastIndexOf('.');
    return path.left(dot) + QString("@%1x").arg(scale) + path.mid(dot);
}

// Reports a failure on the error stream and returns false; callers then give up with exit status
// 1. The format is passed explicitly and not taken from the file name.
bool write(const QImage &image, const QString &file, const QByteArray &format)
{
    QImageWriter writer(file, format);
    if (!writer.write(image)) {
        std::fprintf(stderr, "zelk_pictures: cannot write %s: %s\n", qPrintable(file),
                     qPrintable(writer.errorString()));
        return false;
    }
    return true;
}

// The icon drawn afresh at each size, so small ones stay sharp instead of being scaled down.
int writeDesktopIcons(const QString &out)
{
    for (int size : {32, 48, 64, 128, 256}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is converted and saved.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(size / 128.0, size / 128.0);
            icon(p);
        }
        // arg() replaces both places marked %1, giving for example hicolor/48x48/apps.
        const QString dir = out + QString("/hicolor/%1x%1/apps").arg(size);
        // If the directory cannot be made, the write that follows fails and reports it.
        QDir().mkpath(dir);
        if (!write(image.convertToFormat(QImage::Format_ARGB32), dir + "/zelk.png", "png"))
            return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts and text drawing in Qt need the application object, so it comes before any picture.
    QGuiApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--desktop-icons")
        return writeDesktopIcons(QString::fromLocal8Bit(argv[2]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelk_pictures OUTPUT_DIR | --desktop-icons OUTPUT_DIR\n");
        // Wrong usage ends with 2, a failed picture or file with 1.
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QString qrc = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n";
    // The loop keeps the list returned by pictures() alive until it ends, so the references into
    // it are valid.
    for (const Picture &picture : pictures()) {
        for (int scale : {1, 2}) {
            // Relative to the output directory, where the .qrc file also goes, because its entries
            // are looked up from its own place. With the prefix "/" the program finds them as
            // ":/gui_images/...".
            const QString name = "gui_images/" + scaledName(picture.path, scale);
            const QString file = out + "/" + name;
            QDir().mkpath(QFileInfo(file).absolutePath());
            QImage image = render(picture, scale);
            // Catches a raster function that disagrees with its entry in the list; images made for
            // drawing functions have the right size by construction.
            if (image.size() != picture.size * scale) {
                std::fprintf(stderr, "zelk_pictures: %s drawn at the wrong size\n", qPrintable(name));
                return 1;
            }
            const bool xpm = name.endsWith(".xpm");
            if (xpm)
                image = forXpm(image, picture.matte);
            else
                image = image.convertToFormat(QImage::Format_ARGB32);
            if (!write(image, file, xpm ? "xpm" : "png"))
                return 1;
            qrc += "    <file>" + name + "</file>\n";
        }
    }
    // Written after all the pictures, so a run that fails on one of them leaves the resource file
    // as it was.
    qrc += "</qresource>\n</RCC>\n";
    QFile list(out + "/gui_images.qrc");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "zelk_pictures: cannot write %s\n", qPrintable(list.fileName()));
        return 1;
    }
    return 0;
}
