#pragma once

#include "gui/testapplication.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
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

// For a test that makes a window, which opens the audio device: ALSA's null device, so that
// the test neither depends on the machine's sound setup nor loads its plugins (which stay
// allocated after they are unloaded, and the leak check reports them). Caches go to dir too.
inline void useNullAudio(const QString &dir)
{
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir + "/cache"));
    const QString alsa = dir + "/asound.conf";
    QFile file(alsa);
    if (!file.open(QIODevice::WriteOnly) || file.write("pcm.!default { type null }\n") < 0)
        qFatal("Cannot write %s", qPrintable(alsa));
    file.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(alsa));
}

} // namespace guitest
