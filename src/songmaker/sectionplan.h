#pragma once

#include "stems/stemanalysis.h"

#include <QString>

#include <vector>

// The sections proposed for a set of stems as the producer edits them before the song is
// built: boundaries move (onto a bar, or a beat), a section splits in two, two neighbours
// merge, a section is renamed. Every edit keeps the sections back to back over the whole
// song, each at least one grid step long, and their names unique and non-empty; an edit that
// cannot keep that is refused and changes nothing.
class SectionPlan
{
public:
    enum class Snap { Bar, Beat };

    explicit SectionPlan(const StemStructure &structure);

    const std::vector<StemSection> &sections() const { return _sections; }
    // The structure with the edited sections, for the manifest.
    StemStructure structure() const;
    long long length() const { return _length; }

    // The grid point nearest frame (a downbeat, or a beat for Snap::Beat); the frame itself
    // when the music has no such grid.
    long long snapped(long long frame, Snap snap) const;
    // Index of the section holding frame (the last for frames past the end).
    int sectionAt(long long frame) const;

    // Moves the start of section `index` (1 to count-1), snapped, staying strictly between its
    // neighbours' other boundaries.
    bool moveBoundary(int index, long long frame, Snap snap);
    // Splits the section holding frame at the snapped frame; the second half is named after
    // the first ("Verse 2") and keeps its tracks.
    bool split(long long frame, Snap snap);
    // Merges section index with the next: the first's name, the tracks sounding in either.
    bool merge(int index);
    bool rename(int index, const QString &name);

private:
    QString uniqueName(const QString &base) const;

    StemStructure _structure;
    std::vector<StemSection> _sections;
    long long _length = 0;
};
