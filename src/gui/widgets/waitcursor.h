#pragma once

#include <QApplication>

// The wait cursor for as long as it lives, over every window of the program.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The ordinary arrow for as long as it lives, over a wait cursor that a job has set: a box or
// dialog asked in the middle of a load or save wants a click. The job's cursor comes back
// when it goes.
class NormalCursor
{
public:
    NormalCursor() : _suspended(QApplication::overrideCursor() != nullptr)
    {
        if (_suspended)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursor()
    {
        if (_suspended)
            QApplication::restoreOverrideCursor();
    }
    NormalCursor(const NormalCursor &) = delete;
    NormalCursor &operator=(const NormalCursor &) = delete;

private:
    bool _suspended;
};
