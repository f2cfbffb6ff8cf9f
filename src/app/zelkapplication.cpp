#include "app/zelkapplication.h"

#include "base/zelkassert.h"

namespace {
ZelkApplication *theApplication = nullptr;
}

ZelkApplication::ZelkApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    ZELK_ASSERT(!theApplication);
    theApplication = this;
}

ZelkApplication::~ZelkApplication()
{
    theApplication = nullptr;
}

ZelkApplication *ZelkApplication::instance()
{
    return theApplication;
}
