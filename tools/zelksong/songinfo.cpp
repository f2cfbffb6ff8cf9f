/*
 * Describes a song file either as JSON or as indented text. The JSON form lets ManifestWriter
 * build the manifest and uses its hooks to add measured facts about audio, pictures and mix
 * timelines; the text form walks the model itself with the same helpers. Both open the song
 * through SongFile first, then add the song's offset in its file to the track offsets. A mix gets
 * a timeline only when the song holds every section it names.
 */
#include "songinfo.h"

#include "base/refcountbuffer.h"
#include "jsontext.h"
#include "manifestwriter.h"
#include "model/song.h"
#include "songfile.h"
#include "songmaker/timeformat.h"
#include "trackaudio.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QTextStream>

#include <map>

namespace {

// Finds the format from the picture's bytes rather than its name. The array only borrows the
// image's memory, so the image must outlive the call; unrecognised data gives an empty string.
QString pictureFormat(const Image *image)
{
    const RefCountBuffer *data = image->data();
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data->data()),
                                               static_cast<qsizetype>(data->size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return QString::fromLatin1(QImageReader::imageFormat(&buffer));
}

// songOffset: where the song lies in its file (a player), so that offsets count from the
// file's start.
QJsonObject audioJson(const TrackAudio &audio, qint64 songOffset)
{
    QJsonObject a;
    a.insert("file", audio.file());
    // With a song at byte 5000000 of a player, a track at 1200 within the song is reported at
    // 5001200. For a song file the added offset is 0.
    a.insert("offset", static_cast<double>(songOffset + audio.offset()));
    a.insert("length", static_cast<double>(audio.length()));
    // Audio that cannot be read keeps its file, offset and length; the problem takes the place of
    // the measured values.
    if (audio.readable()) {
        a.insert("frames", static_cast<double>(audio.frames()));
        a.insert("rate", static_cast<double>(audio.rate()));
        a.insert("channels", audio.channels());
        a.insert("streams", static_cast<double>(audio.links()));
    } else {
        a.insert("problem", audio.problem());
    }
    return a;
}

// The timeline needs every entry's section; a mix file names sections it does not hold.
bool mixTimelineKnown(const Song *song, const Mix *mix)
{
    for (MixSection *entry : mix->mixSections()->items()) {
        // One unknown section rules out the whole timeline, not just its own entry.
        if (!song->sections()->find(entry->name()))
            return false;
    }
    return true;
}

// Where a mix's entries lie on its timeline.
struct Timeline
{
    std::int32_t leadIn = 0;
    std::int32_t tail = 0;
    U32 length = 0;
    // One start and end per mix entry, at the entry's index in mixSections(); text() prints them
    // as half-open ranges.
    std::vector<std::pair<U32, U32>> ranges;
};

// Callers check mixTimelineKnown first, since the ranges depend on the section of each entry.
Timeline timelineOf(const Song *song, const Mix *mix)
{
    // The song answers for the first mix of a name; a saved mix that shares its name with a
    // built-in one is measured in a scratch song of its own.
    std::unique_ptr<Song> scratch;
    // Pointers are compared, not names: find returns one mix for a name, and the queries below can
    // ask only by name.
    if (song->mixes()->find(mix->name()) != mix) {
        // The scratch song gets clones, so the original keeps its own sections and mix. It is
        // declared outside this block because song points at it until the numbers have been copied
        // into t.
        scratch = std::make_unique<Song>("", "", "", "", "", 0.0f);
        for (Section *section : song->sections()->items())
            scratch->sections()->add(section->clone());
        scratch->mixes()->add(mix->clone());
        song = scratch.get();
    }
    Timeline t;
    t.leadIn = song->leadIn(mix->name());
    t.tail = song->tail(mix->name());
    t.length = song->length(mix->name());
    const U32 entries = mix->mixSections()->size();
    for (U32 i = 0; i < entries; ++i) {
        U32 start = 0, end = 0;
        song->sectionRange(i, &start, &end, mix->name());
        t.ranges.emplace_back(start, end);
    }
    return t;
}

QString optionsText(const Options *options, const QString &indent)
{
    // An empty table gives an empty text, and each line ends itself, so callers can append the
    // result after their own line break without a test.
    QString text;
    for (U32 i = 0; i < options->size(); ++i)
        text += indent + options->key(i) + " = " + options->value(i) + "\n";
    return text;
}

} // namespace

QByteArray SongInfo::json(const QString &file)
{
    // Opening comes first: besides loading the model, it points the file factory at a player, on
    // which reading the tracks' audio depends.
    std::unique_ptr<Song> song = SongFile::read(file);
    const qint64 songOffset = SongFile::songOffset(file);
    ManifestWriter::Hooks hooks;
    hooks.track = [songOffset](const Track *track, QJsonObject &t) {
        t.insert("audio", audioJson(TrackAudio(track), songOffset));
    };
    hooks.image = [](const Image *image, QJsonObject &i) {
        QJsonObject picture;
        picture.insert("bytes", static_cast<double>(image->data()->size()));
        picture.insert("width", image->toImage().width());
        picture.insert("height", image->toImage().height());
        picture.insert("format", pictureFormat(image));
        i.insert("picture", picture);
    };
    // The mix hook holds a plain pointer, which stays valid because song owns the model until
    // json() returns.
    const Song *s = song.get();
    hooks.mix = [s](const Mix *mix, QJsonObject &m) {
        // Without a timeline the mix keeps the fields ManifestWriter gave it and just lacks the
        // four added below.
        if (!mixTimelineKnown(s, mix))
            return;
        const Timeline t = timelineOf(s, mix);
        m.insert("leadIn", t.leadIn);
        m.insert("tail", t.tail);
        // A double holds every unsigned 32-bit value exactly, so the cast loses nothing.
        m.insert("length", static_cast<double>(t.length));
        QJsonArray ranges;
        const std::vector<MixSection *> entries = mix->mixSections()->items();
        // timelineOf makes one range per entry, so the same index fits both lists. An entry Verse
        // from 0 to 44100 becomes ["Verse", 0, 44100].
        for (std::size_t i = 0; i < entries.size(); ++i)
            ranges.append(QJsonArray{entries[i]->name(), static_cast<double>(t.ranges[i].first),
                                     static_cast<double>(t.ranges[i].second)});
        m.insert("timeline", ranges);
    };
    QStringList warnings;
    // The list of warnings is filled during this call, so it can be added to the root only
    // afterwards.
    QJsonObject root = ManifestWriter::write(s, hooks, &warnings);
    root.insert("file", file);
    root.insert("fileBytes", static_cast<double>(QFileInfo(file).size()));
    root.insert("player", SongFile::isPlayer(file));
    // Track offsets above count from the start of the file; the song inside a player starts here.
    root.insert("songOffset", static_cast<double>(songOffset));
    if (!warnings.isEmpty())
        root.insert("warnings", QJsonArray::fromStringList(warnings));
    return JsonText::write(root);
}

QString SongInfo::text(const QString &file)
{
    std::unique_ptr<Song> song = SongFile::read(file);
    const qint64 songOffset = SongFile::songOffset(file);
    QString text;
    QTextStream out(&text);
    out << "Song \"" << song->name() << "\"" << (SongFile::isPlayer(file) ? " (carried by a player)" : "")
        << "\n";
    out << "  file: " << file << " (" << QFileInfo(file).size() << " bytes)\n";
    if (SongFile::isPlayer(file))
        out << "  the song starts at byte " << songOffset << " of the player; offsets below count from the "
            << "start of the player\n";
    out << "  identifier: " << song->uuid() << "\n";
    if (!song->parentUuid().isEmpty())
        out << "  parent identifier: " << song->parentUuid() << " (a mix file)\n";
    if (!song->descriptionA().isEmpty())
        out << "  description A: " << song->descriptionA() << "\n";
    if (!song->descriptionB().isEmpty())
        out << "  description B: " << song->descriptionB() << "\n";
    out << "  minimum level: " << song->minimumLevel() << "\n";
    if (song->options()->size() > 0)
        out << "  options:\n" << optionsText(song->options(), "    ");

    const std::vector<Track *> tracks = song->tracks()->items();
    // Each track's audio is examined once and kept at the track's index, for the listing here and
    // for the audio regions at the end.
    std::vector<TrackAudio> audios;
    for (Track *track : tracks)
        audios.emplace_back(track);

    out << "\nTracks (" << tracks.size() << "):\n";
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const Track *track = tracks[t];
        const TrackAudio &audio = audios[t];
        out << "  " << track->order() << ". " << track->name() << "\n";
        out << "    audio: " << track->audioType() << ", " << audio.length() << " bytes at offset "
            << songOffset + audio.offset();
        // An unreadable track is reported in its place and the listing goes on with the next.
        if (audio.readable())
            out << ", " << audio.rate() << " Hz, " << audio.channels() << " channels, "
                << TimeFormat::frames(audio.frames()) << (audio.links() > 1 ? ", chained streams" : "")
                << "\n";
        else
            out << "\n    PROBLEM: " << audio.problem() << "\n";
        out << optionsText(track->options(), "    ");
    }

    out << "\nImages (" << song->images()->size() << "):\n";
    for (Image *image : song->images()->items()) {
        out << "  " << image->name() << ": " << pictureFormat(image) << " " << image->toImage().width() << "x"
            << image->toImage().height() << ", " << image->data()->size() << " bytes\n";
        out << optionsText(image->options(), "    ");
    }

    out << "\nSections (" << song->sections()->size() << "):\n";
    for (Section *section : song->sections()->items()) {
        out << "  " << section->name() << " \"" << section->label() << "\": position "
            << TimeFormat::frames(section->position()) << ", length " << TimeFormat::frames(section->length())
            << "\n";
        out << optionsText(section->options(), "    ");
        for (Group *group : section->groups()->items()) {
            out << "    group " << group->name() << ": at least " << group->min() << ", at most "
                << group->max() << " on\n";
            out << optionsText(group->options(), "      ");
        }
        for (ZelkMap<Part> *parts : section->parts()->items()) {
            for (Part *part : parts->items()) {
                out << "    " << parts->name() << " / " << part->name() << ": " << part->start() << " to "
                    << part->end() << " (" << TimeFormat::clock(part->start()) << " to "
                    << TimeFormat::clock(part->end()) << ")";
                if (!part->group().isEmpty())
                    out << ", group " << part->group();
                // Part times count from the section's start: in a section of 1000 frames, a part
                // from -50 to 1200 is marked both as a pick-up and as ringing on.
                if (part->start() < 0)
                    out << ", pick-up";
                // The cast keeps the comparison signed; against an unsigned 32-bit length, an end
                // of -10 would turn into 4294967286 and count as ringing on.
                if (part->end() > static_cast<qint64>(section->length()))
                    out << ", rings on";
                out << "\n";
                out << optionsText(part->options(), "      ");
            }
        }
    }

    out << "\nMixes (" << song->mixes()->size() << "), active: \"" << song->activeMixName() << "\":\n";
    for (Mix *mix : song->mixes()->items()) {
        out << "  " << mix->name() << (mix->isBuiltIn() ? " (built in)" : " (saved)");
        if (!mix->creator().isEmpty())
            out << " by " << mix->creator();
        out << "\n";
        out << optionsText(mix->options(), "    ");
        const bool known = mixTimelineKnown(song.get(), mix);
        // An unknown timeline has no ranges, so each use of them below must stay behind the test
        // of known.
        const Timeline timeline = known ? timelineOf(song.get(), mix) : Timeline();
        if (known)
            out << "    length " << TimeFormat::frames(timeline.length) << ", lead-in " << timeline.leadIn
                << ", tail " << timeline.tail << "\n";
        const std::vector<MixSection *> entries = mix->mixSections()->items();
        for (U32 i = 0; i < entries.size(); ++i) {
            out << "    " << (i + 1) << ". " << entries[i]->name();
            if (known)
                out << " [" << TimeFormat::clock(timeline.ranges[i].first) << ", "
                    << TimeFormat::clock(timeline.ranges[i].second) << ")";
            QStringList off;
            // Lists the stored states that are off. A part without a state does not appear here,
            // whereas the JSON form gives it as false when the section is known.
            for (ZelkMap<MixPart> *states : entries[i]->parts()->items()) {
                for (MixPart *state : states->items()) {
                    if (!state->isOn())
                        off << states->name() + "/" + state->name();
                }
            }
            if (!off.isEmpty())
                out << ", off: " << off.join(", ");
            out << "\n";
        }
        for (MixTrack *mixTrack : mix->mixTracks()->items()) {
            for (Automation *line : mixTrack->automations()->items()) {
                const Levels *levels = line->levels();
                // The lock covers one line at a time and is released at the end of each pass, also
                // when a line without points is skipped.
                auto guard = levels->lock();
                if (levels->size() == 0)
                    continue;
                out << "    " << mixTrack->name() << " " << line->name() << ":";
                for (U32 i = 0; i < levels->size(); ++i)
                    out << " " << TimeFormat::clock(levels->position(i)) << "=" << levels->value(i);
                out << "\n";
            }
        }
    }

    // The audio regions in file order, so that overlaps and gaps show.
    std::multimap<qint64, QString> regions;
    // Sorted by start, in a multimap so that tracks with the same start all appear. Ends are
    // exclusive: 0 to 5000 and then 5000 to 9000 touch without a gap, while a second start of 4800
    // would show an overlap. Tracks without audio bytes are left out.
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const qint64 start = songOffset + audios[t].offset();
        if (audios[t].length() > 0)
            regions.emplace(
                start,
                QString("%1 to %2: %3").arg(start).arg(start + audios[t].length()).arg(tracks[t]->name()));
    }
    if (!regions.empty()) {
        out << "\nAudio regions:\n";
        for (const auto &[offset, line] : regions)
            out << "  " << line << "\n";
    }
    out.flush();
    return text;
}
