#include "model/song.h"
#include "support/modelfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace modelfixture;

namespace {

const char *const TRACKS[] = {"drums", "bass", "gtr", "keys"};

// Four tracks and three sections; in every section the tracks' parts "x" form the group
// "radio" (at most one on), and every track also has a free part "y". The active mix
// plays six entries.
std::unique_ptr<Song> makeSong()
{
    auto song = std::make_unique<Song>("Song", "", "u", "", "", 0.25f);
    for (U32 i = 0; i < 4; ++i)
        addTrack(*song, TRACKS[i], i);
    const char *const sections[] = {"Intro", "Verse", "Chorus"};
    for (U32 s = 0; s < 3; ++s) {
        Section *section = addSection(*song, sections[s], s * 1000, 1000);
        addGroup(section, "radio", 0, 1);
        for (const char *track : TRACKS) {
            addPart(section, track, "x", -10, 1000, "radio");
            addPart(section, track, "y", 0, 1010);
        }
    }
    addMix(*song, "Main", true, {"Intro", "Verse", "Chorus", "Verse", "Chorus", "Intro"});
    song->complete();
    song->setActiveMix("Main");
    return song;
}

// The number of the group's parts that are on in one arrangement entry.
U32 radioPartsOn(const Song &song, U32 entry)
{
    U32 count = 0;
    for (const char *track : TRACKS)
        count += song.partState(track, entry, "x") == PartState::On;
    return count;
}

// What a render call reads, one locked access at a time (so it may see an edit take effect
// between two reads); returns false on an inconsistency.
bool renderStyleRead(const Song &song, U32 position, std::string &problem)
{
    const Mix *mix = song.activeMix();
    if (!mix) {
        problem = "no active mix";
        return false;
    }
    if (song.length() != 6020 || song.leadIn() != 10) {
        problem = "length " + std::to_string(song.length());
        return false;
    }
    U32 index = 0;
    for (const MixSection *entry : mix->mixSections()->items()) {
        const Section *section = song.sections()->find(entry->name());
        for (const Track *track : song.tracks()->items()) {
            const QString name = track->name();
            const ZelkMap<MixPart> *states = entry->parts()->find(name);
            for (const Part *part : section->parts()->find(name)->items()) {
                const MixPart *state = states->find(part->name());
                if (!state) {
                    problem = "no state for a part";
                    return false;
                }
                (void)state->isOn();
                (void)part->start();
            }
            if (song.partState(name, index, "y") == PartState::Missing) {
                problem = "missing state";
                return false;
            }
        }
        U32 start = 0, end = 0;
        song.sectionRange(index, &start, &end);
        if (end <= start) {
            problem = "empty range";
            return false;
        }
        ++index;
    }
    for (const MixTrack *mixTrack : mix->mixTracks()->items()) {
        const std::shared_ptr<Levels> levels = mixTrack->automations()->find("Volume")->sharedLevels();
        const std::int32_t at = levels->indexAt(position);
        if (at >= 0 && levels->position(U32(at)) > position) {
            problem = "indexAt past the position";
            return false;
        }
        for (U32 i = 1; i < levels->size(); ++i) {
            if (levels->position(i - 1) > levels->position(i)) {
                problem = "points out of order";
                return false;
            }
            (void)levels->value(i);
        }
    }
    return true;
}

TEST(ModelConcurrencyTest, RenderingReadsWhileTheGuiSwitchesPartsAndReplacesPoints)
{
    auto song = makeSong();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<bool> failed{false};
    std::string problem; // written by the renderer before it sets failed

    std::thread renderer([&] {
        U32 position = 0;
        while (!done.load()) {
            if (!renderStyleRead(*song, position, problem)) {
                failed.store(true);
                return;
            }
            position = (position + 4096) % 6020;
            reads.fetch_add(1);
        }
    });

    const int edits = 3000;
    for (int i = 0; i < edits && !failed.load(); ++i) {
        const char *track = TRACKS[i % 4];
        const U32 entry = U32(i / 4) % 6;
        song->setPartOn(track, entry, (i & 1) ? "x" : "y", (i / 2) % 3 != 0);
        if (radioPartsOn(*song, entry) > 1) {
            ADD_FAILURE() << "edit " << i << " left two parts of a radio group on";
            break;
        }
        auto *levels = new Levels;
        for (U32 p = 0; p < U32(i % 40); ++p)
            levels->add((p * 7919u + U32(i)) % 6020, float(p % 10) / 10.0f);
        volumeOf(song->activeMix(), TRACKS[(i + 1) % 4])->setLevels(levels);
        song->activeMix()->mixSections()->at(entry)->setSelected(i % 2 == 0);
        // Let the renderer run between edits even on a single core.
        if (i % 64 == 0)
            std::this_thread::yield();
    }
    while (reads.load() < 20 && !failed.load())
        std::this_thread::yield();
    done.store(true);
    renderer.join();
    EXPECT_EQ("", problem);
    EXPECT_GE(reads.load(), 20);
    EXPECT_TRUE(song->activeMix()->isModified());
}

} // namespace
