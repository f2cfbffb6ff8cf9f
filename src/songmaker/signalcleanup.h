#pragma once

#include <QString>

#include <csignal>

// Files that must not outlive the process: a build's scratch audio and the output written under
// a temporary name. Their owners remove them when they finish; when the process is stopped by
// SIGINT, SIGTERM or SIGHUP (Ctrl-C, kill, a closed terminal), the handler that
// installSignalCleanup() sets removes them before the process ends with that signal.
//
// Threads: add and remove from one thread (the command's); the handler only reads the table.
namespace SignalCleanup {

// Sets the handlers; once per process, by the tool's entry point.
void installHandlers();

// Returns a slot for remove(); -1 when the table is full (the file is then only removed by its
// owner).
int add(const QString &path);
void remove(int slot);

// Holds the signals back in the calling thread while it lives: make a file and add() it under
// one, so that a signal between the two cannot leave the file behind.
class Deferral
{
public:
    Deferral();
    ~Deferral();
    Deferral(const Deferral &) = delete;
    Deferral &operator=(const Deferral &) = delete;

private:
    sigset_t _previous;
};

} // namespace SignalCleanup
