#include "app/batchjobs.h"
#include "app/guistartup.h"
#include "app/launchsettings.h"
#include "app/zelkapplication.h"
#include "base/logger.h"
#include "base/platform.h"
#include "base/virtualfile.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <ctime>

// What zelk-song embed looks for to know a player from any other file.
extern "C" {
[[gnu::used]] const char zelkPlayerMarker[] = "ZELK-PLAYER-EXECUTABLE-1";
}

int main(int argc, char **argv)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    QString executable = executablePathFromSystem();
    if (executable.isEmpty() && argc > 0)
        executable = QFile::decodeName(argv[0]);
    theFileFactory.setExecutablePath(executable);

    // Taken before the application object exists: the toolkit removes the arguments it knows.
    // File names are decoded as the file system encodes them, so they open again unchanged.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QFile::decodeName(argv[i]);
        // Bytes that are not text in that encoding would decode to another name, and a job
        // would write a file of that other name.
        if (i > 0 && QFile::encodeName(arguments.last()) != QByteArrayView(argv[i])) {
            Logger::getLogger("zelk").error(
                "Argument " + QString::number(i) + " is not valid text in the file system's encoding: " +
                QString::fromLatin1(QByteArray(argv[i]).toPercentEncoding("/.-_ ")));
            return 1;
        }
    }

    // Read before the windowless jobs' fallback below sets a platform.
    const QString missingDisplay = missingDisplayMessage();
    useWindowlessPlatformWithoutDisplay();
    ZelkApplication application(argc, argv);

    const LaunchRequest request = parseLaunchSettings(theLaunchSettings, arguments, executable);
    if (request == LaunchRequest::PrintVersion || request == LaunchRequest::PrintBuild) {
        std::fputs(versionLine().toLatin1().constData(), stdout);
        if (request == LaunchRequest::PrintBuild)
            std::fputs(buildLine().toUtf8().constData(), stdout);
        return 0;
    }
    if (request == LaunchRequest::PrintHelp) {
        std::fputs(usageText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (theLaunchSettings.debug)
        openDebugConsole();
    configureLogLevels(theLaunchSettings.debug);

    if (theLaunchSettings.slice || theLaunchSettings.save || theLaunchSettings.export_ ||
        theLaunchSettings.exportStems)
        return runBatchJob(theLaunchSettings);

    if (!missingDisplay.isEmpty()) {
        Logger::getLogger("zelk").error(missingDisplay);
        return 1;
    }
    return runGui(theLaunchSettings, executable);
}
