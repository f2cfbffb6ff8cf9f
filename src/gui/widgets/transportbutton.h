#pragma once

#include <QPushButton>

class QPixmap;

// A push button drawn entirely from pictures: the active one, the inactive one (shown while
// disabled; its size is the button's fixed size) and an optional hover one. A pressed
// button's picture moves one pixel right and down. pressed(), released() and clicked() are
// the ordinary button signals. Takes the keyboard focus by Tab (never by a click), shows it
// with a frame, and then owns Enter and Return, which click it. Its accessible name is its
// tool tip unless one is set with setAccessibleName().
//
// Threads: GUI thread only. The pictures are not owned and must outlive the button.
class TransportButton : public QPushButton
{
    Q_OBJECT

public:
    TransportButton(QPixmap *active, QPixmap *inactive, QPixmap *hover = nullptr, QWidget *parent = nullptr);

    // Replaces the active picture (not owned) and repaints.
    virtual void setActiveImage(QPixmap *active);

    bool isHovering() const { return _hover; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap *_active;
    QPixmap *_inactive;
    QPixmap *_hoverImage;
    bool _hover = false;
    bool _pressed = false;
    // The name last taken from the tool tip; one set otherwise stays.
    QString _nameFromTip;
    // The focus frame shows: the focus came by keyboard.
    bool _focusShown = false;
};
