/*
 * Picks the splash screens out of the application's top-level widgets and closes them.
 */
#include "gui/dialogs/splash.h"

#include <QApplication>
#include <QSplashScreen>
#include <QWidget>

void closeSplash()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *splash = qobject_cast<QSplashScreen *>(w))
            splash->close();
    }
}
