/*
 * Small, independent helpers around Linux and Qt start-up: finding the running executable,
 * choosing a display platform, unbuffering standard error and providing memory whose pages are
 * already in place.
 */
#include "base/platform.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

QString executablePathFromSystem()
{
    // Doubles from 256 bytes up to 1 MiB. A result that fills the buffer exactly is not accepted,
    // since it may have been cut.
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return QString();
        if (static_cast<size_t>(length) < buffer.size())
            return QFile::decodeName(QByteArray(buffer.data(), length));
        // readlink truncates silently: retry with room to spare.
        if (buffer.size() >= 1 << 20)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
}

void useWindowlessPlatformWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "minimal");
}

void openDebugConsole()
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// mmap refuses a length of zero, so an empty request takes one byte; _size keeps that adjusted
// value for munmap.
PrefaultedBuffer::PrefaultedBuffer(std::size_t size) : _size(size > 0 ? size : 1)
{
    void *memory =
        mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    _data = static_cast<unsigned char *>(memory);
}

PrefaultedBuffer::~PrefaultedBuffer()
{
    munmap(_data, _size);
}
