/*
 * Lays a track's parts out as blocks on the timeline, finds the block under a pixel and picks the
 * peaks to draw in it. laneBlocks() walks the entries with a running frame offset and trims
 * neighbouring blocks against each other. blockAt() and blockPeaks() work from the finished
 * blocks.
 */
#include "gui/geometry/blockgeometry.h"

#include "base/zelkassert.h"

#include <algorithm>

std::vector<Block> laneBlocks(const ArrangementSnapshot &snapshot, size_t track, const TimeScale &scale)
{
    ZELK_ASSERT(track < snapshot.trackNames.size());
    std::vector<Block> blocks;
    // Signed 64 bits: starts may lie before a section, and sums of lengths exceed 32 bits.
    std::int64_t offset = snapshot.leadIn;
    // Carried across entries, also over those in which the track has no parts.
    std::int64_t previousEnd = 0;
    const size_t n = snapshot.sections.size();
    for (size_t j = 0; j < n; ++j) {
        const SnapshotSection &section = snapshot.sections[j];
        const std::vector<SnapshotPart> &parts = section.parts[track];
        for (size_t k = 0; k < parts.size(); ++k) {
            std::int64_t start = std::int64_t(parts[k].start) + offset;
            // Only an entry's first part gives way to the block before it; later parts keep their
            // start.
            if (k == 0 && start < previousEnd)
                start = previousEnd;
            previousEnd = std::int64_t(parts[k].end) + offset;
            if (k == parts.size() - 1 && j + 1 < n) {
                const std::vector<SnapshotPart> &next = snapshot.sections[j + 1].parts[track];
                if (!next.empty()) {
                    // With offset 1000, length 500 and a next start of 20 the cut is 1520, so a
                    // part ending at 1600 stops there. A next start of −30 counts as 0 and the cut
                    // is 1500; that pick-up would begin at 1470 and is moved to 1500 by the rule
                    // above.
                    const std::int64_t cut =
                        offset + std::int64_t(section.length) + std::max<std::int64_t>(next.front().start, 0);
                    previousEnd = std::min(previousEnd, cut);
                }
            }
            Block block;
            block.section = U32(j);
            block.part = U32(k);
            block.state = parts[k].state;
            block.from = std::uint64_t(std::max<std::int64_t>(start, 0));
            // An end before the start gives an empty block, never a reversed one.
            block.to = std::max(block.from, std::uint64_t(std::max<std::int64_t>(previousEnd, 0)));
            // Follows the trimmed start: position 5000, offset 1500 and from 1520 give recording
            // frame 5020.
            block.recordingFrom = std::int64_t(section.position) + (std::int64_t(block.from) - offset);
            block.x1 = scale.x(block.from);
            block.x2 = scale.x(block.to);
            blocks.push_back(block);
        }
        offset += section.length;
    }
    return blocks;
}

int blockAt(const std::vector<Block> &blocks, int x)
{
    // Hit ranges of neighbours overlap, since a block from 10 to 20 is hit up to 21. A press at 20
    // therefore goes to the earlier block, even if the next one begins there.
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].hit(x))
            return int(i);
    }
    return -1;
}

std::vector<PeakEnvelope::Peak> blockPeaks(const Block &block, const TimeScale &scale,
                                           const PeakEnvelope &envelope)
{
    std::vector<PeakEnvelope::Peak> peaks;
    if (block.x2 <= block.x1)
        return peaks;
    peaks.reserve(size_t(block.x2 - block.x1));
    std::uint64_t from = std::max(block.from, scale.firstFrameAt(block.x1));
    for (int x = block.x1; x < block.x2; ++x) {
        const std::uint64_t to = std::min(block.to, scale.firstFrameAt(x + 1));
        const std::int64_t offset = block.recordingFrom - std::int64_t(block.from);
        // A column without a frame of its own, as when several pixels share one frame, gets a
        // default peak, so that the list keeps one entry per column.
        peaks.push_back(to > from ? envelope.range(offset + std::int64_t(from), offset + std::int64_t(to))
                                  : PeakEnvelope::Peak());
        from = std::max(from, to);
    }
    return peaks;
}
