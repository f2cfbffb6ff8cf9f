#pragma once

#include "gui/testapplication.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

// What the GUI tests share: one application object for the whole program, and checks of
// painted pixels.
namespace guitest {

// The one the other GUI tests of the program use too: a second application object would
// replace the first.
inline QApplication *application()
{
    return testApplication();
}

// The widget as it paints itself, in device pixels of ratio 1.
inline QImage shot(QWidget *widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether every opaque pixel of picture appears unchanged in image at offset.
inline bool showsPicture(const QImage &image, const QImage &picture, QPoint offset = {})
{
    const QImage p = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            const QRgb want = p.pixel(x, y);
            if (qAlpha(want) != 255)
                continue;
            const QPoint at = offset + QPoint(x, y);
            if (!image.rect().contains(at) || (image.pixel(at) | 0xff000000u) != want)
                return false;
        }
    }
    return true;
}

#ifdef ZELK_SCREENSHOT_DIR
// Where screenshots for people go (under the build tree).
inline QString screenshotPath(const QString &name)
{
    const QString dir = QStringLiteral(ZELK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    return dir + "/" + name;
}
#endif

} // namespace guitest
