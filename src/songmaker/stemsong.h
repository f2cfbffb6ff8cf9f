#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

class Progress;
class StemSet;
struct StemStructure;

// `zelk-song from-stems`: a song from a folder of stems, several audio files or a stem file.
// Reads the stems (StemSet), finds the tempo, bars and sections (StemAnalysis) or takes them
// from a label file, writes the manifest that says so and builds it through SongBuilder, as
// `build` would.
class StemSong
{
public:
    enum class Sections { Auto, None, File };

    struct Settings
    {
        QStringList inputs;
        QString output;
        std::optional<double> bpm;
        Sections sections = Sections::Auto;
        QString labelFile;
        QString name;
        // Where to write the manifest made (empty: none written).
        QString manifest;
        bool strict = false;
        unsigned jobs = 0;
        bool quiet = false;
    };

    // Throws a ZelkError; fills report with what was found (tracks, tempo, sections) and
    // warnings with what the producer should know. Returns the builder's summary.
    static QString make(const Settings &settings, Progress &progress, QStringList *report,
                        QStringList *warnings);

    // The manifest for the stems and their structure. Stem paths are relative to manifestDir
    // when it is given, else absolute.
    static QJsonObject manifest(const StemSet &stems, const StemStructure &structure, const QString &name,
                                const QString &manifestDir);
};
