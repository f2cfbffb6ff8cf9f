#pragma once

#include "audio/peakenvelope.h"
#include "gui/geometry/arrangementsnapshot.h"
#include "gui/geometry/timescale.h"

#include <QRect>

#include <cstdint>
#include <vector>

// One block of a lane: a part of the track in one arrangement entry, as far as it is drawn.
// A part that rings on into the next entry is drawn up to where that entry's first block of
// the same track begins (or up to the boundary when that block is a pick-up); a section's
// first block begins no earlier than where the previous block was drawn to.
struct Block
{
    U32 section = 0;
    // Index into the entry's parts of this track.
    U32 part = 0;
    PartState state = PartState::Missing;
    // The drawn stretch of the timeline, [from, to), and the recording's frame at from (the
    // waveform to show starts there; below 0 when the data says so, the painter clips).
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::int64_t recordingFrom = 0;
    int x1 = 0;
    int x2 = 0;

    // (x1, 0) to (x2 − 1, laneHeight − 2) inclusive; empty when x2 <= x1.
    QRect rect(int laneHeight) const { return QRect(x1, 0, x2 - x1, laneHeight - 1); }
    // A press hits from x1 to x2 + 1, whatever its height.
    bool hit(int x) const { return x1 <= x && x <= x2 + 1; }
};

// The blocks of one track (an index into the snapshot's tracks), in entry order then part
// order; absent parts (no state in the mix) included, since they are clickable.
std::vector<Block> laneBlocks(const ArrangementSnapshot &snapshot, size_t track, const TimeScale &scale);

// The first block that a press at x hits, or −1.
int blockAt(const std::vector<Block> &blocks, int x);

// The waveform inside a block: the envelope's peaks for each pixel column from x1 to x2 − 1,
// taken from the recording frames that the column shows.
std::vector<PeakEnvelope::Peak> blockPeaks(const Block &block, const TimeScale &scale,
                                           const PeakEnvelope &envelope);
