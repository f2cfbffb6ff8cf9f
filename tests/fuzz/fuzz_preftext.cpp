// libFuzzer target for the preference text parser: any bytes must give a tree or false, never
// a crash, a hang or unbounded memory. A tree that was read must be written and read back.
#include "prefs/preferences.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QString scratchFile(const char *what)
{
    return QDir::tempPath() +
           QString("/fuzz_preftext_%1_%2.txt").arg(static_cast<long long>(getpid())).arg(what);
}

bool writeBytes(const QString &name, const std::uint8_t *data, std::size_t size)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString input = scratchFile("in");
    static const QString output = scratchFile("out");
    if (!writeBytes(input, data, size))
        std::abort();
    Preferences tree;
    if (!tree.loadText(input))
        return 0;
    // Names the text form cannot carry (a leading digit, "true") make the write refuse.
    if (!tree.saveText(output))
        return 0;
    Preferences again;
    if (!again.loadText(output)) {
        std::fprintf(stderr, "text written from a tree does not read back\n");
        std::abort();
    }
    return 0;
}
