#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The command line of zelk-song: build, check, info, unpack, embed. Kept apart from main so that the
// tests can run a command in-process.
class ZelkSongCommand
{
public:
    enum ExitCode { OK = 0, FAILED = 1, USAGE = 2 };

    // arguments without the program name. Writes results to out and messages to err; returns
    // the exit code. Every failure is one clear message; nothing is thrown.
    static int run(const QStringList &arguments, FILE *out, FILE *err);

    static QString usage();
};
