#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class Progress;
struct Manifest;

// Makes a song file from a manifest and its stems: reads and checks the manifest, measures
// every stem (all must be one recording of the same length, unless the manifest pads them),
// encodes the stems that need it in parallel (one worker per core) and copies the rest, in
// track order, into a scratch file beside the output, builds the model's tracks over it and
// has the song file writer chain the audio in, so that the tool and the player share one
// format. The output appears only once it is complete and reads back; the bytes do not
// depend on the number of workers.
class SongBuilder
{
public:
    struct Settings
    {
        // Overrides the manifest's quality.
        std::optional<float> quality;
        // Warnings are errors.
        bool strict = false;
        // Encoding workers; 0: one per core.
        unsigned jobs = 0;
    };

    // Everything build() checks, without encoding or writing anything. Throws the first
    // problem; fills warnings (in strict mode they are thrown as one error). Returns a
    // one-line summary.
    static QString check(const QString &manifest, const Settings &settings, QStringList *warnings);

    // Throws a message naming the manifest field or file at fault (FileNotFoundException for
    // a missing manifest). Returns a one-line summary of what was written.
    static QString build(const QString &manifest, const QString &output, const Settings &settings,
                         Progress &progress, QStringList *warnings);
    // The same from a manifest already read (ManifestReader::parse).
    static QString build(Manifest manifest, const QString &output, const Settings &settings,
                         Progress &progress, QStringList *warnings);
};
