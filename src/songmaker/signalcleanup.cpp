#include "songmaker/signalcleanup.h"

#include <QFile>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace {

// A build holds two such files at a time; the table is fixed so that the handler touches no
// heap and takes no lock.
constexpr int SLOTS = 16;
constexpr int SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

struct Slot
{
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};

Slot theSlots[SLOTS];

extern "C" void removeScratchAndDie(int signal)
{
    for (Slot &slot : theSlots) {
        if (slot.used)
            unlink(slot.path);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

} // namespace

void SignalCleanup::installHandlers()
{
    struct sigaction action = {};
    action.sa_handler = removeScratchAndDie;
    sigemptyset(&action.sa_mask);
    for (int signal : SIGNALS) {
        // A shell that started the tool in the background set SIGINT to be ignored: keep that.
        struct sigaction previous = {};
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

int SignalCleanup::add(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < SLOTS; ++i) {
        if (!theSlots[i].used) {
            std::memcpy(theSlots[i].path, name.constData(), static_cast<std::size_t>(name.size()) + 1);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            theSlots[i].used = 1;
            return i;
        }
    }
    return -1;
}

void SignalCleanup::remove(int slot)
{
    if (slot >= 0 && slot < SLOTS)
        theSlots[slot].used = 0;
}

SignalCleanup::Deferral::Deferral()
{
    sigset_t held;
    sigemptyset(&held);
    for (int signal : SIGNALS)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &_previous);
}

SignalCleanup::Deferral::~Deferral()
{
    pthread_sigmask(SIG_SETMASK, &_previous, nullptr);
}
