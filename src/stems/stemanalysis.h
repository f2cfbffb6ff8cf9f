#pragma once

#include "stems/stemset.h"

#include <QString>

#include <functional>
#include <vector>

// A section of the song as proposed (or given): frames at 44,100 Hz.
struct StemSection
{
    long long start = 0;
    long long end = 0;
    // Unique within the song ("Verse 2"); the label is what repeats ("Verse").
    QString name;
    QString label;
    // Per track of the stem set: whether it sounds in the section (a part) or not (a gap).
    std::vector<bool> sounding;
};

// What the stems' sum says about the music: its tempo, beats and bars, and the sections.
struct StemStructure
{
    double bpm = 0;
    int beatsPerBar = 4;
    // Frames at 44,100 Hz; the first downbeat may lie a little after the start.
    std::vector<long long> beats;
    std::vector<long long> downbeats;
    std::vector<StemSection> sections;
    // The sum's level (RMS, 1 at full scale) every 256 / 11,025 s from the start: the combined
    // waveform a view draws.
    std::vector<float> envelope;
    static constexpr double ENVELOPE_RATE = 11025.0 / 256;
};

// Reads the stems once, in step, at a reduced rate: each track's loudness over time and the
// features of their sum (or of the stem file's mix), never holding a stem in memory, so a long
// set stays within bounded memory. Finds the tempo from the onsets' periodicity over the whole
// song, the beats and downbeats (where the harmony changes and the low end hits), and the
// sections where the music changes character: a novelty curve over a self-similarity matrix of
// the bars' chroma, timbre and which tracks sound, each boundary on a bar. Repeated material
// gets the same label; a track has a part in a section where it sounds there.
class StemAnalysis
{
public:
    enum class Sections { Auto, None, Given };

    struct Settings
    {
        // 0: found in the music.
        double bpm = 0;
        Sections sections = Sections::Auto;
        // For Sections::Given: start, end and name (the label) of each.
        std::vector<StemSection> given;
        // Reading workers; 0: one per core.
        unsigned jobs = 0;
        // Receives the fraction read, 0 to 1; returns false to abandon (a ZelkError is thrown).
        std::function<bool(double)> progress;
    };

    // Throws a ZelkError naming a stem that fails while read.
    static StemStructure analyse(const StemSet &stems, const Settings &settings);
};
