/*
 * Tests the records a song is built from: tracks, sections, parts, groups, automations and the
 * point lists (Levels) that automations hold. The first half covers valid ranges, sort order,
 * equality and which merges are refused. The second half covers Levels, whose cut, shift and clone
 * return new lists, and Automation, which swaps whole lists so that a reader can go on using the
 * one it holds. Point lists are compared as text through points().
 */
#include "model/songrecords.h"

#include "base/zelkerror.h"
#include "support/modelfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using modelfixture::mergeMessage;

// Writes each point as position:percent followed by a space, hence the trailing space in the
// expected strings. The percentage is cut to an int.
std::string points(const Levels &levels)
{
    std::string text;
    for (U32 i = 0; i < levels.size(); ++i)
        text += std::to_string(levels.position(i)) + ":" + std::to_string(int(levels.value(i) * 100)) + " ";
    return text;
}

// Gives every point the value 0.5, which points() prints as 50. The caller owns the list, or hands
// it on to setLevels().
Levels *levelsAt(const std::vector<U32> &positions)
{
    auto *levels = new Levels;
    for (U32 p : positions)
        levels->add(p, 0.5f);
    return levels;
}

// Reduces a compare() result to -1, 0 or 1, so the tests rely on its sign and not its size.
int sign(int value)
{
    return (value > 0) - (value < 0);
}

// create() reports a reversed range by throwing an error that names the record. Equal limits are
// valid for both parts and groups.
TEST(SongRecordsTest, PartsMayStartBeforeAndEndAfterTheirSection)
{
    Part pickUp("p", -4410, 100000, "g");
    EXPECT_EQ(-4410, pickUp.start());
    EXPECT_EQ(100000, pickUp.end());
    EXPECT_EQ("g", pickUp.group());

    std::unique_ptr<Part> empty(Part::create("point", 5, 5, ""));
    EXPECT_EQ(5, empty->start());
    try {
        // The delete frees the part if create() wrongly succeeds.
        delete Part::create("backwards", 10, -10, "");
        ADD_FAILURE() << "create accepted start > end";
    } catch (const ZelkError &error) {
        EXPECT_TRUE(error.message().contains("backwards")) << error.message().toStdString();
    }
    try {
        delete Group::create("tight", 3, 2);
        ADD_FAILURE() << "create accepted min > max";
    } catch (const ZelkError &error) {
        EXPECT_TRUE(error.message().contains("tight")) << error.message().toStdString();
    }
    std::unique_ptr<Group> group(Group::create("ok", 1, 1));
    EXPECT_EQ(1u, group->min());
}

// Unlike create(), the constructors treat a reversed range as a programming error and abort. The
// second argument is a pattern looked for in the output of the dying process.
TEST(SongRecordsDeathTest, ConstructorsAssertTheirPreconditions)
{
    // Sanitizer runtimes keep threads of their own; re-executing the test is safe with them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Part("p", 2, 1, ""), "start <= end");
    EXPECT_DEATH(Group("g", 2, 1), "min <= max");
    EXPECT_DEATH(Automation("Volume").setLevels(nullptr), "Assertion failed: l ");
}

// Most names are chosen to sort the opposite way from the class key. "zintro" at position 0 must
// precede "averse" at 100, so a comparison by name alone would fail.
TEST(SongRecordsTest, CompareUsesTheClassKeyThenTheName)
{
    Track drums("drums", "", "vorbis", 0, 1), bass("bass", "", "vorbis", 0, 2),
        bass1("bass", "f", "vorbis", 9, 1);
    Section intro("zintro", "", 0, 10), verse("averse", "", 100, 10), verse0("bverse", "", 0, 10);
    // With start -1, an unsigned comparison would put "zearly" last.
    Part early("zearly", -1, 0, ""), late("alate", 0, 0, ""), lateTwin("blate", 0, 1, "");
    Group groupA("a", 0, 1), groupB("b", 5, 5);
    const struct
    {
        const char *what;
        const ZelkObject &a;
        const ZelkObject &b;
        int sign;
    } rows[] = {
        {"track order first", drums, bass, -1},       {"track name on equal order", bass1, drums, -1},
        {"section position first", intro, verse, -1}, {"section name on equal position", verse0, intro, -1},
        {"part start (signed)", early, late, -1},     {"part name on equal start", late, lateTwin, -1},
        {"group by name", groupA, groupB, -1},        {"different classes by name", drums, late, 1},
    };
    // Each pair is also compared in reverse, because a sort needs the two answers to have opposite
    // signs.
    for (const auto &row : rows) {
        EXPECT_EQ(row.sign, sign(row.a.compare(&row.b))) << row.what;
        EXPECT_EQ(-row.sign, sign(row.b.compare(&row.a))) << row.what << " (reversed)";
    }
}

// Options are not part of equality: "same" has another track_hue and still equals the track.
// Merging then takes over the other record's options, replacing 10 with 20 and adding the image.
TEST(SongRecordsTest, MergeNeedsEqualRecordsAndMergesOptions)
{
    Track track("drums", "song.zlk", "vorbis", 100, 1);
    track.options()->set("track_hue", "10");
    Track same("drums", "song.zlk", "vorbis", 100, 1);
    same.options()->set("track_hue", "20");
    same.options()->set("image", "kit");
    EXPECT_TRUE(track.equals(&same));
    EXPECT_EQ("(no throw)", mergeMessage(track, &same));
    EXPECT_EQ("20", track.options()->get("track_hue"));
    EXPECT_EQ("kit", track.options()->get("image"));

    // One number differs, 101 against 100, which is enough to refuse the merge before any option
    // is touched.
    Track moved("drums", "song.zlk", "vorbis", 101, 1);
    moved.options()->set("track_hue", "30");
    EXPECT_FALSE(track.equals(&moved));
    EXPECT_EQ("Attempt to merge Track with an incompatible type", mergeMessage(track, &moved));
    EXPECT_EQ("20", track.options()->get("track_hue")) << "nothing changes on a refused merge";

    Section section("verse", "Verse", 100, 200);
    Part part("p", 0, 10, "");
    Group group("g", 0, 1);
    Automation automation("Volume");
    Section longer("verse", "Verse", 100, 201), relabelled("verse", "Chorus", 100, 200);
    Part regrouped("p", 0, 10, "other"), renamed("q", 0, 10, "");
    Group wider("g", 0, 2);
    Automation pan("Pan");
    // Each row pairs the target with a record of another class or with one that differs in a
    // single field, and the message always names the target's class.
    const struct
    {
        ZelkObject &target;
        const ZelkObject &other;
        const char *message;
    } refused[] = {
        {track, part, "Attempt to merge Track with an incompatible type"},
        {section, longer, "Attempt to merge Section with an incompatible type"},
        {section, relabelled, "Attempt to merge Section with an incompatible type"},
        {part, regrouped, "Attempt to merge Part with an incompatible type"},
        {part, renamed, "Attempt to merge Part with an incompatible type"},
        {group, wider, "Attempt to merge Group with an incompatible type"},
        {automation, pan, "Attempt to merge Automation with an incompatible type"},
        {automation, group, "Attempt to merge Automation with an incompatible type"},
    };
    for (const auto &row : refused)
        EXPECT_EQ(row.message, mergeMessage(row.target, &row.other));
}

// Two sections are equal when their own fields match, even if their parts differ. That is what
// lets the second one below merge in more parts and groups.
TEST(SongRecordsTest, SectionCloneAndMergeCoverPartsAndGroups)
{
    Section section("verse", "Verse", 100, 200);
    section.options()->set("k", "v");
    auto *drums = new ZelkMap<Part>("drums");
    // Added before "a" but starting later, so the sorted order differs from the order of
    // insertion.
    drums->add(new Part("b", 50, 60, "g"));
    drums->add(new Part("a", -10, 20, "g"));
    section.parts()->add(drums);
    section.groups()->add(new Group("g", 0, 1));

    std::unique_ptr<Section> copy(section.clone());
    EXPECT_TRUE(copy->equals(&section));
    EXPECT_EQ("Verse", copy->label());
    EXPECT_EQ("v", copy->options()->get("k"));
    EXPECT_TRUE(copy->parts()->equals(section.parts()));
    EXPECT_TRUE(copy->groups()->equals(section.groups()));
    // Equal content in different objects: the clone has part maps of its own.
    EXPECT_NE(section.parts()->find("drums"), copy->parts()->find("drums"));
    EXPECT_EQ("a", copy->parts()->find("drums")->at(0)->name()) << "parts are sorted by start";

    // The other section adds a part map for another track, a part and a group.
    Section other("verse", "Verse", 100, 200);
    auto *otherDrums = new ZelkMap<Part>("drums");
    otherDrums->add(new Part("c", 70, 80, ""));
    other.parts()->add(otherDrums);
    auto *bass = new ZelkMap<Part>("bass");
    bass->add(new Part("x", 0, 200, ""));
    other.parts()->add(bass);
    other.groups()->add(new Group("h", 1, 2));
    // The drums map exists on both sides and grows from two parts to three, while the bass map is
    // new and is added whole.
    section.merge(&other);
    EXPECT_EQ(2u, section.parts()->size());
    EXPECT_EQ(3u, section.parts()->find("drums")->size());
    EXPECT_NE(nullptr, section.parts()->find("bass")->find("x"));
    EXPECT_EQ(2u, section.groups()->size());
    EXPECT_EQ(1u, copy->parts()->size()) << "the clone shares nothing";
}

// indexAt() returns the last point at or before a position, and -1 if there is none. For 299 that
// is index 2, the second of the two points at 200.
TEST(SongRecordsTest, LevelsAddKeepsPositionsAscendingAndEqualOnesInArrivalOrder)
{
    Levels levels;
    levels.add(300, 0.3f);
    levels.add(100, 0.1f);
    levels.add(200, 0.2f);
    levels.add(200, 0.25f);
    EXPECT_EQ("100:10 200:20 200:25 300:30 ", points(levels));
    EXPECT_EQ(2, levels.indexAt(200)) << "the later of two equal points";

    // The largest position does not fit a signed 32-bit value, so a signed comparison would
    // wrongly place it before every point.
    const struct
    {
        U32 position;
        int index;
    } rows[] = {{0, -1}, {99, -1}, {100, 0}, {150, 0}, {299, 2}, {300, 3}, {4000000000u, 3}};
    for (const auto &row : rows)
        EXPECT_EQ(row.index, levels.indexAt(row.position)) << "position " << row.position;
    EXPECT_EQ(-1, Levels().indexAt(0));
    EXPECT_EQ(-1, Levels().indexAt(4294967295u));
}

// Positions are added from 330 down to 10, so each new point goes to the front and pushes the rest
// back. The 33rd does so just as the list outgrows 32.
TEST(SongRecordsTest, LevelsGrowByDoubling)
{
    Levels levels;
    EXPECT_EQ(32u, levels.capacity());
    for (U32 i = 0; i < 33; ++i)
        levels.add((33 - i) * 10, 0.0f);
    EXPECT_EQ(64u, levels.capacity());
    for (U32 i = 0; i < 33; ++i)
        EXPECT_EQ((i + 1) * 10, levels.position(i));
}

// A cut removes a span and closes the gap: cutting 1000 to 3000 moves 4000 down to 2000. A shift
// moves the points after "from" by to - from and leaves one exactly at "from" in place: 1500
// becomes 3500 while 1000 stays. When a shift goes backwards, a moved point can pass others, as
// 1100 does when it lands on 500, so the result has to be in order again.
TEST(SongRecordsTest, LevelsCutShiftAndCloneMakeNewLists)
{
    const struct
    {
        const char *what;
        std::vector<U32> input;
        bool cut;
        U32 from;
        U32 to;
        const char *expected;
    } rows[] = {
        {"cut", {500, 1000, 2000, 3000, 4000}, true, 1000, 3000, "500:50 1000:50 2000:50 "},
        {"cut nothing after", {100, 200}, true, 1000, 3000, "100:50 200:50 "},
        {"cut from zero", {0, 5, 10, 11}, true, 0, 10, "0:50 1:50 "},
        {"shift", {500, 1000, 1500}, false, 1000, 3000, "500:50 1000:50 3500:50 "},
        {"shift earlier", {500, 1000, 1500, 2000}, false, 1000, 800, "500:50 1000:50 1300:50 1800:50 "},
        {"shift earlier resorts", {500, 1000, 1100}, false, 1000, 400, "500:50 500:50 1000:50 "},
    };
    for (const auto &row : rows) {
        std::unique_ptr<Levels> input(levelsAt(row.input));
        // Both operations must leave their source as it was, because the same list can be shared
        // with a reader.
        const std::string before = points(*input);
        std::unique_ptr<Levels> result(row.cut ? input->cut(row.from, row.to)
                                               : input->shift(row.from, row.to));
        EXPECT_EQ(row.expected, points(*result)) << row.what;
        EXPECT_EQ(before, points(*input)) << row.what << " changed its source";
    }

    std::unique_ptr<Levels> input(levelsAt({1, 2, 3}));
    std::unique_ptr<Levels> copy(input->clone());
    EXPECT_EQ(points(*input), points(*copy));
    input->add(4, 1.0f);
    EXPECT_EQ(3u, copy->size());
}

// Cloning copies points and options, whereas merging takes only the options. The merge succeeds
// for another automation of the same name even though equality is identity, so it cannot depend on
// equals().
TEST(SongRecordsTest, AutomationReplacesAndClonesItsPoints)
{
    Automation volume("Volume");
    EXPECT_EQ(0u, volume.levels()->size());
    volume.setLevels(levelsAt({10, 20}));
    volume.options()->set("k", "v");

    std::unique_ptr<Automation> copy(volume.clone());
    EXPECT_EQ("Volume", copy->name());
    EXPECT_EQ("v", copy->options()->get("k"));
    EXPECT_NE(volume.levels(), copy->levels());
    EXPECT_EQ(points(*volume.levels()), points(*copy->levels()));
    EXPECT_FALSE(volume.equals(copy.get())) << "automation equality is identity";

    // A reader's hold survives the replacement of the list.
    const std::shared_ptr<Levels> held = volume.sharedLevels();
    // Replaces the list while "held" still refers to the old one, whose points must stay readable
    // and unchanged.
    volume.setLevels(levelsAt({30}));
    EXPECT_EQ("10:50 20:50 ", points(*held));
    EXPECT_EQ("30:50 ", points(*volume.levels()));

    Automation other("Volume");
    other.setLevels(levelsAt({99}));
    other.options()->set("k", "w");
    volume.merge(&other);
    EXPECT_EQ("w", volume.options()->get("k"));
    EXPECT_EQ("30:50 ", points(*volume.levels())) << "points are not merged";
}

// A list replaced while a render holds it must not be freed by the render's release (on the
// audio thread): the automation keeps it until a later replacement finds it free.
TEST(SongRecordsTest, AutomationKeepsAReplacedListARenderHoldsAsDeadWood)
{
    // The automation's initial empty list has no other holder when it is replaced, so nothing is
    // kept back.
    Automation volume("Volume");
    volume.setLevels(levelsAt({10}));
    EXPECT_EQ(0u, volume.deadWood()) << "a list nobody holds goes at once";

    // Watches the list without counting as a holder, so it expires exactly when the list is freed.
    std::weak_ptr<Levels> replaced;
    {
        std::shared_ptr<Levels> held = volume.sharedLevels();
        replaced = held;
        // "held" still refers to the list with the point at 10, so the automation sets that list
        // aside instead of dropping its own reference.
        volume.setLevels(levelsAt({20}));
        EXPECT_EQ(1u, volume.deadWood());
    }
    EXPECT_FALSE(replaced.expired()) << "the render's release did not free the list";
    // This replacement finds the list from before without a holder and frees it. The list with the
    // point at 20 was never held, so the count returns to zero.
    volume.setLevels(levelsAt({30}));
    EXPECT_TRUE(replaced.expired());
    EXPECT_EQ(0u, volume.deadWood());
}

} // namespace
