/*
 * Turns folders, audio files and stem files named by the user into one ordered set of tracks. The
 * inputs first become a flat list of candidates, stem files are then split into their streams, and
 * each stream is opened once to measure its length. Naming comes last and its order matters:
 * shared prefixes go first, then tracks are sorted by the instrument their names suggest, then
 * duplicates are numbered. Inputs that can't be read collect as problems while others remain,
 * whereas a broken length or count limit throws.
 */
#include "stems/stemset.h"

#include "base/zelkerror.h"
#include "stems/audiostream.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Minutes and seconds to a tenth, the seconds zero-padded to four characters: 185.2 s gives
// "3:05.2".
QString lengthText(long long frames)
{
    const double seconds = static_cast<double>(frames) / StemSet::RATE;
    const int minutes = static_cast<int>(seconds / 60);
    return QString("%1:%2").arg(minutes).arg(seconds - minutes * 60, 4, 'f', 1, QChar('0'));
}

// One stream still to be opened. Stream 0 is a plain file's audio or a container's first stream;
// an empty givenName means the name is later taken from the file.
struct Candidate
{
    QString path;
    int stream = 0;
    bool container = false;
    // From the stem file's metadata, or "Stem N".
    QString givenName;
};

// Looks at the folder's own files only, not at subfolders, and returns absolute paths.
QStringList audioFilesIn(const QString &folder)
{
    QDir dir(folder);
    QStringList files;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Readable | QDir::Hidden)) {
        // The listing asks for hidden files too, so names starting with a dot have to be dropped
        // here.
        if (StemSet::isAudioFileName(info.fileName()) && !info.fileName().startsWith('.'))
            files << info.absoluteFilePath();
    }
    // "track 2" before "track 10".
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(files.begin(), files.end(),
              [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return files;
}

// Removes what every name starts with up to a separator ("Song - Drums", "Song - Bass").
void removeCommonPrefix(std::vector<StemSet::Stem> &stems)
{
    if (stems.size() < 2)
        return;
    QString prefix = stems[0].name;
    for (const auto &stem : stems) {
        qsizetype n = 0;
        while (n < prefix.size() && n < stem.name.size() && prefix[n].toLower() == stem.name[n].toLower())
            ++n;
        // The prefix only ever shrinks, so after the loop it is what all names share, ignoring
        // case.
        prefix.truncate(n);
    }
    // Back up to just after the last character that is neither letter nor digit, so no word is cut
    // in two: "Song Bass" and "Song Backing" share "Song Ba", but only "Song " goes.
    qsizetype cut = prefix.size();
    while (cut > 0 && prefix[cut - 1].isLetterOrNumber())
        --cut;
    if (cut == 0)
        return;
    // If any name would end up empty, all are left as they are. This also makes rest[0] below
    // valid.
    for (const auto &stem : stems) {
        if (stem.name.mid(cut).trimmed().isEmpty())
            return;
    }
    for (auto &stem : stems) {
        QString rest = stem.name.mid(cut).trimmed();
        rest[0] = rest[0].toUpper();
        stem.name = rest;
    }
}

// Compares each name, ignoring case, with those before it, so the first holder keeps its name:
// three stems called "Vocal" become "Vocal", "Vocal 2" and "Vocal 3".
void makeNamesUnique(std::vector<StemSet::Stem> &stems)
{
    for (std::size_t i = 0; i < stems.size(); ++i) {
        for (int n = 2;; ++n) {
            bool clash = false;
            for (std::size_t j = 0; j < i; ++j)
                clash = clash || stems[j].name.compare(stems[i].name, Qt::CaseInsensitive) == 0;
            if (!clash)
                break;
            // A trailing number is taken off before the new one goes on, so a second "Bass 2" ends
            // as "Bass 3" and not "Bass 2 3".
            stems[i].name = stems[i].name.section(QRegularExpression(" \\d+$"), 0, 0) + QString(" %1").arg(n);
        }
    }
}

} // namespace

bool StemSet::isAudioFileName(const QString &path)
{
    static const QStringList suffixes = {"wav",  "wave", "aif", "aiff", "aifc", "flac", "ogg", "oga",
                                         "opus", "mp3",  "mp4", "m4a",  "caf",  "w64",  "rf64"};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// Makes a readable track name from a path: "03-lead_a.wav" turns into "03 lead a", loses its
// number and ends as "Lead A". The result is never empty and at most 200 characters long.
QString StemSet::nameFromFile(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(".stem.mp4", Qt::CaseInsensitive))
        name.chop(9);
    else if (name.contains('.'))
        name = name.section('.', 0, -2);
    // "lead-a" and "lead_a" are word breaks; in "Song - Bass" the dash stays a dash.
    if (!name.contains(' '))
        name.replace('-', ' ');
    name.replace('_', ' ');
    name = name.simplified();
    // A DAW's track number: "03 Bass", "03-bass".
    static const QRegularExpression number("^\\d{1,3}\\s*[-.]?\\s+(?=\\S)");
    // White space must follow the number, so "808.wav" keeps its name, and so does a four-digit
    // start such as "1999 Mix".
    const QString unnumbered = QString(name).remove(number);
    if (!unnumbered.isEmpty())
        name = unnumbered;
    // Only names entirely in lower case are capitalised; any capital is taken as the intended
    // spelling.
    if (name == name.toLower()) {
        QStringList words = name.split(' ', Qt::SkipEmptyParts);
        for (QString &word : words)
            word[0] = word[0].toUpper();
        name = words.join(' ');
    }
    return name.isEmpty() ? QString("Stem") : name.left(200);
}

// Index of the first category with a key that starts one of the name's words, or -1 if there is
// none. The index is also the sorting rank in collect(), so reordering the table reorders the
// tracks.
int StemSet::category(const QString &name)
{
    static const std::vector<QStringList> categories = {
        {"drum", "kit", "kick", "snare", "hat", "hihat", "cymbal", "overhead", "tom", "perc", "beat", "loop"},
        {"bass", "sub"},
        {"guitar", "gtr"},
        {"key", "piano", "organ", "synth", "pad", "chord", "rhodes", "harmony"},
        {"string", "violin", "viola", "cello", "brass", "horn", "sax", "trumpet", "trombone", "wind",
         "flute"},
        {"lead", "melody", "solo"},
        {"vocal", "vox", "voice", "sing", "choir", "backing", "bv", "rap"},
        {"fx", "sfx", "effect", "other", "noise", "ambience"},
    };
    // Splitting at everything but a to z lets "vox2" and "Drums_L" match.
    const QStringList words = name.toLower().split(QRegularExpression("[^a-z]+"), Qt::SkipEmptyParts);
    // "bass drum" is a drum: the categories are tried in order.
    for (std::size_t c = 0; c < categories.size(); ++c) {
        for (const QString &word : words) {
            for (const QString &key : categories[c]) {
                if (word.startsWith(key))
                    return static_cast<int>(c);
            }
        }
    }
    return -1;
}

QStringList StemSet::inputFiles() const
{
    QStringList files;
    for (const Stem &stem : tracks)
        files << stem.path;
    if (mix)
        files << mix->path;
    // Tracks from one stem file, and its mix, share a path, which should be listed once.
    files.removeDuplicates();
    return files;
}

StemSet StemSet::collect(const QStringList &inputs)
{
    if (inputs.isEmpty())
        throw ZelkError("No stems given: name a folder of stems, audio files or a stem file");
    StemSet set;
    std::vector<Candidate> candidates;
    for (const QString &input : inputs) {
        const QFileInfo info(input);
        if (info.isDir()) {
            const QStringList files = audioFilesIn(input);
            if (files.isEmpty())
                throw ZelkError(input + ": the folder holds no audio files (WAV, AIFF, FLAC, Ogg, Opus, "
                                        "MP3, MP4, M4A)");
            for (const QString &file : files)
                candidates.push_back({file, 0, AudioStream::isContainer(file), QString()});
            if (set.suggestedName.isEmpty())
                set.suggestedName = QDir(info.absoluteFilePath()).dirName();
        } else if (!info.exists()) {
            if (inputs.size() == 1)
                throw ZelkError(input + ": not found");
            set.problems << input + ": not found";
        } else {
            candidates.push_back({info.absoluteFilePath(), 0, AudioStream::isContainer(input), QString()});
        }
        // Stops gathering once the list is far beyond the limit. The exact check waits until stem
        // files are expanded, since one file may yield several tracks.
        if (candidates.size() > static_cast<std::size_t>(MAX_STEMS) * 4)
            break;
    }

    // A stem file opens into its streams: the first is the mix.
    std::vector<Candidate> expanded;
    std::optional<Candidate> mix;
    // Counts gathered files, not inputs, so a folder holding a single stem file is treated like
    // the file itself.
    const bool oneFile = candidates.size() == 1;
    for (const Candidate &candidate : candidates) {
        if (!candidate.container) {
            expanded.push_back(candidate);
            continue;
        }
        QStringList streams;
        try {
            streams = AudioStream::containerStreams(candidate.path);
        } catch (const ZelkError &error) {
            if (oneFile)
                throw;
            set.problems << error.message();
            continue;
        }
        // With just one stream there is no separate mix: the file is an ordinary stem, named after
        // the file.
        if (streams.size() == 1) {
            expanded.push_back(candidate);
            continue;
        }
        // A mix is kept only when its file is the whole set; beside other inputs it would not
        // stand for the sum of all tracks. Stream 0 never becomes a track here.
        if (oneFile)
            mix = Candidate{candidate.path, 0, true, "Mix"};
        for (qsizetype s = 1; s < streams.size(); ++s) {
            const QString name = streams[s].isEmpty() ? QString("Stem %1").arg(s) : streams[s];
            expanded.push_back({candidate.path, static_cast<int>(s), true, name});
        }
        if (set.suggestedName.isEmpty())
            set.suggestedName = nameFromFile(candidate.path);
    }
    if (expanded.size() > static_cast<std::size_t>(MAX_STEMS))
        throw ZelkError(
            QString("%1 stems given; a song holds at most %2 tracks").arg(expanded.size()).arg(MAX_STEMS));

    auto open = [](const Candidate &candidate) {
        Stem stem;
        stem.path = candidate.path;
        stem.stream = candidate.stream;
        stem.container = candidate.container;
        stem.name = candidate.givenName.isEmpty() ? nameFromFile(candidate.path) : candidate.givenName;
        auto audio = AudioStream::open(candidate.path, candidate.stream);
        // Converts native frames to frames at RATE: a file at twice RATE has a scale of 0.5, so
        // 2,000,000 frames count as 1,000,000.
        const double scale = static_cast<double>(RATE) / audio->rate();
        // The limit passed is MAX_FRAMES in the file's own rate plus one second, which leaves the
        // exact comparison to the check after conversion.
        const long long native = audio->measure(static_cast<long long>(MAX_FRAMES / scale) + audio->rate());
        stem.frames = std::llround(static_cast<double>(native) * scale);
        stem.description = audio->description();
        return stem;
    };
    // Names the stream in messages counting from 1, so stream 1 reads "(stream 2)".
    auto where = [](const Candidate &candidate) {
        return candidate.container && candidate.stream > 0
                   ? QString("%1 (stream %2)").arg(candidate.path).arg(candidate.stream + 1)
                   : candidate.path;
    };
    for (const Candidate &candidate : expanded) {
        Stem stem;
        try {
            stem = open(candidate);
        } catch (const ZelkError &error) {
            QString reason = error.message();
            // The ending of the message is all that tells this case from other failures. If its
            // wording changes, an overlong stem is skipped as a problem instead of ending the
            // collection.
            if (reason.endsWith(": too long"))
                throw ZelkError(where(candidate) + ": longer than two hours, the most a stem may last");
            set.problems << reason;
            continue;
        }
        // Unlike an unreadable stem, one that is too short ends the whole collection.
        if (stem.frames < MIN_FRAMES)
            throw ZelkError(where(candidate) + ": " +
                            (stem.frames == 0 ? QString("holds no audio") : "shorter than a second") +
                            "; a stem must be at least a second long");
        if (stem.frames > MAX_FRAMES)
            throw ZelkError(where(candidate) + ": longer than two hours, the most a stem may last");
        set.tracks.push_back(stem);
    }
    if (set.tracks.empty())
        throw ZelkError("No stem could be read:\n  " + set.problems.join("\n  "));
    if (mix) {
        // Losing the mix is no reason to fail, as the tracks are already read. open() throws
        // before the assignment, so set.mix stays unset.
        try {
            set.mix = open(*mix);
        } catch (const ZelkError &error) {
            set.warnings << "the mix in the first stream cannot be read; the tracks' sum is analysed (" +
                                error.message() + ")";
        }
    }
    // Still empty only if no folder and no multi-stream file supplied a name; the first of those
    // wins.
    if (set.suggestedName.isEmpty()) {
        set.suggestedName = set.tracks.size() == 1 ? nameFromFile(set.tracks[0].path)
                                                   : QFileInfo(set.tracks[0].path).absoluteDir().dirName();
    }

    // Names from files: without what they all share, in the usual order when they say it.
    std::vector<Stem> fromFiles;
    // Only names derived from files take part; streams of a stem file keep the names they were
    // given. The copies are matched back by path and stream.
    for (const Stem &stem : set.tracks) {
        if (!stem.container || stem.stream == 0)
            fromFiles.push_back(stem);
    }
    removeCommonPrefix(fromFiles);
    for (Stem &stem : set.tracks) {
        for (const Stem &named : fromFiles) {
            if (named.path == stem.path && named.stream == stem.stream)
                stem.name = named.name;
        }
    }
    // Sorting needs the shared prefix gone: in "Night Drums - Bass" the title would rank every
    // stem as drums. 100 lies above all category indices, so "Foo", "Vocals", "Drums" become
    // "Drums", "Vocals", "Foo".
    std::stable_sort(set.tracks.begin(), set.tracks.end(), [](const Stem &a, const Stem &b) {
        // Names that say nothing keep their place after the ones that do.
        const int ca = category(a.name), cb = category(b.name);
        return (ca < 0 ? 100 : ca) < (cb < 0 ? 100 : cb);
    });
    // Runs after the sort so that the numbers follow the final track order.
    makeNamesUnique(set.tracks);
    // Hues a golden angle apart, so that neighbours differ whatever the count.
    for (std::size_t i = 0; i < set.tracks.size(); ++i)
        set.tracks[i].hue = static_cast<int>(std::fmod(20.0 + 137.508 * static_cast<double>(i), 360.0));

    // The longest track sets the length of the set; the mix has no say in it.
    for (const Stem &stem : set.tracks)
        set.frames = std::max(set.frames, stem.frames);
    // Encoders' padding (an MP3's few milliseconds) is padded without a word.
    constexpr long long UNNOTICED = RATE / 20;
    QStringList shorter;
    for (const Stem &stem : set.tracks) {
        // The tolerance is a twentieth of a second: a stem 40 ms short goes unmentioned, one 60 ms
        // short is listed.
        if (stem.frames + UNNOTICED < set.frames)
            shorter << QString("%1 (%2)").arg(stem.name, lengthText(stem.frames));
    }
    if (!shorter.isEmpty())
        set.warnings << QString("the stems differ in length; padded with silence to %1: %2")
                            .arg(lengthText(set.frames), shorter.join(", "));
    return set;
}
