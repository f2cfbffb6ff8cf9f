/*
 * Paints a checkable button whose fill and letter colour follow the checked state; the click
 * handling and the toggling come from QAbstractButton.
 */
#include "gui/widgets/letterbutton.h"

#include <QPainter>

LetterButton::LetterButton(const QString &letter, const QColor &onColour, QWidget *parent)
    : QAbstractButton(parent), _onColour(onColour)
{
    setText(letter);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(SIZE, SIZE);
    setCursor(Qt::PointingHandCursor);
}

void LetterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, hence the -1.
    const QRect box = rect().adjusted(0, 0, -1, -1);
    painter.setPen(QColor(110, 110, 110));
    painter.setBrush(isChecked() ? _onColour : QColor(232, 232, 232));
    painter.drawRect(box);
    QFont font = painter.font();
    font.setPixelSize(SIZE - 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(isChecked() ? Qt::white : QColor(90, 90, 90));
    // Moving the top left corner while pressed nudges the centred letter down and right.
    painter.drawText(box.adjusted(isDown() ? 1 : 0, isDown() ? 1 : 0, 0, 0), Qt::AlignCenter, text());
}
