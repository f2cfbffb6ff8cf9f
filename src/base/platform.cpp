#include "base/platform.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <vector>

QString executablePathFromSystem()
{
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

void useOffscreenPlatformWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void openDebugConsole()
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}
