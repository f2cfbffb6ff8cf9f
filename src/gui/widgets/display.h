#pragma once

#include "base/types.h"

#include <QPixmap>
#include <QWidget>

namespace widgets {

// The position counter: hours, minutes and seconds in back-lit digits. It repaints only when
// the whole second changes. In a namespace because Qt's X11 interface declares a global
// type of the same name (Xlib's "Display") wherever QGuiApplication is included.
//
// Threads: GUI thread only.
class Display : public QWidget
{
    Q_OBJECT

public:
    explicit Display(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    int hours() const { return _hours; }
    int minutes() const { return _minutes; }
    int seconds() const { return _seconds; }

public slots:
    // samples: frames at 44,100 a second.
    void setPosition(U32 samples);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap _background;
    QPixmap _big[10];
    QPixmap _small[10];
    QPixmap _bigColon;
    QPixmap _smallColon;
    int _hours = 0;
    int _minutes = 0;
    int _seconds = 0;
    int _shownSeconds = 0;
};

} // namespace widgets
