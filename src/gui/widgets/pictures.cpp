/*
 * Loads compiled-in pictures at the size that suits the screen and holds small helpers for fonts
 * and the focus frame. The one-argument loadPicture() supplies the application's pixel ratio to
 * the other, which falls back to the normal picture when no usable large one exists.
 */
#include "gui/widgets/pictures.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

// Outside any namespace, as the resource initialiser requires; calling it also keeps the
// linker from dropping the pictures out of the static library.
static void initPictureResources()
{
    Q_INIT_RESOURCE(gui_images);
}

QString largePictureName(const QString &path)
{
    const int dot = path.lastIndexOf('.');
    const int slash = path.lastIndexOf('/');
    // A dot before the last slash belongs to a folder: "a.b/c" becomes "a.b/c@2x".
    if (dot <= slash)
        return path + "@2x";
    return path.left(dot) + "@2x" + path.mid(dot);
}

QPixmap loadPicture(const QString &path, qreal devicePixelRatio)
{
    // A static local, so the resources are registered once, before the first lookup.
    static const bool initialised = (initPictureResources(), true);
    (void)initialised;
    if (devicePixelRatio > 1.0) {
        const QString large = largePictureName(path);
        if (QFile::exists(large)) {
            QPixmap pixmap(large);
            if (!pixmap.isNull()) {
                // Always 2, even on a screen of ratio 1.5, since it describes the picture: 40
                // pixels count as 20.
                pixmap.setDevicePixelRatio(2.0);
                return pixmap;
            }
        }
    }
    return QPixmap(path);
}

QPixmap loadPicture(const QString &path)
{
    return loadPicture(path, qApp ? qApp->devicePixelRatio() : 1.0);
}

QSize logicalSize(const QPixmap &pixmap)
{
    return pixmap.deviceIndependentSize().toSize();
}

void installFontSubstitutes()
{
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "Arimo", "DejaVu Sans"});
}

bool showsFocusFrom(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

void drawFocusFrame(QPainter &painter, const QRect &rect)
{
    painter.save();
    QColor colour = QPalette().color(QPalette::Highlight);
    // A widget may have its own palette; other paint devices get the application's.
    if (auto *widget = dynamic_cast<QWidget *>(painter.device()))
        colour = widget->palette().color(QPalette::Highlight);
    painter.setPen(QPen(colour, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}
