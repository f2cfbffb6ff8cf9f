#pragma once

#include "app/zelkapplication.h"

// The player's own application object, once per test program: the tests here need its
// handling of OpenFileEvent, and a process has only one application object.
inline ZelkApplication *zelkTestApplication()
{
    static int argc = 1;
    static char name[] = "zelk_test";
    static char *argv[] = {name, nullptr};
    static ZelkApplication *app = new ZelkApplication(argc, argv);
    return app;
}
