/*
 * Turns a JSON song manifest into a Manifest: a complete Song with sections, parts, images and
 * mixes, along with the tracks' stem details, the input files and any warnings.
 * ManifestReader::read() fetches the bytes, parse() makes a JSON document of them, and a Reader
 * walks that document once. The Reader's order is fixed, because each stage looks up names from
 * earlier ones: tempo options, tracks, images, sections, then mixes. Contradictions are thrown at
 * once with the field's path, while things that are merely doubtful are collected as warnings and
 * reading goes on.
 */
#include "songmaker/manifestreader.h"

#include "base/virtualfile.h"
#include "songmaker/jsoncursor.h"
#include "songmaker/timeparser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <map>

namespace {

// A manifest is a hand-written text; anything larger is not one.
constexpr qint64 MAX_MANIFEST_BYTES = 16 * 1024 * 1024;

// Options are stored as text, so the JSON types are flattened here: true becomes "true", 120
// becomes "120", 0.5 becomes "0.5". Null, arrays and objects are refused.
QString optionText(const JsonCursor &value)
{
    const QJsonValue &v = value.value();
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? "true" : "false";
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers below 1e15 are printed as integers, without an exponent. The rest get at
        // most 15 significant digits, which keeps 0.1 as "0.1" instead of showing its binary
        // rounding error.
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    value.fail("an option's value must be a string, a number or true/false");
}

// Options are an object {"key": "value"} or, where their order matters, an array of
// ["key", "value"] pairs.
void readOptions(const JsonCursor &cursor, Options *options)
{
    // Absent or null options leave the target as it is, so callers can pass member("options")
    // without testing for it first.
    if (cursor.isNull())
        return;
    if (cursor.value().isObject()) {
        for (const auto &[key, value] : cursor.members())
            options->set(key, optionText(value));
        return;
    }
    if (!cursor.value().isArray())
        cursor.fail(
            "options must be an object {\"key\": \"value\"} or an array of [\"key\", \"value\"] pairs");
    for (const JsonCursor &pair : cursor.elements()) {
        if (!pair.value().isArray() || pair.value().toArray().size() != 2)
            pair.fail("expected a pair [\"key\", \"value\"]");
        const QList<JsonCursor> items = pair.elements();
        const QString key = items[0].toString();
        // Only the array form needs this check, since a QJsonObject holds one value per key.
        if (options->has(key))
            items[0].fail("the option \"" + key + "\" is given twice");
        options->set(key, optionText(items[1]));
    }
}

// Reads the number back from the stored text, so that 120 and "120" in the manifest are equally
// good. The options field is needed only to place the error.
double positiveOption(const Options *options, const QString &key, const JsonCursor &optionsField)
{
    bool ok = false;
    const double value = options->get(key).trimmed().toDouble(&ok);
    if (!ok || !(value > 0) || !std::isfinite(value))
        optionsField.member(key).fail("must be a positive number, found \"" + options->get(key) + "\"");
    return value;
}

// The state of reading one manifest. The helpers fill _manifest and _song in place and depend on
// the order in which read() calls them. A Reader serves a single read(), which moves the manifest
// out at its end.
class Reader
{
public:
    // Relative paths in a manifest are resolved against the manifest's own folder, not the working
    // directory.
    Reader(const QString &file) : _file(file), _dir(QFileInfo(file).absoluteDir()) {}

    Manifest read(const JsonCursor &root);

private:
    void readTracks(const JsonCursor &list);
    void readImages(const JsonCursor &list);
    void readSections(const JsonCursor &list);
    void readParts(const JsonCursor &field, Section *section);
    void readMixes(const JsonCursor &list);
    Mix *readMix(const JsonCursor &field);
    MixSection *readEntry(const JsonCursor &field);
    void readMixTracks(const JsonCursor &mixField, Mix *mix);
    Levels *readPoints(const JsonCursor &field);
    void checkPointsWithin(Mix *mix);
    void checkImageNames(const JsonCursor &root);
    void checkGroups();
    void warn(const JsonCursor &field, const QString &problem);
    QString path(const JsonCursor &field);
    void requireTrack(const JsonCursor &field, const QString &name);

    QString _file;
    QDir _dir;
    Manifest _manifest;
    // Borrowed from _manifest.song. It is null until read() has built the song, so no helper that
    // touches the song may run earlier.
    Song *_song = nullptr;
    // Default-constructed unless the song's options give "bpm"; read() replaces it before the
    // first time is parsed.
    TimeParser _times;
    // In manifest order and parallel to _manifest.tracks. Part maps, entry states and mix tracks
    // are created by walking this list.
    QStringList _trackNames;
    // The points of the mix being read, checked against its length once it is complete.
    std::vector<std::pair<JsonCursor, U32>> _mixPoints;
};

void Reader::warn(const JsonCursor &field, const QString &problem)
{
    _manifest.warnings << _file + ": " + (field.path().isEmpty() ? QString() : field.path() + ": ") + problem;
}

// Resolves a file name and also records it in the manifest's inputs, so stems and images should go
// through here. In the folder /songs/x, "../stems/a.wav" becomes "/songs/stems/a.wav". Whether the
// file exists is not looked at.
QString Reader::path(const JsonCursor &field)
{
    const QString name = field.toName();
    const QString absolute = QDir::cleanPath(_dir.absoluteFilePath(name));
    _manifest.inputs << absolute;
    return absolute;
}

// Callers rely on this before they look a track up in a part or state map: the maps hold an entry
// for exactly the names in _trackNames, and the result of find() is used without a null test.
void Reader::requireTrack(const JsonCursor &field, const QString &name)
{
    if (!_trackNames.contains(name))
        field.fail("no track named \"" + name + "\"");
}

// Builds the song from the top-level fields and then runs the stages in order of dependence. The
// first error thrown abandons the whole manifest.
Manifest Reader::read(const JsonCursor &root)
{
    root.requireObject();
    root.allowOnly({"format", "name", "identifier", "parentIdentifier", "descriptionA", "descriptionB",
                    "minimumLevel", "options", "quality", "pad", "tracks", "images", "sections", "mixes",
                    "activeMix"});
    // "format" may be left out, which is taken as format 1. Any other number is refused before
    // further fields are interpreted.
    if (root.has("format") && root.member("format").toU32() != 1)
        root.member("format").fail("this tool reads manifests of format 1");
    _manifest.file = _file;
    _manifest.inputs << _file;

    const QString name = root.member("name").toName();
    const QString identifier = root.member("identifier").toName();
    // An absent field gives an empty but non-null string.
    auto optionalText = [&](const char *key) {
        return root.has(key) ? root.member(key).toString() : QString("");
    };
    float minimumLevel = 0;
    if (root.has("minimumLevel")) {
        const double level = root.member("minimumLevel").toNumber();
        // Written as a negated range so that a value that compares false with everything is
        // refused as well.
        if (!(level >= 0 && level <= 1))
            root.member("minimumLevel").fail("must lie between 0 and 1");
        minimumLevel = static_cast<float>(level);
    }
    if (root.has("quality")) {
        const double quality = root.member("quality").toNumber();
        if (!(quality >= -0.1 && quality <= 1.0))
            root.member("quality").fail("the Ogg Vorbis quality lies between -0.1 and 1");
        _manifest.quality = static_cast<float>(quality);
    } else {
        _manifest.quality = ManifestReader::DEFAULT_QUALITY;
    }
    if (root.has("pad"))
        _manifest.pad = root.member("pad").toBool();

    _manifest.song =
        std::make_unique<Song>(name, optionalText("descriptionA"), identifier,
                               optionalText("parentIdentifier"), optionalText("descriptionB"), minimumLevel);
    _song = _manifest.song.get();
    // When "options" is absent this is an undefined cursor, which readOptions() accepts as nothing
    // to do.
    const JsonCursor options = root.member("options");
    readOptions(options, _song->options());
    // The tempo has to be settled before readSections() and readMixes(), which parse times. A
    // "beats_per_bar" without "bpm" is stored as an option but not checked or used here. With
    // "bpm" alone a bar has 4 beats, so at 120 it lasts 2 seconds.
    if (_song->options()->has("bpm")) {
        const double bpm = positiveOption(_song->options(), "bpm", options);
        const double beatsPerBar = _song->options()->has("beats_per_bar")
                                       ? positiveOption(_song->options(), "beats_per_bar", options)
                                       : 4.0;
        _times = TimeParser(bpm, beatsPerBar);
    }

    // Tracks come first: readSections() makes a part map per track and readMixes() a mix track per
    // track, both from _trackNames.
    readTracks(root.member("tracks"));
    if (root.has("images"))
        readImages(root.member("images"));
    // Runs even without "images", so that an option naming a picture is caught in that case too.
    // It needs the track options and the images to be read already.
    checkImageNames(root);
    readSections(root.member("sections"));
    readMixes(root.member("mixes"));

    // Overrides the choice made by readMixes(), which activates the first mix listed, or
    // "Default".
    if (root.has("activeMix")) {
        const JsonCursor active = root.member("activeMix");
        const QString mixName = active.toName();
        if (!_song->mixes()->find(mixName))
            active.fail("no mix named \"" + mixName + "\"");
        _song->setActiveMix(mixName);
    }
    // Waits until all mixes exist, because it compares each mix entry with the groups of its
    // section.
    checkGroups();
    return std::move(_manifest);
}

// The options that name an image: a misspelt name would leave the player without its picture.
void Reader::checkImageNames(const JsonCursor &root)
{
    // The options have already been flattened to text, so the JSON field is passed along just to
    // say where the bad name stands.
    auto check = [&](const Options *options, const JsonCursor &field, const char *key) {
        if (!options->has(key))
            return;
        const QString name = options->get(key);
        if (_song->images()->find(name))
            return;
        QStringList names;
        for (Image *image : _song->images()->items())
            names << "\"" + image->name() + "\"";
        const JsonCursor optionsField = field.member("options");
        // In the array form there is no member to ask for a path, so one is put together, such as
        // "options.BandImage". That is also why the error is thrown directly and not through a
        // cursor's fail().
        const QString where = optionsField.value().isObject() ? optionsField.member(key).path()
                                                              : optionsField.path() + "." + key;
        throw ZelkError(_file + ": " + where + ": names no image of the manifest: \"" + name + "\"" +
                        (names.isEmpty() ? QString(" (the manifest has no \"images\")")
                                         : "; its images: " + names.join(", ")));
    };
    for (const char *key : {"BandImage", "BandTilingImage", "BackgroundImage", "TrackListBackgroundImage"})
        check(_song->options(), root, key);
    // readTracks() has pushed one ManifestTrack per element in the same order, so index i means
    // the same track in both lists. It has also made sure that "tracks" is an array.
    const QList<JsonCursor> tracks = root.member("tracks").elements();
    for (qsizetype i = 0; i < tracks.size(); ++i)
        check(_manifest.tracks[static_cast<std::size_t>(i)].options.get(), tracks[i], "image");
}

// The player keeps a group's bounds when the listener switches a part, but plays a mix as it
// is given: a mix that breaks them (the implicit "Default" one too) is most likely a mistake.
void Reader::checkGroups()
{
    for (Mix *mix : _song->mixes()->items()) {
        const std::vector<MixSection *> entries = mix->mixSections()->items();
        for (std::size_t e = 0; e < entries.size(); ++e) {
            // Found without fail, since readEntry() refuses an entry whose section does not exist.
            Section *section = _song->sections()->find(entries[e]->name());
            for (Group *group : section->groups()->items()) {
                QStringList on;
                U32 members = 0;
                // The outer map goes by track and the inner one by part, so a group may span
                // several tracks and its count is taken over all of them.
                for (ZelkMap<Part> *parts : section->parts()->items()) {
                    for (Part *part : parts->items()) {
                        if (part->group() != group->name())
                            continue;
                        // Counts the group's parts whether on or off, for the "has 2 of its 3
                        // parts on" wording.
                        ++members;
                        const ZelkMap<MixPart> *states = entries[e]->parts()->find(parts->name());
                        // A part without a state in the entry counts as off.
                        const MixPart *state = states ? states->find(part->name()) : nullptr;
                        if (state && state->isOn())
                            on << parts->name() + "/" + part->name();
                    }
                }
                const U32 count = static_cast<U32>(on.size());
                // With min 0 and max 1, one part on passes, while two parts on lead to the warning
                // "at most 1 may be".
                if (count >= group->min() && count <= group->max())
                    continue;
                // Only one bound can be broken at a time, because readSections() refuses a group
                // whose min exceeds its max. Testing max is therefore enough to choose the
                // wording.
                const QString bound = count > group->max() ? QString("at most %1 may be").arg(group->max())
                                                           : QString("at least %1 must be").arg(group->min());
                _manifest.warnings
                    << QString("%1: mix \"%2\", entry %3 (section \"%4\"): group \"%5\" has %6 of its %7 "
                               "parts on%8; %9")
                           .arg(_file, mix->name())
                           .arg(e + 1)
                           .arg(section->name(), group->name())
                           .arg(count)
                           .arg(members)
                           .arg(on.isEmpty() ? QString() : " (" + on.join(", ") + ")", bound);
            }
        }
    }
}

// Points after the end of the mix's timeline never play.
void Reader::checkPointsWithin(Mix *mix)
{
    // Song::length() takes the name of a mix in the song, and the mix being checked has not been
    // added to _song yet. A throwaway song with clones of the sections and the mix answers the
    // question and leaves the real ones untouched.
    Song scratch("", "", "", "", "", 0.0f);
    for (Section *section : _song->sections()->items())
        scratch.sections()->add(section->clone());
    scratch.mixes()->add(mix->clone());
    const U32 length = scratch.length(mix->name());
    for (const auto &[field, position] : _mixPoints) {
        // A point exactly at the end is accepted: in a mix of 48000 frames, 48000 passes and 48001
        // is warned about.
        if (position > length)
            warn(field, QString("the point at %1 frames lies past the end of the mix (%2 frames)")
                            .arg(position)
                            .arg(length));
    }
    // The list belongs to one mix. Left in place, these points would be measured against the next
    // mix's length as well.
    _mixPoints.clear();
}

void Reader::readTracks(const JsonCursor &list)
{
    // Tested ahead of elements(), which would complain about "expected an array, found missing"
    // and not say what a song needs.
    if (list.isNull())
        list.fail("a song needs at least one track");
    const QList<JsonCursor> tracks = list.elements();
    if (tracks.isEmpty())
        list.fail("a song needs at least one track");
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const JsonCursor &field = tracks[i];
        field.allowOnly({"name", "order", "stem", "stream", "copy", "options"});
        ManifestTrack track;
        track.name = field.member("name").toName();
        if (_trackNames.contains(track.name))
            field.member("name").fail("there is already a track named \"" + track.name + "\"");
        // Without "order" a track takes its zero-based place in the list, so the third track gets
        // 2.
        track.order = field.has("order") ? field.member("order").toU32() : static_cast<U32>(i);
        track.stem = path(field.member("stem"));
        track.copy = field.has("copy") && field.member("copy").toBool();
        if (field.has("stream")) {
            // The limit of 1000 also keeps the cast to int within range. When "stream" is absent,
            // the ManifestTrack keeps its initial value.
            const U32 stream = field.member("stream").toU32();
            if (stream > 1000)
                field.member("stream").fail("is not an audio stream of a stem file");
            track.stream = static_cast<int>(stream);
        }
        track.options = std::make_unique<Options>();
        readOptions(field.member("options"), track.options.get());
        // The builder measures the encoded stream itself.
        if (track.options->has("file_length"))
            field.member("options").member("file_length").fail("is set by the tool from the encoded audio");
        // Kept as text because the cursors end with the reading. Manifest::error() takes such a
        // path, so a later complaint can still name the track's field.
        track.field = field.path();
        // The name and the track are appended together, after all checks, which keeps _trackNames
        // and _manifest.tracks parallel.
        _trackNames << track.name;
        _manifest.tracks.push_back(std::move(track));
    }
}

// Loads each picture right away through Image::fromFile(), so a missing or undecodable file is
// reported during reading and at the "file" field that names it.
void Reader::readImages(const JsonCursor &list)
{
    // Names need to be unique because checkImageNames() and the options refer to images by name.
    QSet<QString> names;
    for (const JsonCursor &field : list.elements()) {
        field.allowOnly({"name", "file", "options"});
        const QString name = field.member("name").toName();
        if (names.contains(name))
            field.member("name").fail("there is already an image named \"" + name + "\"");
        names.insert(name);
        const JsonCursor fileField = field.member("file");
        const QString file = path(fileField);
        Image *image = nullptr;
        try {
            image = Image::fromFile(name, file);
        } catch (const FileNotFoundException &e) {
            fileField.fail(e.message());
        } catch (const ZelkError &error) {
            // The decoder's terse message is recognised by its exact text. If that text changes in
            // Image, the failure is still reported, but with the raw wording.
            fileField.fail(
                file + ": " +
                (error.message() == "Bad encoding" ? "not a picture that can be decoded" : error.message()));
        }
        _song->images()->add(image);
        readOptions(field.member("options"), image->options());
    }
}

// Creates the sections in listed order, each with its groups and parts. Names must be unique,
// since arrangements refer to sections by name.
void Reader::readSections(const JsonCursor &list)
{
    if (list.isNull())
        list.fail("a song needs at least one section");
    const QList<JsonCursor> sections = list.elements();
    if (sections.isEmpty())
        list.fail("a song needs at least one section");
    QSet<QString> names;
    // Where the next section begins if it gives no position: at the end of the one listed before
    // it. Sections of 1000 and 500 frames start at 0 and 1000; if the second says 5000, a third
    // starts at 5500. It is 64 bits wide so that the sum of two U32 values cannot wrap.
    quint64 nextPosition = 0;
    for (const JsonCursor &field : sections) {
        field.allowOnly({"name", "label", "position", "length", "options", "groups", "parts"});
        const QString name = field.member("name").toName();
        if (names.contains(name))
            field.member("name").fail("there is already a section named \"" + name + "\"");
        names.insert(name);
        const QString label = field.has("label") ? field.member("label").toString() : name;
        quint64 position = nextPosition;
        if (field.has("position"))
            position = _times.unsignedFrames(field.member("position"));
        else if (position > 4294967295ull)
            field.fail("the section would begin beyond the largest position; give its \"position\"");
        const U32 length = _times.unsignedFrames(field.member("length"));
        // A section without length is refused. readEntry() and the mixes can therefore count on
        // each section taking up time.
        if (length == 0)
            field.member("length").fail("a section must be at least one frame long");
        // Must precede the cast of position to U32 below. The addition is done in 64 bits, so an
        // end past the limit shows up here and does not wrap to a small number.
        if (position + length > 4294967295ull)
            field.fail("the section ends beyond the largest position (4294967295 frames)");
        nextPosition = position + length;

        auto *section = new Section(name, label, static_cast<U32>(position), length);
        _song->sections()->add(section);
        readOptions(field.member("options"), section->options());

        // Groups are read before the parts, because readParts() checks each part's "group" against
        // them.
        if (field.has("groups")) {
            for (const JsonCursor &groupField : field.member("groups").elements()) {
                groupField.allowOnly({"name", "min", "max", "options"});
                const QString groupName = groupField.member("name").toName();
                if (section->groups()->find(groupName))
                    groupField.member("name").fail("there is already a group named \"" + groupName + "\"");
                // "min" is optional and defaults to 0, whereas "max" is required: an absent one
                // fails in toU32().
                const U32 min = groupField.has("min") ? groupField.member("min").toU32() : 0;
                const U32 max = groupField.member("max").toU32();
                if (min > max)
                    groupField.fail(QString("min (%1) is greater than max (%2)").arg(min).arg(max));
                auto *group = new Group(groupName, min, max);
                section->groups()->add(group);
                readOptions(groupField.member("options"), group->options());
            }
        }
        // Gets the whole section field and not just "parts", because leaving "parts" out has a
        // meaning of its own.
        readParts(field, section);
    }
}

// Fills the section's part maps. Leaving "parts" out gives every track one part across the
// section. Once "parts" is present, a track it does not mention stays silent in this section.
void Reader::readParts(const JsonCursor &sectionField, Section *section)
{
    // Every section holds a part map for every track, empty where the track is silent.
    for (const QString &track : _trackNames)
        section->parts()->add(new ZelkMap<Part>(track));

    // Signed and 64 bits wide, because a part's start can be negative and is added to a position
    // that may lie near the top of the U32 range.
    const std::int64_t position = section->position();
    const std::int64_t length = section->length();
    if (!sectionField.has("parts")) {
        // The default part bears the section's name and belongs to no group. Part times are signed
        // 32-bit numbers, so the length is capped at INT32_MAX.
        for (const QString &track : _trackNames)
            section->parts()->find(track)->add(
                new Part(section->name(), 0,
                         static_cast<std::int32_t>(std::min<std::int64_t>(length, INT32_MAX)), ""));
        return;
    }
    for (const auto &[track, value] : sectionField.member("parts").members()) {
        requireTrack(value, track);
        ZelkMap<Part> *map = section->parts()->find(track);
        QList<JsonCursor> parts;
        // A track with a single part may give the object itself in place of an array with one
        // element.
        if (value.value().isObject())
            parts << value;
        else
            parts = value.elements();
        for (const JsonCursor &field : parts) {
            field.allowOnly({"name", "start", "end", "group", "options"});
            // An unnamed part takes the section's name. Two unnamed parts on one track therefore
            // collide in the check below, and its message asks for names.
            const QString name = field.has("name") ? field.member("name").toName() : section->name();
            for (Part *other : map->items()) {
                if (other->name() == name)
                    field.fail("the track already has a part named \"" + name +
                               "\" in this section; give each part its own \"name\"");
            }
            // May be negative, for a part that begins ahead of its section. With the section at
            // 1000, a start of -400 reads from frame 600, while -1500 is refused as 500 frames
            // before the recording.
            const std::int32_t start = field.has("start") ? _times.signedFrames(field.member("start")) : 0;
            if (!field.has("end") && length > INT32_MAX)
                field.fail("give the part's \"end\": the section is longer than a part can be");
            // An explicit end is not held to the section's length, so a part may ring on past it.
            // The cast of the default is in range because longer sections were refused just above.
            const std::int32_t end = field.has("end") ? _times.signedFrames(field.member("end"))
                                                      : static_cast<std::int32_t>(length);
            // Equal times are allowed and give an empty part.
            if (start > end)
                field.fail(QString("the part starts (%1) after it ends (%2)").arg(start).arg(end));
            // The player reads a part's audio at the section's position plus the part's times.
            if (position + start < 0)
                field.member("start").fail(QString("the part would begin %1 frames before the start of the "
                                                   "recording; move the section later")
                                               .arg(-(position + start)));
            if (position + end > 4294967295ll)
                field.member("end").fail("the part ends beyond the largest position (4294967295 frames)");
            QString group;
            if (field.has("group")) {
                group = field.member("group").toString();
                // An empty "group" is the same as none and is not looked up.
                if (!group.isEmpty() && !section->groups()->find(group))
                    field.member("group").fail("the section has no group named \"" + group + "\"");
            }
            auto *part = new Part(name, start, end, group);
            map->add(part);
            readOptions(field.member("options"), part->options());
        }
    }
}

// Reads the listed mixes and activates the first, or builds a built-in mix "Default" when "mixes"
// is absent. An empty list is an error and does not mean the default.
void Reader::readMixes(const JsonCursor &list)
{
    if (list.isNull()) {
        auto *mix = new Mix("Default", "", true, nullptr);
        // A made-up cursor holding just the section's name passes for the short form of an
        // arrangement entry, so readEntry() builds it with all parts on.
        for (Section *section : _song->sections()->items())
            mix->mixSections()->append(readEntry(JsonCursor(section->name(), _file, "mixes")));
        // The empty object stands for a mix without "volume" or "tracks": each track still gets
        // its mix track and a "Volume" line without points.
        readMixTracks(JsonCursor(QJsonObject(), _file, "mixes"), mix);
        _song->mixes()->add(mix);
        _mixPoints.clear();
        _song->setActiveMix("Default");
        return;
    }
    const QList<JsonCursor> mixes = list.elements();
    if (mixes.isEmpty())
        list.fail("leave \"mixes\" out for a default mix, or give at least one");
    QString first;
    for (const JsonCursor &field : mixes) {
        Mix *mix = readMix(field);
        // toName() guarantees that a mix name is not empty, so an empty string reliably means that
        // no mix has been seen yet.
        if (first.isEmpty())
            first = mix->name();
    }
    _song->setActiveMix(first);
}

// Builds one mix and hands it to the song. The unique_ptr holds it until then, so a failure
// halfway does not leak it.
Mix *Reader::readMix(const JsonCursor &field)
{
    field.allowOnly({"name", "creator", "builtIn", "options", "arrangement", "volume", "tracks"});
    const QString name = field.member("name").toName();
    const QString creator = field.has("creator") ? field.member("creator").toString() : QString("");
    // A mix is built-in unless the manifest says false.
    const bool builtIn = !field.has("builtIn") || field.member("builtIn").toBool();
    for (Mix *other : _song->mixes()->items()) {
        // Name and kind together identify a mix, so a built-in "Live" and another "Live" with
        // "builtIn": false may stand side by side.
        if (other->name() == name && other->isBuiltIn() == builtIn)
            field.member("name").fail("there is already a mix named \"" + name + "\"");
    }
    auto mix = std::make_unique<Mix>(name, creator, builtIn, nullptr);
    readOptions(field.member("options"), mix->options());
    if (field.has("arrangement")) {
        const QList<JsonCursor> entries = field.member("arrangement").elements();
        if (entries.isEmpty())
            field.member("arrangement").fail("a mix must play at least one section");
        // The same section may be listed repeatedly. Each mention makes a separate entry with its
        // own part states.
        for (const JsonCursor &entry : entries)
            mix->mixSections()->append(readEntry(entry));
    } else {
        // Without an arrangement each section plays once, with all its parts on.
        for (Section *section : _song->sections()->items())
            mix->mixSections()->append(readEntry(JsonCursor(section->name(), _file, field.path())));
    }
    // Has to run before checkPointsWithin(), because it is what fills _mixPoints, and after the
    // arrangement, which the mix's length depends on.
    readMixTracks(field, mix.get());
    checkPointsWithin(mix.get());
    Mix *result = mix.release();
    _song->mixes()->add(result);
    return result;
}

// Accepts a bare section name or an object with details, and returns a new entry that the caller
// takes over. Settings are layered: first all parts on, then "off", then "parts".
MixSection *Reader::readEntry(const JsonCursor &field)
{
    const bool object = field.value().isObject();
    if (object)
        field.allowOnly({"section", "options", "off", "parts"});
    else if (!field.value().isString())
        field.fail("an arrangement entry is a section name or an object {\"section\": ...}");
    const JsonCursor nameField = object ? field.member("section") : field;
    const QString name = nameField.toName();
    Section *section = _song->sections()->find(name);
    if (!section)
        nameField.fail("no section named \"" + name + "\"");

    auto entry = std::make_unique<MixSection>(name);
    // Every part of the section plays unless the entry says otherwise.
    for (const QString &track : _trackNames) {
        auto *states = new ZelkMap<MixPart>(track);
        entry->parts()->add(states);
        // The lookup cannot miss: readParts() has given the section a map for each name in
        // _trackNames, even for silent tracks.
        for (Part *part : section->parts()->find(track)->items()) {
            auto *state = new MixPart(part->name());
            state->setOn(true);
            states->add(state);
        }
    }
    if (!object)
        return entry.release();

    readOptions(field.member("options"), entry->options());
    // Applied before "parts" so that a track can be muted and one part of it switched back on:
    // with "off": ["Bass"] and "parts": {"Bass": {"fill": true}}, only "fill" plays on Bass.
    if (field.has("off")) {
        for (const JsonCursor &trackField : field.member("off").elements()) {
            const QString track = trackField.toName();
            requireTrack(trackField, track);
            for (MixPart *state : entry->parts()->find(track)->items())
                state->setOn(false);
        }
    }
    if (field.has("parts")) {
        for (const auto &[track, states] : field.member("parts").members()) {
            requireTrack(states, track);
            ZelkMap<MixPart> *map = entry->parts()->find(track);
            for (const auto &[part, value] : states.members()) {
                // States exist for exactly the section's parts, so a miss here means a misspelt
                // part name.
                MixPart *state = map->find(part);
                if (!state)
                    value.fail("section \"" + name + "\" has no part \"" + part + "\" on track \"" + track +
                               "\"");
                if (value.value().isObject()) {
                    value.allowOnly({"on", "options"});
                    // An object without "on" switches the part on, even if "off" has just muted
                    // its track. Giving only options for a muted part therefore needs "on": false
                    // as well.
                    state->setOn(!value.has("on") || value.member("on").toBool());
                    readOptions(value.member("options"), state->options());
                } else {
                    state->setOn(value.toBool());
                }
            }
        }
    }
    return entry.release();
}

// Gives the mix one mix track per song track, mentioned or not, each with a "Volume" line. Volume
// points can come from the mix's short "volume" object or from an automation line called "Volume"
// under "tracks", but not from both for one track.
void Reader::readMixTracks(const JsonCursor &mixField, Mix *mix)
{
    // Both objects are gathered by track first, which checks their track names and lets the loop
    // below follow the song's track order. JsonCursor has no default constructor, so entries go in
    // with emplace() and are read through find(), not operator[].
    std::map<QString, JsonCursor> volumes;
    if (mixField.has("volume")) {
        for (const auto &[track, points] : mixField.member("volume").members()) {
            requireTrack(points, track);
            volumes.emplace(track, points);
        }
    }
    std::map<QString, JsonCursor> details;
    if (mixField.has("tracks")) {
        for (const auto &[track, value] : mixField.member("tracks").members()) {
            requireTrack(value, track);
            value.allowOnly({"options", "automations"});
            details.emplace(track, value);
        }
    }
    for (const QString &track : _trackNames) {
        auto *mixTrack = new MixTrack(track);
        mix->mixTracks()->add(mixTrack);
        if (auto it = details.find(track); it != details.end()) {
            readOptions(it->second.member("options"), mixTrack->options());
            if (it->second.has("automations")) {
                for (const JsonCursor &lineField : it->second.member("automations").elements()) {
                    lineField.allowOnly({"name", "options", "points"});
                    const QString lineName = lineField.member("name").toName();
                    // Without this check the line's own points would win and those in "volume"
                    // would be dropped silently, as the step after the automations adds a line
                    // only when none is there.
                    if (lineName == "Volume" && volumes.count(track))
                        lineField.member("name").fail("the volume line of \"" + track +
                                                      "\" is also given in the mix's \"volume\"");
                    if (mixTrack->automations()->find(lineName))
                        lineField.member("name").fail("there is already an automation line named \"" +
                                                      lineName + "\"");
                    auto *line = new Automation(lineName);
                    mixTrack->automations()->append(line);
                    readOptions(lineField.member("options"), line->options());
                    // A line may be given without points, for instance to carry only options.
                    if (lineField.has("points"))
                        line->setLevels(readPoints(lineField.member("points")));
                }
            }
        }
        // Reached with no "Volume" line when the track has no details or does not list one. The
        // line is then made here, with the points from "volume" if there are any.
        if (!mixTrack->automations()->find("Volume")) {
            auto *volume = new Automation("Volume");
            mixTrack->automations()->append(volume);
            if (auto it = volumes.find(track); it != volumes.end())
                volume->setLevels(readPoints(it->second));
        }
    }
}

// Reads [time, level] pairs into a new Levels, which the caller passes on to an automation line.
// Each time is also noted in _mixPoints for the later check against the mix's length.
Levels *Reader::readPoints(const JsonCursor &field)
{
    auto levels = std::make_unique<Levels>();
    // Cleared at the first point out of order, so a jumbled line yields one warning and not one
    // per point.
    bool ordered = true;
    for (const JsonCursor &point : field.elements()) {
        if (!point.value().isArray() || point.value().toArray().size() != 2)
            point.fail("a point is a pair [time, level], e.g. [\"4 bars\", 0.5]");
        const QList<JsonCursor> items = point.elements();
        const U32 position = _times.unsignedFrames(items[0]);
        const double value = items[1].toNumber();
        if (!(value >= 0 && value <= 1))
            items[1].fail("a level lies between 0 and 1");
        // Equal times are fine, as for a sudden jump in level. Times 0, 48000, 24000 bring a
        // warning at the third point, which is still added.
        if (ordered && levels->size() > 0 && position < levels->position(levels->size() - 1)) {
            warn(point, QString("the point at %1 frames comes before the one listed ahead of it (%2 frames); "
                                "list the points in time order")
                            .arg(position)
                            .arg(levels->position(levels->size() - 1)));
            ordered = false;
        }
        // Keeps the cursor of the time itself, so that a later warning points at that element and
        // not at the whole line.
        _mixPoints.emplace_back(items[0], position);
        levels->add(position, static_cast<float>(value));
    }
    return levels.release();
}

QString lineAndColumn(const QByteArray &json, int offset)
{
    int line = 1, column = 1;
    for (int i = 0; i < offset && i < json.size(); ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return QString("line %1, column %2").arg(line).arg(column);
}

} // namespace

// Only builds the error; throwing it is up to the caller. The text has the same form as the
// messages thrown while reading, and an empty field leaves that part out.
ZelkError Manifest::error(const QString &field, const QString &problem) const
{
    return ZelkError(file + ": " + (field.isEmpty() ? QString() : field + ": ") + problem);
}

Manifest ManifestReader::read(const QString &path)
{
    QFile file(path);
    // A missing file gets its own exception type, so callers can tell it from one that exists but
    // cannot be opened.
    if (!file.exists())
        throw FileNotFoundException("Manifest not found: " + path, path);
    if (!file.open(QIODevice::ReadOnly))
        throw ZelkError("Unable to open the manifest " + path + ": " + file.errorString());
    // Checked before reading, so that a large file given by mistake, such as a stem, is not pulled
    // into memory.
    if (file.size() > MAX_MANIFEST_BYTES)
        throw ZelkError(path + ": too large for a manifest");
    const QByteArray json = file.read(MAX_MANIFEST_BYTES);
    // QFile::read() returns an empty array on failure, so without this check a read error would
    // show up as invalid JSON.
    if (file.error() != QFile::NoError)
        throw ZelkError("Unable to read the manifest " + path + ": " + file.errorString());
    return parse(json, path);
}

// Works on text already in memory. The path serves the messages and also fixes the folder against
// which stems and images are resolved, so it matters even when the text did not come from that
// file.
Manifest ManifestReader::parse(const QByteArray &json, const QString &path)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // fromJson() reports a syntax error through a null document; the offset in error is valid only
    // then.
    if (document.isNull())
        throw ZelkError(path + ": not valid JSON at " + lineAndColumn(json, error.offset) + ": " +
                        error.errorString());
    // An array at the top level is valid JSON but has no named fields to read.
    if (!document.isObject())
        throw ZelkError(path + ": the manifest must be a JSON object");
    Reader reader(path);
    return reader.read(JsonCursor(document.object(), path));
}
