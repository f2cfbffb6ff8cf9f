/*
 * Records the one application object for instance(), which returns null outside its lifetime, and
 * turns file-open events into loads by the window.
 */
#include "app/zelkapplication.h"

#include "base/zelkassert.h"
#include "gui/windows/songfileactions.h"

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

void ZelkApplication::customEvent(QEvent *event)
{
    // An event that arrives while no window is set is dropped, not kept for later.
    if (event->type() != OpenFileEvent::TYPE || !_window)
        return;
    const auto *open = static_cast<OpenFileEvent *>(event);
    _window->load(open->file(), open->showErrors());
}
