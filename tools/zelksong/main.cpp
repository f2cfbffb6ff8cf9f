/*
 * Starts the command line tool: sets up logging and signal handlers, decodes the arguments after
 * the program name and returns the command's result as exit code.
 */
#include "base/logger.h"
#include "songmaker/signalcleanup.h"
#include "zelksongcommand.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    configureLogLevels(false);
    SignalCleanup::installHandlers();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    return ZelkSongCommand::run(arguments, stdout, stderr);
}
