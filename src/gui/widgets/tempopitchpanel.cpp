/*
 * Paints a fixed-size panel by hand and turns clicks on it into requests. Painting and hit testing
 * share keyRect(), so a key is pressed where it is seen. A press only emits the wanted value; the
 * shown tempo and pitch change when setTempoPitch() is called with the outcome, which schedules
 * the repaint. A tempo of 100 and a pitch of 0 count as the song's own.
 */
#include "gui/widgets/tempopitchpanel.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The counter's bezel and back-lit glass.
const QColor BEZEL_TOP(44, 46, 50), BEZEL_BOTTOM(92, 96, 103), BEZEL_EDGE(18, 19, 21);
const QColor LCD_TOP(150, 208, 232), LCD_BOTTOM(96, 166, 204), LCD_EDGE(14, 22, 30), LCD_INK(16, 36, 52);
const QColor KEY_TOP(112, 116, 124), KEY_BOTTOM(64, 67, 73), KEY_INK(226, 230, 236);

constexpr int WIDTH = 176;
constexpr int HEIGHT = 46;
const QRect GLASS(5, 5, 104, 35);
constexpr int KEY = 16;

QLinearGradient vertical(qreal top, qreal bottom, const QColor &a, const QColor &b)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

} // namespace

TempoPitchPanel::TempoPitchPanel(QWidget *parent) : QWidget(parent)
{
    setFixedSize(WIDTH, HEIGHT);
    setToolTip(tr("Tempo and pitch of playback: [ and ] slower and faster, Shift+[ and Shift+] "
                  "lower and higher, the round key back to the song's"));
}

QRect TempoPitchPanel::keyRect(Key key) const
{
    // QRect::right() is the last column inside: 5 + 104 - 1 = 108, so the key columns start at
    // 113, 131 and 149.
    const int left = GLASS.right() + 5;
    switch (key) {
    case Key::Slower:
        return QRect(left, 5, KEY, KEY);
    case Key::Faster:
        return QRect(left + KEY + 2, 5, KEY, KEY);
    case Key::Lower:
        return QRect(left, 24, KEY, KEY);
    case Key::Higher:
        return QRect(left + KEY + 2, 24, KEY, KEY);
    case Key::Reset:
        // Spans both rows: 5 + 35 is 40, where the lower row (24 + 16) ends too.
        return QRect(left + 2 * (KEY + 2), 5, KEY, 35);
    }
    return QRect();
}

void TempoPitchPanel::setTempoPitch(int tempo, int pitch)
{
    if (tempo == _tempo && pitch == _pitch)
        return;
    _tempo = tempo;
    _pitch = pitch;
    update();
}

void TempoPitchPanel::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // The limit tests keep a key silent at the end of its range, and the clamp shortens the last
    // step: 3 above the minimum, Slower asks for the minimum and not for 2 below it. Pitch moves
    // by 1 and needs no clamp. paintEvent() dims the keys by the same tests, so change both
    // together.
    if (keyRect(Key::Slower).contains(at) && _tempo > MIN_TEMPO)
        emit tempoRequested(std::max(MIN_TEMPO, _tempo - TEMPO_STEP));
    else if (keyRect(Key::Faster).contains(at) && _tempo < MAX_TEMPO)
        emit tempoRequested(std::min(MAX_TEMPO, _tempo + TEMPO_STEP));
    else if (keyRect(Key::Lower).contains(at) && _pitch > MIN_PITCH)
        emit pitchRequested(_pitch - 1);
    else if (keyRect(Key::Higher).contains(at) && _pitch < MAX_PITCH)
        emit pitchRequested(_pitch + 1);
    else if (keyRect(Key::Reset).contains(at) && (_tempo != 100 || _pitch != 0))
        emit resetRequested();
    // A left press on the glass or on a dimmed key is taken too and does not reach the parent.
    event->accept();
}

void TempoPitchPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(BEZEL_EDGE, 1));
    p.setBrush(vertical(0, HEIGHT, BEZEL_TOP, BEZEL_BOTTOM));
    // Half-pixel coordinates centre the one-pixel outline on whole pixels; on whole coordinates
    // antialiasing would smear it over two.
    p.drawRoundedRect(QRectF(0.5, 0.5, WIDTH - 1, HEIGHT - 1), 7, 7);
    p.setPen(QPen(LCD_EDGE, 1));
    p.setBrush(vertical(GLASS.top(), GLASS.bottom(), LCD_TOP, LCD_BOTTOM));
    p.drawRoundedRect(QRectF(GLASS).adjusted(0.5, 0.5, 0.5, 0.5), 3, 3);

    // Two lines on the glass; a value away from the song's in full ink.
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    const auto line = [&](int y, const QString &label, const QString &value, bool changed) {
        QColor ink = LCD_INK;
        ink.setAlpha(changed ? 255 : 150);
        p.setPen(ink);
        const QRect row(GLASS.left() + 6, y, GLASS.width() - 12, 16);
        p.drawText(row, Qt::AlignRight | Qt::AlignVCenter, value);
        // The label (a translation may be longer) takes the room the value leaves, in a
        // smaller size when it must.
        const int room = row.width() - p.fontMetrics().horizontalAdvance(value) - 4;
        QFont labelFont = font;
        // The row is 104 - 12 = 92 wide: a value 40 wide leaves 92 - 40 - 4 = 48 for the label.
        // The shrinking ends at 8 pixels even if the label is still too wide.
        while (labelFont.pixelSize() > 8 && QFontMetrics(labelFont).horizontalAdvance(label) > room)
            labelFont.setPixelSize(labelFont.pixelSize() - 1);
        p.setFont(labelFont);
        p.drawText(QRect(row.left(), y, room, 16), Qt::AlignLeft | Qt::AlignVCenter, label);
        // The next call measures its value with the painter's font, and the key signs are drawn in
        // it, so the full size has to come back.
        p.setFont(font);
    };
    line(6, tr("Tempo"), QString("%1 %").arg(_tempo), _tempo != 100);
    line(23, tr("Pitch"), _pitch > 0 ? QString("+%1").arg(_pitch) : QString::number(_pitch), _pitch != 0);
    // Glass reflection over the upper half, as on the counter.
    p.setPen(Qt::NoPen);
    // Drawn after the text, so the shine lies over the upper line too.
    p.setBrush(
        vertical(GLASS.top() + 1, GLASS.top() + 17, QColor(255, 255, 255, 60), QColor(255, 255, 255, 0)));
    p.drawRoundedRect(QRectF(GLASS.left() + 1, GLASS.top() + 1, GLASS.width() - 1, 16), 3, 3);

    const auto key = [&](Key k, const QString &label, bool enabled) {
        const QRectF r = QRectF(keyRect(k)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(BEZEL_EDGE, 1));
        p.setBrush(vertical(r.top(), r.bottom(), KEY_TOP, KEY_BOTTOM));
        p.drawRoundedRect(r, 3, 3);
        QColor ink = KEY_INK;
        ink.setAlpha(enabled ? 255 : 90);
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, label);
    };
    key(Key::Slower, QStringLiteral("\u2212"), _tempo > MIN_TEMPO);
    key(Key::Faster, QStringLiteral("+"), _tempo < MAX_TEMPO);
    key(Key::Lower, QStringLiteral("\u2212"), _pitch > MIN_PITCH);
    key(Key::Higher, QStringLiteral("+"), _pitch < MAX_PITCH);
    key(Key::Reset, QStringLiteral("\u21ba"), _tempo != 100 || _pitch != 0);
}
