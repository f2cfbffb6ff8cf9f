#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

struct LaunchSettings;

// The parts of the window's start-up that come before any window: whether a window can be
// shown at all, and which file the player opens first.

// Empty when a window can be shown: a display server is named (DISPLAY, WAYLAND_DISPLAY) or
// the user chose a platform (QT_QPA_PLATFORM). Otherwise the message to log before exiting:
// the toolkit's fallback, the offscreen platform, would run an invisible window that waits
// for an answer forever. Read before the application object exists, since the entry point
// switches windowless jobs to that fallback.
QString missingDisplayMessage();

struct StartFile
{
    enum Source { None, CommandLine, Embedded, BesideExecutable };

    Source source = None;
    QString name;
};

// The file the player opens at start: loadFile ("-load") if given; else the executable itself
// when it carries a song; else the only ".zlk" file (upper or lower case) in the executable's
// folder, by its full path. None when there are none or several. The working directory stays
// as it is, so the file dialogs start where the user started the program.
StartFile chooseStartFile(const QString &loadFile, const QString &executable);

// The splash screen's picture: the drawn splash with the version and the build date and time
// written on it in white, centred in the bands y 240 to 260 and 270 to 285. Needs the
// application object (fonts, pixmaps).
// Loads the window's texts and the toolkit's own (its buttons, its dialogs) in the user's
// language, as LANGUAGE, LC_ALL, LC_MESSAGES or LANG name it; English when there is no
// translation. The player's translations are built in (":/translations"); the toolkit's come
// from its translations folder. The languages chosen, best first; empty for English.
QStringList installTranslations();

QPixmap splashPicture();

// The window's size at start on a screen whose free area (without task bars) is available:
// 1200 wide and at least 750 high or as high as the window prefers, but never beyond the area.
QSize startSize(int preferredHeight, const QSize &available);

// Prints where on the screen a test that drives the window from outside clicks, one line
// "target NAME X Y" each (the centre, in global coordinates): "block" (the first block of the
// first track), "www" (the web page button) and "banner", those that are shown; "expand" (the
// first track's expand button in the track list) and "volume" and "volume-left" (the middle
// and a quarter of the way along the first track's volume line, where it shows once expanded).
void printTargets(const QWidget &window);

// The player's whole run with a window: splash, document, window, the start file, sizing,
// the open dialog when there is no start file, the event loop, then the window and the
// document go in that order. With ZELK_PRINT_TARGETS set in the environment, printTargets
// runs once the window shows. Returns the event loop's exit code. Needs the application
// object (a ZelkApplication).
int runGui(const LaunchSettings &settings, const QString &executable);
