#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// The window's compiled-in pictures (":/gui_images/..."). Each exists at its own size and at
// twice that size ("name@2x.ext"); on a high-density screen the large one is used with a
// device pixel ratio of 2, so the picture's logical size stays the same.
//
// Threads: GUI thread only (pixmaps).

// The picture at path for the application's device pixel ratio. Null when the path names no
// picture.
QPixmap loadPicture(const QString &path);
// The same for a given ratio (above 1 picks the large version when there is one).
QPixmap loadPicture(const QString &path, qreal devicePixelRatio);
// A pixmap's size in the widget's coordinates.
QSize logicalSize(const QPixmap &pixmap);
// The name of a picture's large version: "a/b.png" -> "a/b@2x.png".
QString largePictureName(const QString &path);
// Makes the family "Arial", which the window's texts name, resolve to a metric-compatible
// free font (Liberation Sans, from the set-up script's packages), else to DejaVu Sans.
void installFontSubstitutes();
// Whether focus that came this way is shown: by Tab, Backtab or a shortcut, not by a click
// or the window's activation (as a browser's focus-visible). A key pressed on the widget
// shows it too.
bool showsFocusFrom(Qt::FocusReason reason);
// The keyboard focus on a widget drawn from pictures: a dotted frame just inside rect in
// the style's highlight colour.
void drawFocusFrame(QPainter &painter, const QRect &rect);
