/*
 * Copies out of a song what the arrangement's views draw. of() fixes the track order first and
 * then fills each entry's parts by that order, so parts[t] belongs to trackNames[t]. length() adds
 * up the copied frames and needs no song.
 */
#include "gui/geometry/arrangementsnapshot.h"

ArrangementSnapshot ArrangementSnapshot::of(const Song *song)
{
    ArrangementSnapshot snapshot;
    if (!song)
        return snapshot;
    const Mix *mix = song->activeMix();
    if (!mix)
        return snapshot;
    for (const Track *track : song->tracks()->items())
        snapshot.trackNames.push_back(track->name());
    // Negative values count as 0; length() converts both to unsigned, where −1 would become a huge
    // number.
    snapshot.leadIn = std::max<std::int32_t>(0, song->leadIn());
    snapshot.tail = std::max<std::int32_t>(0, song->tail());

    // The entry's place in the mix; should two entries name the same section, it tells their part
    // states apart.
    U32 index = 0;
    for (const MixSection *entry : mix->mixSections()->items()) {
        SnapshotSection copy;
        copy.name = entry->name();
        copy.selected = entry->selection() != 0;
        // A merge guarantees the section; an entry without one is drawn empty and zero long.
        if (const Section *section = song->sections()->find(entry->name())) {
            copy.label = section->label();
            copy.position = section->position();
            copy.length = section->length();
            // One list for each track, even if it stays empty, since laneBlocks() indexes parts by
            // track without a check.
            copy.parts.resize(snapshot.trackNames.size());
            for (size_t t = 0; t < snapshot.trackNames.size(); ++t) {
                const ZelkMap<Part> *trackParts = section->parts()->find(snapshot.trackNames[t]);
                if (!trackParts)
                    continue;
                for (const Part *part : trackParts->items())
                    copy.parts[t].push_back({part->name(), part->start(), part->end(),
                                             song->partState(snapshot.trackNames[t], index, part->name())});
            }
        } else {
            copy.parts.resize(snapshot.trackNames.size());
        }
        snapshot.sections.push_back(std::move(copy));
        ++index;
    }
    return snapshot;
}

std::uint64_t ArrangementSnapshot::length() const
{
    // The sum is 64 bits wide from the start: two entries of 3,000,000,000 frames already exceed
    // 32 bits.
    std::uint64_t total = std::uint64_t(leadIn) + std::uint64_t(tail);
    for (const SnapshotSection &section : sections)
        total += section.length;
    return total;
}
