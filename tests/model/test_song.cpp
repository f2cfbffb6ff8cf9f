/*
 * Checks Song as a whole: clamping of the minimum level, choice of the active mix, timeline
 * arithmetic, deep cloning, and merging a mix file into a song. The tests build songs through the
 * modelfixture helpers and then call complete(), which fills in the part states and volume
 * automations a mix lacks and refuses mixes that are too long. merge() does that completion
 * itself, so some tests call it on a song that was never completed. Two fixtures supply the songs:
 * one with sections chosen for their pick-ups and tails, one with a small built-in mix to merge
 * into.
 */
#include "base/zelkerror.h"
#include "model/song.h"
#include "support/modelfixture.h"
#include "support/stderrcapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>

using namespace modelfixture;

namespace {

// The non-empty texts all differ, so a clone or merge that swaps two fields shows up in the
// comparisons. The fourth argument, the parent uuid, is empty.
std::unique_ptr<Song> makeSong(float minimumLevel = 0.5f)
{
    return std::make_unique<Song>("Song", "about", "uuid-1", "", "more", minimumLevel);
}

// Values outside 0 to 1 are moved to the nearer limit and logged with two decimals. The limits
// themselves are valid and log nothing.
TEST(SongTest, MinimumLevelIsClampedWithALogLine)
{
    const struct
    {
        float given;
        float stored;
        const char *log;
    } rows[] = {
        {-0.5f, 0.0f, "[INFO]  zelk.song: Clamping minimum level from -0.50\n"},
        {1.2f, 1.0f, "[INFO]  zelk.song: Clamping minimum level from 1.20\n"},
        {0.0f, 0.0f, ""},
        {1.0f, 1.0f, ""},
        {0.25f, 0.25f, ""},
    };
    for (const auto &row : rows) {
        // Must exist before the song, since the constructor writes the log line.
        StderrCapture capture;
        Song song("s", "", "", "", "", row.given);
        EXPECT_EQ(row.log, capture.text()) << "given " << row.given;
        EXPECT_FLOAT_EQ(row.stored, song.minimumLevel()) << "given " << row.given;
    }
}

TEST(SongTest, ActiveMix)
{
    auto song = makeSong();
    EXPECT_EQ(nullptr, song->activeMix());
    // Added first although it sorts last, so the order checked below cannot come from insertion
    // order.
    Mix *saved = addMix(*song, "Main", false, {});
    Mix *builtIn = addMix(*song, "Main", true, {});
    addMix(*song, "Other", true, {});
    ASSERT_EQ(3u, song->mixes()->size()) << "a built-in and a saved mix of one name both fit";
    EXPECT_EQ(builtIn, song->mixes()->at(0));
    EXPECT_EQ(saved, song->mixes()->at(2)) << "built-in mixes first, then by name";

    song->setActiveMix("Main");
    EXPECT_EQ(builtIn, song->activeMix()) << "the built-in mix wins a shared name";
    song->setActiveMix("Main", false);
    EXPECT_EQ(saved, song->activeMix()) << "unless the saved one is asked for";
    // The saved "Main" is active at this point. A clone that looked the mix up by name alone would
    // land on the built-in one.
    std::unique_ptr<Song> copy(song->clone());
    EXPECT_FALSE(copy->activeMix()->isBuiltIn()) << "a copy keeps which of the two is active";
    // "Other" exists only as a built-in mix, so asking for a saved one falls back to it.
    song->setActiveMix("Other", false);
    EXPECT_EQ("Other", song->activeMixName()) << "without a saved one, the built-in one";
    EXPECT_TRUE(song->activeMix()->isBuiltIn());
    song->setActiveMix("Main");

    // Started only now so that it holds nothing but the line for the unknown name. The failed call
    // must leave the previous mix active.
    StderrCapture capture;
    song->setActiveMix("Nope");
    EXPECT_EQ("[ERROR] zelk.song: Attempting to set active mix that doesn't exist: Nope\n", capture.text());
    EXPECT_EQ("Main", song->activeMixName());
}

// Turns the error into text, so a test can compare messages and a call that fails to throw shows
// up as "nothing thrown". Exceptions other than ZelkError pass through.
std::string thrownMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ZelkError &error) {
        return error.message().toStdString();
    }
    return "nothing thrown";
}

// Sections A, B and C of lengths 100, 200 and 300; A has a pick-up of 10 frames and C rings
// on for 5 frames.
class TimelineTest : public ::testing::Test
{
protected:
    // Part starts and ends are relative to their section. In A the drums start 10 frames early and
    // the bass only 4, so the larger pick-up has to win. D has both a pick-up of 10 and a tail of
    // 5, for a mix of a single entry, and "Silent" has no parts at all.
    void SetUp() override
    {
        addTrack(*_song, "drums", 0);
        addTrack(*_song, "bass", 1);
        Section *a = addSection(*_song, "A", 0, 100);
        addPart(a, "drums", "a1", -10, 50);
        addPart(a, "drums", "a2", 50, 100);
        addPart(a, "bass", "a3", -4, 100);
        Section *b = addSection(*_song, "B", 100, 200);
        addPart(b, "drums", "b1", 0, 200);
        Section *c = addSection(*_song, "C", 300, 300);
        addPart(c, "bass", "c1", 0, 305);
        addPart(c, "drums", "c2", 100, 300);
        Section *d = addSection(*_song, "D", 600, 100);
        addPart(d, "bass", "d1", -10, 105);
        addSection(*_song, "Silent", 700, 50);
        _song->complete();
    }

    std::unique_ptr<Song> _song = makeSong();
};

// A mix lasts lead-in plus section lengths plus tail: "three" gives 10 + 100 + 200 + 300 + 5 =
// 615. Only the first entry's pick-up and the last entry's tail count, so "reversed" has neither
// and the second A in "twice" adds just its 100 frames. The first range includes the lead-in. In
// "three" the last range also takes the tail, 310 to 615, whereas the lone entry of "single" ends
// at 110, before its tail.
TEST_F(TimelineTest, LengthsAndRanges)
{
    const struct
    {
        const char *mix;
        std::initializer_list<const char *> arrangement;
        std::int32_t leadIn;
        std::int32_t tail;
        U32 length;
        std::vector<std::pair<U32, U32>> ranges;
    } rows[] = {
        {"three", {"A", "B", "C"}, 10, 5, 615, {{0, 110}, {110, 310}, {310, 615}}},
        {"single", {"D"}, 10, 5, 115, {{0, 110}}},
        {"reversed", {"C", "B", "A"}, 0, 0, 600, {{0, 300}, {300, 500}, {500, 600}}},
        {"twice", {"A", "A"}, 10, 0, 210, {{0, 110}, {110, 210}}},
        {"silent", {"Silent"}, 0, 0, 50, {{0, 50}}},
        {"empty", {}, 0, 0, 0, {}},
    };
    // All mixes go in before the one complete() call, so each row is also measured with the others
    // present.
    for (const auto &row : rows)
        addMix(*_song, row.mix, true, row.arrangement);
    _song->complete();
    for (const auto &row : rows) {
        EXPECT_EQ(row.leadIn, _song->leadIn(row.mix)) << row.mix;
        EXPECT_EQ(row.tail, _song->tail(row.mix)) << row.mix;
        EXPECT_EQ(row.length, _song->length(row.mix)) << row.mix;
        for (U32 i = 0; i < row.ranges.size(); ++i) {
            // Starts at 1 because no expected range is (1, 1); a call that writes nothing is
            // noticed.
            U32 start = 1, end = 1;
            _song->sectionRange(i, &start, &end, row.mix);
            EXPECT_EQ(row.ranges[i], std::make_pair(start, end)) << row.mix << " entry " << i;
        }
    }

    // Unknown names give zero rather than an error, as does leaving out the name while no mix is
    // active.
    EXPECT_EQ(0u, _song->length("no such mix"));
    EXPECT_EQ(0, _song->leadIn("no such mix"));
    EXPECT_EQ(0, _song->tail("no such mix"));
    EXPECT_EQ(0u, _song->length()) << "no active mix";
    _song->setActiveMix("three");
    EXPECT_EQ(615u, _song->length());
}

// Within a track, parts count in order of their start. "long" starts first and gives the lead-in
// of 4410, more than the 100 of the bass. The tail comes from "last", the drums part that starts
// last: 100000 - 88200 = 11800. Using the latest end instead would give 120000 - 88200 = 31800.
TEST_F(TimelineTest, OnlyTheFirstAndLastPartOfEachTrackCount)
{
    Section *verse = addSection(*_song, "Verse", 1000, 88200);
    // Starts first but ends last: neither the lead-in's nor the tail's part for its track.
    addPart(verse, "drums", "long", -4410, 120000);
    addPart(verse, "drums", "last", 80000, 100000);
    addPart(verse, "bass", "pickup", -100, 10);
    addMix(*_song, "m", true, {"Verse"});
    _song->complete();
    EXPECT_EQ(4410, _song->leadIn("m"));
    EXPECT_EQ(11800, _song->tail("m"));
}

// Negating INT_MIN does not fit in an int, so the lead-in stops at INT_MAX. The tail, INT_MAX -
// 10, still fits, but the same subtraction on the other track's end of INT_MIN would leave the
// 32-bit range.
TEST_F(TimelineTest, ExtremePickUpsFromAFileDoNotOverflow)
{
    Section *odd = addSection(*_song, "Odd", 0, 10);
    addPart(odd, "drums", "far", INT_MIN, INT_MIN);
    addPart(odd, "bass", "late", INT_MAX, INT_MAX);
    addMix(*_song, "m", true, {"Odd"});
    _song->complete();
    EXPECT_EQ(INT_MAX, _song->leadIn("m"));
    EXPECT_EQ(INT_MAX - 10, _song->tail("m"));
}

TEST_F(TimelineTest, MixesLongerThanTheTimelineAreRefused)
{
    // 2^31 + 2^31 + 44,100 frames would wrap round to one second in 32 bits.
    addSection(*_song, "Half1", 1000, 0x80000000u);
    addSection(*_song, "Half2", 2000, 0x80000000u);
    addSection(*_song, "Second", 3000, 44100);
    // 2^31 + 44100 is beyond a signed 32-bit value but within U32, so this mix has to be accepted.
    addMix(*_song, "fits", true, {"Half1", "Second"});
    _song->complete();
    EXPECT_EQ(0x80000000u + 44100, _song->length("fits"));

    // The message gives the true sum, 2^32 + 44100 = 4295011396, so it has to be added up in more
    // than 32 bits.
    addMix(*_song, "huge", true, {"Half1", "Half2", "Second"});
    EXPECT_EQ("Mix too long: huge lasts 4295011396 frames, more than the 4294967295 a song can hold",
              thrownMessage([&] { _song->complete(); }));
    // complete() threw but the mix is still in the song, and its length is held at the U32
    // maximum.
    EXPECT_EQ(0xFFFFFFFFu, _song->length("huge")) << "never wraps round";

    // Editing cannot make a mix too long either; the mix stays as it was.
    addMix(*_song, "short", true, {"Half1", "Second"});
    // This insertion fits and must succeed, giving 2^31 + 2 * 44100. The next one would add
    // another 2^31, so it has to throw and leave exactly that length behind.
    _song->insertSection("Second", 1, "short");
    const std::string message = thrownMessage([&] { _song->insertSection("Half2", 1, "short"); });
    EXPECT_EQ(0u, message.find("Mix too long: short lasts ")) << message;
    EXPECT_EQ(0x80000000u + 2 * 44100, _song->length("short"));
}

// Copies each field and container, then edits the copy to show that nothing is shared. The active
// mix must be the copy's own object, not a pointer into the original song.
TEST(SongTest, CloneIsDeep)
{
    auto song = makeSong(0.3f);
    song->options()->set("Save", "enabled");
    addTrack(*song, "drums", 0);
    addPart(addSection(*song, "A", 0, 100), "drums", "a1", 0, 100);
    addMix(*song, "Main", true, {"A"});
    song->complete();
    song->setActiveMix("Main");

    std::unique_ptr<Song> copy(song->clone());
    EXPECT_EQ("Song", copy->name());
    EXPECT_EQ("about", copy->descriptionA());
    EXPECT_EQ("uuid-1", copy->uuid());
    EXPECT_EQ("", copy->parentUuid());
    EXPECT_EQ("more", copy->descriptionB());
    EXPECT_FLOAT_EQ(0.3f, copy->minimumLevel());
    EXPECT_EQ("enabled", copy->options()->get("Save"));
    EXPECT_TRUE(copy->tracks()->equals(song->tracks()));
    EXPECT_TRUE(copy->sections()->equals(song->sections()));
    ASSERT_NE(nullptr, copy->activeMix());
    EXPECT_NE(song->activeMix(), copy->activeMix());
    EXPECT_EQ("A", arrangement(copy->activeMix()));

    // Inserts into the copy's active mix only; the original must still have its single entry, with
    // its part state off.
    copy->insertSection("A", 1);
    EXPECT_EQ("A", arrangement(song->activeMix())) << "editing the clone leaves the song alone";
    EXPECT_EQ(PartState::Off, song->partState("drums", 0, "a1"));
}

// A song with two tracks and three sections, and a built-in mix "Main" of Intro and Verse.
class MergeTest : public ::testing::Test
{
protected:
    // complete() is deliberately absent: "Main" has no part states or volume automations until a
    // test calls complete() or merge(). Intro has no bass part and Chorus has no parts, which
    // covers sections that a track does not play in.
    void SetUp() override
    {
        addTrack(*_song, "drums", 0);
        addTrack(*_song, "bass", 1);
        Section *intro = addSection(*_song, "Intro", 0, 100);
        addPart(intro, "drums", "i1", 0, 100);
        Section *verse = addSection(*_song, "Verse", 100, 200);
        addPart(verse, "drums", "v1", 0, 100);
        addPart(verse, "drums", "v2", 100, 200);
        addPart(verse, "bass", "v3", 0, 200);
        addSection(*_song, "Chorus", 300, 300);
        addMix(*_song, "Main", true, {"Intro", "Verse"});
        _song->setActiveMix("Main");
    }

    // What the reader makes of a mix file: the song's name, no tracks or sections, one mix.
    static std::unique_ptr<Song> mixFile(const QString &mixName, bool builtIn,
                                         std::initializer_list<const char *> sections)
    {
        // The parent uuid equals the song's own uuid. The uuid, second description and minimum
        // level differ from the song's, so a merge that copied any of them over would be caught.
        auto file = std::make_unique<Song>("Song", "", "uuid-mix", "uuid-1", "Song", 0.9f);
        addMix(*file, mixName, builtIn, sections);
        // Lets the tests reach the file's only mix through activeMix().
        file->setActiveMix(mixName);
        return file;
    }

    std::unique_ptr<Song> _song = makeSong();
};

// The saved "Main" joins the built-in "Main" instead of merging into it, because a mix is
// identified by name and kind together. Afterwards both mixes must be complete, including the
// built-in one that the file does not mention.
TEST_F(MergeTest, SavedMixIsAddedAndEveryMixCompleted)
{
    auto file = mixFile("Main", false, {"Verse", "Verse"});
    Mix *fileMix = file->activeMix();
    // The file knows one state, switched on, and one for a part the song lacks.
    auto *states = new ZelkMap<MixPart>("drums");
    auto *on = new MixPart("v2");
    on->setOn(true);
    states->add(on);
    states->add(new MixPart("stale"));
    // Only the first of the two Verse entries gets states, and only for the drums. Everything else
    // has to be filled in by the merge.
    fileMix->mixSections()->at(0)->parts()->add(states);
    fileMix->options()->set("k", "v");

    _song->merge(file.get());

    ASSERT_EQ(2u, _song->mixes()->size());
    Mix *builtIn = _song->mixes()->at(0);
    Mix *saved = _song->mixes()->at(1);
    EXPECT_TRUE(builtIn->isBuiltIn());
    EXPECT_FALSE(saved->isBuiltIn());
    EXPECT_EQ("Verse Verse", arrangement(saved));
    EXPECT_EQ("v", saved->options()->get("k"));
    EXPECT_NE(fileMix, saved) << "the merged mix is a clone";

    // Each mix must have a volume automation for every track. It starts with an empty point list,
    // and the drums must not end up with a second automation.
    for (Mix *mix : {builtIn, saved}) {
        for (const char *track : {"drums", "bass"}) {
            const Automation *volume = volumeOf(mix, track);
            ASSERT_NE(nullptr, volume) << mix->name().toStdString() << " " << track;
            EXPECT_EQ(0u, volume->levels()->size());
        }
        EXPECT_EQ(1u, mix->mixTracks()->find("drums")->automations()->size());
    }
    // Off rather than Missing shows that the built-in mix gained its states too.
    EXPECT_EQ(PartState::Off, _song->partState("drums", 0, "i1", "Main"));
    EXPECT_EQ(PartState::Off, _song->partState("bass", 1, "v3", "Main"));
    // The file's "on" for v2 survives, while v1, which the file does not list, is created switched
    // off.
    EXPECT_TRUE(saved->mixSections()->at(0)->parts()->find("drums")->find("v2")->isOn());
    EXPECT_FALSE(saved->mixSections()->at(0)->parts()->find("drums")->find("v1")->isOn());
    EXPECT_NE(nullptr, saved->mixSections()->at(0)->parts()->find("drums")->find("stale"))
        << "nothing is removed";
    EXPECT_EQ(0u, builtIn->mixSections()->at(0)->parts()->find("bass")->size())
        << "a track without parts in a section still gets its (empty) map";
    // The second Verse entry has states of its own, although it names the same section as the
    // first.
    EXPECT_NE(nullptr, saved->mixSections()->at(1)->parts()->find("bass")->find("v3"));

    // Only the mix is taken from the file. The song keeps its identity, texts and level, and its
    // active mix does not follow the file's.
    EXPECT_EQ("Song", _song->name());
    EXPECT_EQ("uuid-1", _song->uuid());
    EXPECT_EQ("more", _song->descriptionB());
    EXPECT_FLOAT_EQ(0.5f, _song->minimumLevel());
    EXPECT_EQ(builtIn, _song->activeMix());
}

TEST_F(MergeTest, MixOfSameNameAndKindIsMergedIntoTheExistingOne)
{
    // Creates the part states first, since the next line switches one of them on.
    _song->complete();
    _song->setPartOn("drums", 1, "v1", true);
    // This file carries no part states. Verse exists already and is matched by name, so only
    // Chorus is appended.
    auto file = mixFile("Main", true, {"Verse", "Chorus"});
    file->activeMix()->options()->set("k", "v");
    _song->merge(file.get());
    ASSERT_EQ(1u, _song->mixes()->size());
    Mix *main = _song->mixes()->at(0);
    EXPECT_EQ("v", main->options()->get("k"));
    EXPECT_EQ("Intro Verse Chorus", arrangement(main)) << "Verse merged into the existing entry";
    EXPECT_EQ(PartState::On, _song->partState("drums", 1, "v1")) << "merging keeps the existing states";
}

// The second complete() call finds nothing to fill. It must not reset the volume points, switch v2
// off again, or add duplicate automations or states.
TEST_F(MergeTest, CompleteIsIdempotentAndFillsOnlyGaps)
{
    _song->complete();
    Mix *main = _song->activeMix();
    setVolumePoints(main, "drums", {5, 6});
    _song->setPartOn("drums", 1, "v2", true);
    _song->complete();
    EXPECT_EQ("5 6", volumePoints(main, "drums"));
    EXPECT_EQ(1u, main->mixTracks()->find("drums")->automations()->size());
    EXPECT_EQ(2u, main->mixSections()->at(1)->parts()->find("drums")->size());
    EXPECT_EQ(PartState::On, _song->partState("drums", 1, "v2"));
}

// A wrong type is refused by its class. A mix that names an unknown section fails later, during
// completion, and there is no rollback: the new mix stays in the song with whatever had been
// filled in by then.
TEST_F(MergeTest, Failures)
{
    // Any object that is not a Song will do for the type check.
    Track track("t", "", "vorbis", 0, 0);
    try {
        _song->merge(&track);
        ADD_FAILURE() << "merge did not throw";
    } catch (const ZelkError &error) {
        EXPECT_EQ("Attempt to merge Song with an incompatible type", error.message());
    }

    // Mixes are completed in map order: the built-in one before the saved one that fails.
    auto file = mixFile("Broken", false, {"Verse", "Bridge"});
    try {
        _song->merge(file.get());
        ADD_FAILURE() << "merge did not throw";
    } catch (const ZelkError &error) {
        EXPECT_EQ("Unable to find Section for MixSection: Bridge", error.message());
    }
    ASSERT_EQ(2u, _song->mixes()->size());
    EXPECT_NE(nullptr, volumeOf(_song->mixes()->at(0), "bass"));
    EXPECT_EQ(PartState::Off, _song->partState("drums", 0, "i1", "Main"));
    // Verse, at entry 0, was completed before Bridge at entry 1 threw, so its states are present.
    Mix *broken = _song->mixes()->find("Broken");
    EXPECT_NE(nullptr, volumeOf(broken, "bass")) << "step 1 ran for the failing mix";
    EXPECT_EQ(PartState::Off, _song->partState("drums", 0, "v1", "Broken")) << "entries before the bad one";
}

} // namespace
