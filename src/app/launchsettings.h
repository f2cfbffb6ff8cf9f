#pragma once

#include "base/types.h"
#include "songfile/saveflags.h"

#include <QString>
#include <QStringList>

// The command line of this run. Written once by the entry point before any other thread
// exists, read-only afterwards.
struct LaunchSettings
{
    // SaveFlag bits.
    int saveFlags = 0;
    bool artMode = false;
    bool debug = false;
    bool slice = false;
    bool save = false;
    // "-export": export is a keyword.
    bool export_ = false;
    // "-export-stems DIR": one file per track into stemsFolder.
    bool exportStems = false;
    bool saveButton = false;
    QString sliceFile;
    QString loadFile;
    QString saveFile;
    QString exportFile;
    QString stemsFolder;
    // "-mix": the mix that -export renders and -save writes; empty: the song's active mix.
    QString mixName;
    // "-mute TRACK" and "-solo TRACK", each as often as given: -export renders the mix with
    // those tracks muted or soloed, as a listener hears it.
    QStringList muteTracks;
    QStringList soloTracks;
    U32 xmlOffset = 0;

    // ---- Export options: "-format NAME", "-quality N", "-tempo PERCENT", "-pitch SEMITONES",
    // "-loudness LUFS"
    // (see readExportOptions)
    // Empty: the export file's extension decides.
    QString exportFormat;
    QString exportQuality;
    // "-tempo PERCENT" and "-pitch SEMITONES" as given; empty: 100 % and 0 (checked by the
    // export job).
    QString exportTempo;
    QString exportPitch;
    // "-loudness LUFS" as given; empty: the mix's own loudness (checked by the export job).
    QString exportLoudness;
};

extern LaunchSettings theLaunchSettings;

enum class LaunchRequest { Run, PrintVersion, PrintBuild, PrintHelp };

// Resets settings and reads the command line into it. arguments are the process's arguments,
// the invoked executable name first; executablePath is the executable's path from the system.
// Either containing "art-editor" selects art mode. An argument that is no switch but names an
// existing file is loaded as "-load" would. Other arguments, and a switch missing its value
// (which ends the reading), are ignored with a WARN line each. Returns PrintVersion at
// "-v"/"-version", PrintBuild at "--version" and PrintHelp at "-h"/"-help"/"--help", leaving
// the later arguments unread.
LaunchRequest parseLaunchSettings(LaunchSettings &settings, const QStringList &arguments,
                                  const QString &executablePath = QString());

// "Zelk Version 3.0.0 Sep 14 2006 14:42:45 Release\n"
QString versionLine();

// "--version"'s second line: "Build " and the git revision and date the program was built from,
// or that it was built outside a git checkout.
QString buildLine();

// What "--help" prints: every option.
QString usageText();
