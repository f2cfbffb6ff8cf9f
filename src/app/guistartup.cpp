#include "app/guistartup.h"

#include "base/embeddedsong.h"
#include "base/version.h"
#include "gui/widgets/pictures.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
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

QPixmap splashPicture()
{
    installFontSubstitutes();
    QPixmap picture = loadPicture(":/gui_images/splash.png");
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    // Inclusive pixel rows 240 to 260 and 270 to 285, the whole width.
    p.setFont(QFont("Arial", 28, QFont::Bold));
    p.drawText(QRect(0, 240, 600, 21), Qt::AlignCenter | Qt::TextDontClip, ZELK_VERSION);
    p.setFont(QFont("Arial", 18, QFont::Normal));
    p.drawText(QRect(0, 270, 600, 16), Qt::AlignCenter | Qt::TextDontClip,
               QString(ZELK_BUILD_DATE) + " " + ZELK_BUILD_TIME);
    return picture;
}
