#include "app/guistartup.h"

#include "base/embeddedsong.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString missingDisplayMessage()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return QString();
    }
    return "No display to show the player window on (neither DISPLAY nor WAYLAND_DISPLAY is set). "
           "Start zelk from a desktop session, or use a batch job: zelk --help lists them.";
}

StartFile chooseStartFile(const QString &loadFile, const QString &executable)
{
    if (!loadFile.isEmpty())
        return {StartFile::CommandLine, loadFile};
    if (executable.isEmpty())
        return {};
    if (locateEmbeddedSong(executable).found)
        return {StartFile::Embedded, executable};
    const QDir folder = QFileInfo(executable).absoluteDir();
    const QStringList songs = folder.entryList(QStringList("*.zlk"), QDir::Files | QDir::Hidden, QDir::Unsorted);
    if (songs.size() != 1)
        return {};
    return {StartFile::BesideExecutable, folder.filePath(songs.first())};
}
