/*
 * Turns a loaded song into a JSON manifest object. A Writer made for one call first gathers the
 * track names, then walks the song's tracks, images, sections and mixes in turn; parts and mix
 * settings are written only when their track is in that list. Hooks let the caller add fields to
 * tracks, images and mixes, and what finds no place in the manifest is reported through the list
 * of warnings.
 */
#include "manifestwriter.h"

#include "model/song.h"

#include <QJsonArray>

namespace {

// An object when the manifest reader would add the keys in the table's order (it takes them
// in the JSON object's sorted order), else ["key", "value"] pairs; nothing when empty.
void putOptions(QJsonObject &into, const Options *options, const QString &skip = QString())
{
    // The keys in table order are compared below with the object's keys, which Qt keeps sorted.
    // Options b, a give [b, a] against [a, b], so the pairs are written; a, b match, so the object
    // is written. A key that occurs twice also leads to pairs, since the object holds it only
    // once.
    QStringList keys;
    QJsonArray pairs;
    QJsonObject object;
    for (U32 i = 0; i < options->size(); ++i) {
        if (options->key(i) == skip)
            continue;
        keys << options->key(i);
        pairs.append(QJsonArray{options->key(i), options->value(i)});
        object.insert(options->key(i), options->value(i));
    }
    if (keys.isEmpty())
        return;
    into.insert("options", object.keys() == keys ? QJsonValue(object) : QJsonValue(pairs));
}

QJsonArray points(const Levels *levels)
{
    // The lock is held until the return, so that the size and the points belong to one state of
    // the line.
    auto guard = levels->lock();
    QJsonArray result;
    for (U32 i = 0; i < levels->size(); ++i)
        result.append(
            QJsonArray{static_cast<double>(levels->position(i)), static_cast<double>(levels->value(i))});
    return result;
}

class Writer
{
public:
    Writer(const Song *song, const ManifestWriter::Hooks &hooks, QStringList *warnings)
        : _song(song), _hooks(hooks), _warnings(warnings)
    {
        // Names are kept in the song's track order: entry() goes through them in that order, while
        // section() and mix() test whether a name is among them.
        for (Track *track : song->tracks()->items())
            _trackNames << track->name();
    }

    QJsonObject write();

private:
    QJsonObject section(const Section *section);
    QJsonObject mix(const Mix *mix);
    QJsonValue entry(const MixSection *entry);
    void warn(const QString &text)
    {
        if (_warnings)
            *_warnings << text;
    }

    const Song *_song;
    // Held by reference, so the hooks must outlive the writer; ManifestWriter::write keeps the
    // writer within one call.
    const ManifestWriter::Hooks &_hooks;
    QStringList *_warnings;
    QStringList _trackNames;
};

QJsonObject Writer::write()
{
    // QJsonObject sorts its keys, so the order of the inserts has no effect on the result;
    // JsonText arranges the fields when it prints.
    QJsonObject root;
    root.insert("format", 1);
    root.insert("name", _song->name());
    root.insert("identifier", _song->uuid());
    if (!_song->parentUuid().isEmpty())
        root.insert("parentIdentifier", _song->parentUuid());
    if (!_song->descriptionA().isEmpty())
        root.insert("descriptionA", _song->descriptionA());
    if (!_song->descriptionB().isEmpty())
        root.insert("descriptionB", _song->descriptionB());
    if (_song->minimumLevel() != 0)
        root.insert("minimumLevel", static_cast<double>(_song->minimumLevel()));
    putOptions(root, _song->options());

    QJsonArray tracks;
    for (Track *track : _song->tracks()->items()) {
        QJsonObject t;
        t.insert("name", track->name());
        t.insert("order", static_cast<double>(track->order()));
        // The tool measures the encoded stream afresh.
        putOptions(t, track->options(), "file_length");
        // The hook runs after the writer's own fields, so it can add to them or replace them.
        // Calling an empty std::function would throw, hence the test.
        if (_hooks.track)
            _hooks.track(track, t);
        tracks.append(t);
    }
    // Tracks and sections are written even when empty, unlike images and mixes, which then get no
    // key.
    root.insert("tracks", tracks);

    QJsonArray images;
    for (Image *image : _song->images()->items()) {
        QJsonObject i;
        i.insert("name", image->name());
        putOptions(i, image->options());
        if (_hooks.image)
            _hooks.image(image, i);
        images.append(i);
    }
    if (!images.isEmpty())
        root.insert("images", images);

    QJsonArray sections;
    for (Section *s : _song->sections()->items())
        sections.append(section(s));
    root.insert("sections", sections);

    QJsonArray mixes;
    for (Mix *m : _song->mixes()->items())
        mixes.append(mix(m));
    if (!mixes.isEmpty())
        root.insert("mixes", mixes);
    if (!_song->activeMixName().isEmpty())
        root.insert("activeMix", _song->activeMixName());
    return root;
}

QJsonObject Writer::section(const Section *section)
{
    QJsonObject s;
    s.insert("name", section->name());
    if (section->label() != section->name())
        s.insert("label", section->label());
    s.insert("position", static_cast<double>(section->position()));
    s.insert("length", static_cast<double>(section->length()));
    putOptions(s, section->options());

    QJsonArray groups;
    for (Group *group : section->groups()->items()) {
        QJsonObject g;
        g.insert("name", group->name());
        g.insert("min", static_cast<double>(group->min()));
        g.insert("max", static_cast<double>(group->max()));
        putOptions(g, group->options());
        groups.append(g);
    }
    if (!groups.isEmpty())
        s.insert("groups", groups);

    QJsonObject parts;
    for (ZelkMap<Part> *map : section->parts()->items()) {
        // Part lists are matched to tracks by name. A list for an unknown name is dropped, with a
        // warning only if it holds parts, since an empty one loses nothing.
        if (!_trackNames.contains(map->name())) {
            if (map->size() > 0)
                warn("section \"" + section->name() + "\" has parts for \"" + map->name() +
                     "\", which is not a track of the song; they are left out");
            continue;
        }
        QJsonArray list;
        for (Part *part : map->items()) {
            QJsonObject p;
            p.insert("name", part->name());
            p.insert("start", part->start());
            p.insert("end", part->end());
            // An unknown group costs the part only its group field; the part itself stays in the
            // list.
            if (!part->group().isEmpty()) {
                if (section->groups()->find(part->group()))
                    p.insert("group", part->group());
                else
                    warn("part \"" + part->name() + "\" of \"" + map->name() + "\" in section \"" +
                         section->name() + "\" names the group \"" + part->group() +
                         "\", which the section lacks; it is left out");
            }
            putOptions(p, part->options());
            list.append(p);
        }
        // A track without parts in this section gets no key, though the parts object itself is
        // written even when empty.
        if (!list.isEmpty())
            parts.insert(map->name(), list);
    }
    s.insert("parts", parts);
    return s;
}

QJsonObject Writer::mix(const Mix *mix)
{
    QJsonObject m;
    m.insert("name", mix->name());
    if (!mix->creator().isEmpty())
        m.insert("creator", mix->creator());
    m.insert("builtIn", mix->isBuiltIn());
    putOptions(m, mix->options());

    QJsonArray arrangement;
    for (MixSection *e : mix->mixSections()->items())
        arrangement.append(entry(e));
    m.insert("arrangement", arrangement);

    QJsonObject volume;
    QJsonObject tracks;
    for (MixTrack *mixTrack : mix->mixTracks()->items()) {
        if (!_trackNames.contains(mixTrack->name())) {
            warn("mix \"" + mix->name() + "\" has settings for \"" + mixTrack->name() +
                 "\", which is not a track of the song; they are left out");
            continue;
        }
        const std::vector<Automation *> lines = mixTrack->automations()->items();
        // The short form fits only a track with a single line named Volume and no options on
        // either: its points go straight under "volume", keyed by the track's name. A second line,
        // another line name or an option puts the track under "tracks" with its lines written in
        // full.
        const bool plain = mixTrack->options()->size() == 0 && lines.size() == 1 &&
                           lines[0]->name() == "Volume" && lines[0]->options()->size() == 0;
        if (plain) {
            const QJsonArray p = points(lines[0]->levels());
            if (!p.isEmpty())
                volume.insert(mixTrack->name(), p);
            continue;
        }
        QJsonObject t;
        putOptions(t, mixTrack->options());
        QJsonArray automations;
        for (Automation *line : lines) {
            QJsonObject a;
            a.insert("name", line->name());
            putOptions(a, line->options());
            const QJsonArray p = points(line->levels());
            if (!p.isEmpty())
                a.insert("points", p);
            automations.append(a);
        }
        t.insert("automations", automations);
        tracks.insert(mixTrack->name(), t);
    }
    if (!volume.isEmpty())
        m.insert("volume", volume);
    if (!tracks.isEmpty())
        m.insert("tracks", tracks);
    if (_hooks.mix)
        _hooks.mix(mix, m);
    return m;
}

// Writes one arrangement entry by its exceptions. If Drums has parts A and B, with A on and B
// without a state, "parts" becomes {"Drums": {"B": false}}; with both on and no options, the entry
// is just the section's name as a string.
QJsonValue Writer::entry(const MixSection *entry)
{
    const Section *section = _song->sections()->find(entry->name());
    // An entry for an unknown section is still written by name, but without states, since there
    // are no parts to match them with.
    if (!section)
        warn("a mix plays the section \"" + entry->name() + "\", which the song lacks");
    QJsonObject states;
    if (section) {
        for (const QString &track : _trackNames) {
            const ZelkMap<Part> *parts = section->parts()->find(track);
            const ZelkMap<MixPart> *mixParts = entry->parts()->find(track);
            if (!parts)
                continue;
            QJsonObject trackStates;
            for (Part *part : parts->items()) {
                const MixPart *state = mixParts ? mixParts->find(part->name()) : nullptr;
                // A part without a state is switched off when the song is loaded.
                const bool on = state && state->isOn();
                // Options force the object form even for a part that is on, because a bare true or
                // false has no room for them.
                if (state && state->options()->size() > 0) {
                    QJsonObject detail;
                    detail.insert("on", on);
                    putOptions(detail, state->options());
                    trackStates.insert(part->name(), detail);
                } else if (!on) {
                    trackStates.insert(part->name(), false);
                }
            }
            if (!trackStates.isEmpty())
                states.insert(track, trackStates);
        }
    }
    // The loop above goes from the song's parts to the states, so it never meets a state for an
    // unknown part. This pass goes the other way and only warns; without it such states would
    // vanish silently. When the section is unknown, every state of the entry is reported.
    for (ZelkMap<MixPart> *mixParts : entry->parts()->items()) {
        const ZelkMap<Part> *parts = section ? section->parts()->find(mixParts->name()) : nullptr;
        for (MixPart *state : mixParts->items()) {
            if (!parts || !_trackNames.contains(mixParts->name()) || !parts->find(state->name()))
                warn("an entry \"" + entry->name() + "\" of a mix has a state for part \"" + state->name() +
                     "\" of \"" + mixParts->name() + "\", which the song lacks; it is left out");
        }
    }
    if (states.isEmpty() && entry->options()->size() == 0)
        return entry->name();
    QJsonObject e;
    e.insert("section", entry->name());
    putOptions(e, entry->options());
    if (!states.isEmpty())
        e.insert("parts", states);
    return e;
}

} // namespace

QJsonObject ManifestWriter::write(const Song *song, const ManifestWriter::Hooks &hooks, QStringList *warnings)
{
    Writer writer(song, hooks, warnings);
    return writer.write();
}
