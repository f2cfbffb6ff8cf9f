#pragma once

#include "base/zelkerror.h"
#include "model/song.h"

#include <initializer_list>
#include <string>

// Small songs built in code for the model tests.
namespace modelfixture {

// Runs merge and returns the message it threw, or "(no throw)".
inline std::string mergeMessage(ZelkObject &target, const ZelkObject *other)
{
    try {
        target.merge(other);
    } catch (const ZelkError &error) {
        return error.message().toStdString();
    }
    return "(no throw)";
}

inline Track *addTrack(Song &song, const QString &name, U32 order)
{
    auto *track = new Track(name, "", "vorbis", 0, order);
    song.tracks()->add(track);
    return track;
}

inline Section *addSection(Song &song, const QString &name, U32 position, U32 length)
{
    auto *section = new Section(name, name + " label", position, length);
    song.sections()->add(section);
    return section;
}

// Adds a part to the section's part map of the track, making the map if needed.
inline Part *addPart(Section *section, const QString &track, const QString &name, std::int32_t start,
                     std::int32_t end, const QString &group = QString())
{
    ZelkMap<Part> *trackParts = section->parts()->find(track);
    if (!trackParts) {
        trackParts = new ZelkMap<Part>(track);
        section->parts()->add(trackParts);
    }
    auto *part = new Part(name, start, end, group);
    trackParts->add(part);
    return part;
}

inline Group *addGroup(Section *section, const QString &name, U32 min, U32 max)
{
    auto *group = new Group(name, min, max);
    section->groups()->add(group);
    return group;
}

// A mix whose arrangement names the given sections, with no part states yet.
inline Mix *addMix(Song &song, const QString &name, bool builtIn,
                   std::initializer_list<const char *> arrangement)
{
    auto *mix = new Mix(name, "tester", builtIn, nullptr);
    for (const char *section : arrangement)
        mix->mixSections()->append(new MixSection(section));
    song.mixes()->add(mix);
    return mix;
}

inline Automation *volumeOf(const Mix *mix, const QString &track)
{
    const MixTrack *mixTrack = mix->mixTracks()->find(track);
    return mixTrack ? mixTrack->automations()->find("Volume") : nullptr;
}

inline void setVolumePoints(const Mix *mix, const QString &track, std::initializer_list<U32> positions)
{
    auto *levels = new Levels;
    for (U32 position : positions)
        levels->add(position, 0.5f);
    volumeOf(mix, track)->setLevels(levels);
}

// "p1 p2 ..." of the track's volume line.
inline std::string volumePoints(const Mix *mix, const QString &track)
{
    const Levels *levels = volumeOf(mix, track)->levels();
    std::string text;
    for (U32 i = 0; i < levels->size(); ++i)
        text += (i ? " " : "") + std::to_string(levels->position(i));
    return text;
}

// The names of the arrangement's entries, "a b c".
inline std::string arrangement(const Mix *mix)
{
    std::string text;
    for (const MixSection *entry : mix->mixSections()->items())
        text += (text.empty() ? "" : " ") + entry->name().toStdString();
    return text;
}

} // namespace modelfixture
