#pragma once

#include <QString>

#include <optional>

class Progress;

// Makes a song file from a manifest and its stems: reads and checks the manifest, measures
// every stem (all must be one recording of the same length, unless the manifest pads them),
// encodes or copies each into a temporary file, builds the model's tracks over them and has
// the song file writer chain the audio in, so that the tool and the player share one
// format. The output appears only once it is complete and reads back.
class SongBuilder
{
public:
    struct Settings
    {
        // Overrides the manifest's quality.
        std::optional<float> quality;
    };

    // Throws a message naming the manifest field or file at fault (FileNotFoundException for
    // a missing manifest). Returns a one-line summary of what was written.
    static QString build(const QString &manifest, const QString &output, const Settings &settings,
                         Progress &progress);
};
