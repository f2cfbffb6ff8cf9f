#pragma once

#include "stems/stemanalysis.h"

#include <QString>

#include <vector>

// Sections from a label or marker list as audio editors export it: one label a line,
// "START<tab>END<tab>NAME" with times in seconds (a region per section, kept exactly), or
// markers "TIME<tab>NAME" / START equal to END (each section runs to the next marker, the last
// to the end). Lines starting with a backslash (an editor's frequency lines) and empty lines are
// skipped. The file is untrusted: every problem is a ZelkError naming the file and line.
class LabelFile
{
public:
    static constexpr int MAX_SECTIONS = 1000;

    // frames: the recording's length at 44,100 Hz; no section may run past it.
    static std::vector<StemSection> read(const QString &path, long long frames);
    static std::vector<StemSection> parse(const QByteArray &text, const QString &path, long long frames);
};
