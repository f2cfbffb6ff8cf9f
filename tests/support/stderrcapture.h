#pragma once

#include <QTemporaryFile>

#include <cstdio>
#include <string>
#include <unistd.h>

// Redirects standard error into a temporary file for the lifetime of the object.
class StderrCapture
{
public:
    StderrCapture()
    {
        _file.open();
        std::fflush(stderr);
        _saved = dup(fileno(stderr));
        dup2(_file.handle(), fileno(stderr));
    }
    ~StderrCapture() { restore(); }

    // Everything written since construction.
    std::string text()
    {
        restore();
        _file.seek(0);
        return _file.readAll().toStdString();
    }

private:
    void restore()
    {
        if (_saved < 0)
            return;
        std::fflush(stderr);
        dup2(_saved, fileno(stderr));
        close(_saved);
        _saved = -1;
    }

    QTemporaryFile _file;
    int _saved = -1;
};
