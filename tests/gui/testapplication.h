#pragma once

#include <QApplication>

// One application object for a test program that makes widgets or runs queued signals.
inline QApplication *testApplication()
{
    static int argc = 1;
    static char name[] = "zelk_test";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return app;
}
