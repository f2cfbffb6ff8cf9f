#pragma once

#include <QAbstractButton>
#include <QColor>

// A small square toggle with one letter on it ("M", "S"): grey when off, filled with its
// colour when on. A click flips it and emits toggled(bool); setChecked shows a state
// without the click. Takes no keyboard focus, so that the window's keys stay the window's.
//
// Threads: GUI thread only.
class LetterButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int SIZE = 16;

    LetterButton(const QString &letter, const QColor &onColour, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(SIZE, SIZE); }
    QColor onColour() const { return _onColour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor _onColour;
};
