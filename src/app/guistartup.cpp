#include "app/guistartup.h"

#include "app/launchsettings.h"
#include "app/zelkapplication.h"
#include "base/embeddedsong.h"
#include "base/logger.h"
#include "base/version.h"
#include "doc/zelkdoc.h"
#include "gui/arteditor/zelkartwindow.h"
#include "gui/desktop/mprisservice.h"
#include "gui/dialogs/zelkdocdialogs.h"
#include "gui/widgets/pictures.h"
#include "gui/windows/zelkwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStringList>

#include <algorithm>
#include <memory>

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

int runGui(const LaunchSettings &settings, const QString &executable)
{
    Logger &log = Logger::getLogger("zelk");
    auto splash = std::make_unique<QSplashScreen>(splashPicture());
    // Painted as soon as events run: the song's loading window lets them through.
    splash->show();

    int exitCode = 0;
    {
        ZelkDoc doc(new ZelkDocDialogs);
        // Media keys and the desktop's media widget; the player works without them. They
        // outlive the window, which borrows them.
        MprisService mediaControls;
        std::unique_ptr<ZelkWindow> window;
        if (settings.artMode)
            window = std::make_unique<ZelkArtWindow>(&doc);
        else
            window = std::make_unique<ZelkWindow>(&doc);
        window->setSettings({settings.saveFlags, settings.saveButton, settings.artMode});
        ZelkApplication::instance()->setWindow(window.get());
        QString reason;
        if (mediaControls.registerOn(QDBusConnection::sessionBus(), &reason))
            window->attachMediaControls(&mediaControls);
        else
            log.info("No desktop media controls: " + reason);

        const StartFile start = chooseStartFile(settings.loadFile, executable);
        if (start.source != StartFile::None) {
            log.info("Loading file from main");
            window->load(start.name, false);
        }

        const QRect area = window->screen()->availableGeometry();
        const QSize size(std::min(1200, area.width()),
                         std::min(std::max(window->sizeHint().height(), 750), area.height()));
        window->resize(size);
        window->show();
        window->resize(size);
        // Before any box or dialog, which the splash would otherwise cover.
        splash->finish(window.get());
        splash.reset();

        // A file the user named must not fail without a word.
        const QString error = window->lastLoadError();
        if (start.source == StartFile::CommandLine && !error.isEmpty() && error != "Aborted")
            QMessageBox::warning(window.get(), "Load Error", error, QMessageBox::Ok);
        if (start.source == StartFile::None)
            window->slotLoad();

        exitCode = QApplication::exec();
        ZelkApplication::instance()->setWindow(nullptr);
    }
    return exitCode;
}
