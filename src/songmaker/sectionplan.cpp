/*
 * Edits a list of sections that stays contiguous: the first starts at 0 and each later one starts
 * where its predecessor ends. The constructor establishes this, and moveBoundary(), split() and
 * merge() preserve it. The first two pass their frame through snapped() before checking it, and a
 * refused edit returns false with the sections unchanged. The beat grids stay in _structure, which
 * structure() copies and joins with _sections.
 */
#include "songmaker/sectionplan.h"

#include <algorithm>
#include <cstdlib>

SectionPlan::SectionPlan(const StemStructure &structure)
    : _structure(structure), _sections(structure.sections)
{
    // Analysis output is trusted no more than the stems: drop sections that are empty or out
    // of order rather than carry them into edits.
    std::vector<StemSection> kept;
    long long at = 0;
    for (StemSection &section : _sections) {
        if (section.end <= section.start || section.start < at)
            continue;
        // Closes any gap by extending the section back to the end of the last kept one. Sections
        // 10-50, 40-80 and 60-100 become 0-50 and 50-100: the second starts before 50 and is
        // dropped.
        section.start = at;
        at = section.end;
        kept.push_back(std::move(section));
    }
    _sections = std::move(kept);
    _length = at;
    _structure.sections.clear();
}

StemStructure SectionPlan::structure() const
{
    StemStructure out = _structure;
    out.sections = _sections;
    return out;
}

long long SectionPlan::snapped(long long frame, Snap snap) const
{
    const std::vector<long long> &grid = snap == Snap::Bar ? _structure.downbeats : _structure.beats;
    if (grid.empty())
        return frame;
    auto after = std::lower_bound(grid.begin(), grid.end(), frame);
    if (after == grid.end())
        return grid.back();
    if (after == grid.begin())
        return *after;
    const auto before = after - 1;
    // A tie goes to the earlier grid point: between 0 and 100, frame 50 gives 0 and 51 gives 100.
    return frame - *before <= *after - frame ? *before : *after;
}

// A frame past the end gives the last section. Without sections the result is -1, which split()
// rules out before indexing.
int SectionPlan::sectionAt(long long frame) const
{
    for (std::size_t i = 0; i < _sections.size(); ++i)
        if (frame < _sections[i].end)
            return static_cast<int>(i);
    return static_cast<int>(_sections.size()) - 1;
}

bool SectionPlan::moveBoundary(int index, long long frame, Snap snap)
{
    if (index < 1 || index >= static_cast<int>(_sections.size()))
        return false;
    StemSection &before = _sections[index - 1];
    StemSection &after = _sections[index];
    const long long to = snapped(frame, snap);
    // Checked after snapping, which can carry the boundary past either neighbour; both must keep
    // at least one frame.
    if (to <= before.start || to >= after.end)
        return false;
    before.end = to;
    after.start = to;
    return true;
}

bool SectionPlan::split(long long frame, Snap snap)
{
    if (_sections.empty())
        return false;
    const long long at = snapped(frame, snap);
    const int index = sectionAt(at);
    StemSection &section = _sections[index];
    if (at <= section.start || at >= section.end)
        return false;
    StemSection second = section;
    second.start = at;
    section.end = at;
    second.name = uniqueName(section.label.isEmpty() ? section.name : section.label);
    // Comes last because inserting invalidates the reference section.
    _sections.insert(_sections.begin() + index + 1, std::move(second));
    return true;
}

bool SectionPlan::merge(int index)
{
    if (index < 0 || index + 1 >= static_cast<int>(_sections.size()))
        return false;
    StemSection &first = _sections[index];
    const StemSection &second = _sections[index + 1];
    first.end = second.end;
    // An entry missing from the shorter list counts as false.
    first.sounding.resize(std::max(first.sounding.size(), second.sounding.size()), false);
    for (std::size_t t = 0; t < second.sounding.size(); ++t)
        first.sounding[t] = first.sounding[t] || second.sounding[t];
    _sections.erase(_sections.begin() + index + 1);
    return true;
}

bool SectionPlan::rename(int index, const QString &name)
{
    const QString wanted = name.simplified();
    if (index < 0 || index >= static_cast<int>(_sections.size()) || wanted.isEmpty())
        return false;
    // The section itself is skipped, so a change of case alone is allowed.
    for (std::size_t i = 0; i < _sections.size(); ++i)
        if (static_cast<int>(i) != index && _sections[i].name.compare(wanted, Qt::CaseInsensitive) == 0)
            return false;
    _sections[index].name = wanted;
    _sections[index].label = wanted;
    return true;
}

QString SectionPlan::uniqueName(const QString &base) const
{
    const auto taken = [this](const QString &name) {
        return std::any_of(_sections.begin(), _sections.end(), [&](const StemSection &s) {
            return s.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    // "Verse" gives "Verse 2", or "Verse 3" when "verse 2" is taken.
    for (int n = 2;; ++n) {
        const QString name = QString("%1 %2").arg(base).arg(n);
        if (!taken(name))
            return name;
    }
}
