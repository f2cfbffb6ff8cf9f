#pragma once

#include "base/types.h"
#include "model/song.h"

#include <QString>

#include <cstdint>
#include <vector>

// One part of one track in one arrangement entry: frames [start, end) from the section's
// start, and its state in the mix.
struct SnapshotPart
{
    QString name;
    std::int32_t start = 0;
    std::int32_t end = 0;
    PartState state = PartState::Missing;
};

// One entry of the arrangement with the song section it plays.
struct SnapshotSection
{
    QString name;
    QString label;
    // Where the section lies in the recordings, and its length, in frames.
    U32 position = 0;
    U32 length = 0;
    bool selected = false;
    // The section's parts by track index (the snapshot's track order), ordered by start.
    std::vector<std::vector<SnapshotPart>> parts;
};

// What the grid, the section bar and the track list draw from, copied out of a song: the
// active mix's arrangement with its part states, the lead-in and the tail, the tracks in
// display order. Plain values, so that painting and hit tests never touch the model.
//
// Threads: of() runs on the GUI thread and takes the song's locks only while it copies, one
// accessor at a time; the copy is then used without any lock.
struct ArrangementSnapshot
{
    // Empty (no tracks, no sections, length 0) without a song or an active mix.
    static ArrangementSnapshot of(const Song *song);

    // Frames of the timeline: lead-in, every entry's length, tail. 64 bits, so that long
    // arrangements never wrap.
    std::uint64_t length() const;

    std::vector<QString> trackNames;
    std::vector<SnapshotSection> sections;
    std::int64_t leadIn = 0;
    std::int64_t tail = 0;
};
