#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The stems a song is made from, as the producer hands them over: a folder of audio files,
// several files, or one stem file (MP4 with the mix in its first stream and a track in each
// other). Every file is opened and measured; one that cannot be read is set aside with the
// reason, and the others go on. The tracks are named after their files (or the stem file's
// metadata), put in a sensible order (drums, bass, ... when the names say so, else as listed)
// and given a colour each.
class StemSet
{
public:
    static constexpr int MAX_STEMS = 64;
    static constexpr long RATE = 44100;
    static constexpr long long MIN_FRAMES = RATE;
    static constexpr long long MAX_FRAMES = 2LL * 3600 * RATE;

    struct Stem
    {
        QString name;
        QString path;
        // The audio stream of a container file, counted among its audio streams; 0 otherwise.
        int stream = 0;
        bool container = false;
        // Length at 44,100 Hz.
        long long frames = 0;
        QString description;
        // 0 to 359, distinct between the tracks.
        int hue = 0;
    };

    // Throws a ZelkError for what stops the whole job: no input, a missing folder, a folder
    // without audio, more than 64 stems, a stem shorter than a second or longer than two
    // hours, no stem readable at all.
    static StemSet collect(const QStringList &inputs);

    std::vector<Stem> tracks;
    // The mix stream of a stem file, analysed instead of the tracks' sum.
    std::optional<Stem> mix;
    // "FILE: reason" for every file set aside.
    QStringList problems;
    // Stems padded to the longest, named.
    QStringList warnings;
    // The longest stem's length: the song's.
    long long frames = 0;
    // The song's name as the inputs suggest it (the folder's or the stem file's).
    QString suggestedName;

    // Every file read (so that an output cannot replace one of them).
    QStringList inputFiles() const;

    // "Lead A" from "03_lead-a.wav" and the like (the common prefix of a set is removed by
    // collect()).
    static QString nameFromFile(const QString &path);
    // The place of a track name in the usual order (drums first); -1 for a name that says
    // nothing.
    static int category(const QString &name);
    static bool isAudioFileName(const QString &path);
};
