#include "model/song.h"
#include "support/modelfixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

using namespace modelfixture;

namespace {

// Tracks drums, bass and gtr. Verse holds d1, b1 and g1 in group "G" and g2 in no group;
// Solo holds s1, the only member of group "One" (min 1). Intro has a pick-up of 10 frames.
// The active mix "Main" plays Intro, Verse, Solo and Verse.
class MixEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        addTrack(*_song, "drums", 0);
        addTrack(*_song, "bass", 1);
        addTrack(*_song, "gtr", 2);
        Section *intro = addSection(*_song, "Intro", 0, 100);
        addPart(intro, "drums", "i1", -10, 100);
        _verse = addSection(*_song, "Verse", 100, 200);
        addPart(_verse, "drums", "d1", 0, 200, "G");
        addPart(_verse, "bass", "b1", 0, 200, "G");
        addPart(_verse, "gtr", "g1", 0, 200, "G");
        addPart(_verse, "gtr", "g2", 0, 100, "");
        Section *solo = addSection(*_song, "Solo", 300, 300);
        addPart(solo, "gtr", "s1", -30, 300, "One");
        addGroup(solo, "One", 1, 1);
        _main = addMix(*_song, "Main", true, {"Intro", "Verse", "Solo", "Verse"});
        _song->complete();
        _song->setActiveMix("Main");
    }

    // The states of d1, b1 and g1 in entry 1, as "101".
    std::string verseStates() const
    {
        std::string text;
        for (auto [track, part] : {std::pair{"drums", "d1"}, {"bass", "b1"}, {"gtr", "g1"}})
            text += _song->partState(track, 1, part) == PartState::On ? "1" : "0";
        return text;
    }

    void setVerseStates(const std::string &states)
    {
        int i = 0;
        for (auto [track, part] : {std::pair{"drums", "d1"}, {"bass", "b1"}, {"gtr", "g1"}})
            _main->mixSections()->at(1)->parts()->find(track)->find(part)->setOn(states[i++] == '1');
    }

    std::unique_ptr<Song> _song = std::make_unique<Song>("Song", "", "u", "", "", 0.0f);
    Section *_verse = nullptr;
    Mix *_main = nullptr;
};

TEST_F(MixEditingTest, PartState)
{
    _main->mixSections()->at(0)->parts()->find("drums")->find("i1")->setOn(true);
    EXPECT_EQ(PartState::On, _song->partState("drums", 0, "i1"));
    EXPECT_EQ(PartState::Off, _song->partState("drums", 1, "d1"));
    EXPECT_EQ(PartState::Missing, _song->partState("drums", 1, "nope"));
    EXPECT_EQ(PartState::Missing, _song->partState("keys", 1, "d1"));
    EXPECT_EQ(PartState::Missing, _song->partState("bass", 0, "b1")) << "b1 is not a part of Intro";
    EXPECT_EQ(2, int(PartState::Missing));
    EXPECT_FALSE(_main->isModified());
}

TEST_F(MixEditingTest, SwitchingToTheCurrentStateChangesNothing)
{
    setVerseStates("100");
    EXPECT_EQ("", _song->setPartOn("drums", 1, "d1", true));
    EXPECT_EQ("", _song->setPartOn("bass", 1, "b1", false));
    EXPECT_FALSE(_main->isModified());
    EXPECT_EQ("100", verseStates());
}

TEST_F(MixEditingTest, GroupRule)
{
    const struct
    {
        U32 min;
        U32 max;
        const char *before; // d1 b1 g1
        const char *track;
        const char *part;
        bool on;
        const char *returned;
        const char *after;
    } rows[] = {
        // Radio buttons: switching one on switches the one that was on off.
        {0, 1, "100", "bass", "b1", true, "drums", "010"},
        {0, 1, "010", "bass", "b1", false, "", "000"},
        {0, 1, "000", "gtr", "g1", true, "", "001"},
        // At least one: switching the only one off switches the first other member on.
        {1, 1, "100", "drums", "d1", false, "bass", "010"},
        {1, 1, "001", "gtr", "g1", false, "drums", "100"},
        // The first other member in the requested state, in track order.
        {0, 2, "110", "gtr", "g1", true, "drums", "011"},
        {0, 2, "100", "gtr", "g1", true, "", "101"},
        {1, 3, "110", "drums", "d1", false, "", "010"},
        {2, 3, "110", "drums", "d1", false, "gtr", "011"},
        // Nobody in the requested state: the clicked part changes alone.
        {0, 0, "000", "drums", "d1", true, "", "100"},
        {3, 3, "111", "drums", "d1", false, "", "011"},
    };
    for (const auto &row : rows) {
        _verse->groups()->add(new Group("G", row.min, row.max));
        setVerseStates(row.before);
        _main->setModified(false);
        const QString returned = _song->setPartOn(row.track, 1, row.part, row.on);
        const std::string label = std::string("[") + std::to_string(row.min) + "," + std::to_string(row.max) +
                                  "] " + row.before + " " + row.part + (row.on ? " on" : " off");
        EXPECT_EQ(row.returned, returned.toStdString()) << label;
        EXPECT_EQ(row.after, verseStates()) << label;
        EXPECT_TRUE(_main->isModified()) << label;
        EXPECT_EQ(PartState::Off, _song->partState("drums", 3, "d1")) << label << ": the other Verse entry";
    }
}

// What the switch reports: the group and its bounds, the member the rule switched, or that
// the bounds could not be kept.
TEST_F(MixEditingTest, SwitchPartSaysWhatTheGroupRuleDid)
{
    using Rule = PartSwitch::Rule;
    const struct
    {
        U32 min;
        U32 max;
        const char *before; // d1 b1 g1
        const char *part;
        bool on;
        Rule rule;
        const char *other; // "track/part on|off"
    } rows[] = {
        {0, 1, "100", "b1", true, Rule::SwitchedOther, "drums/d1 off"},
        {0, 1, "010", "b1", false, Rule::None, ""},
        {1, 1, "001", "g1", false, Rule::SwitchedOther, "drums/d1 on"},
        {2, 3, "110", "d1", false, Rule::SwitchedOther, "gtr/g1 on"},
        {0, 2, "100", "g1", true, Rule::None, ""},
        {0, 0, "000", "d1", true, Rule::NotKept, ""},
        {3, 3, "111", "d1", false, Rule::NotKept, ""},
    };
    const std::map<std::string, const char *> tracks = {{"d1", "drums"}, {"b1", "bass"}, {"g1", "gtr"}};
    for (const auto &row : rows) {
        _verse->groups()->add(new Group("G", row.min, row.max));
        setVerseStates(row.before);
        const std::string label = std::string("[") + std::to_string(row.min) + "," + std::to_string(row.max) +
                                  "] " + row.before + " " + row.part + (row.on ? " on" : " off");
        const PartSwitch done = _song->switchPart(tracks.at(row.part), 1, row.part, row.on);
        EXPECT_TRUE(done.changed) << label;
        EXPECT_EQ(row.on, done.on) << label;
        EXPECT_EQ("G", done.group.toStdString()) << label;
        EXPECT_EQ(row.min, done.min) << label;
        EXPECT_EQ(row.max, done.max) << label;
        EXPECT_EQ(row.rule, done.rule) << label;
        const std::string other =
            done.otherTrack.isEmpty()
                ? ""
                : (done.otherTrack + "/" + done.otherPart + (done.otherOn ? " on" : " off")).toStdString();
        EXPECT_EQ(row.other, other) << label;
    }

    // No change, and no group: nothing to report beyond that.
    setVerseStates("100");
    PartSwitch unchanged;
    unchanged.on = true;
    EXPECT_EQ(unchanged, _song->switchPart("drums", 1, "d1", true)) << "already on";
    PartSwitch free;
    free.changed = true;
    free.on = true;
    EXPECT_EQ(free, _song->switchPart("gtr", 1, "g2", true)) << "a part in no group";
}

TEST_F(MixEditingTest, PartsOutsideAnyGroupSwitchFreely)
{
    // g2 names no group; without a group "G" in the section, d1 names none either.
    setVerseStates("111");
    EXPECT_EQ("", _song->setPartOn("gtr", 1, "g2", true));
    EXPECT_EQ(PartState::On, _song->partState("gtr", 1, "g2"));
    EXPECT_EQ("", _song->setPartOn("drums", 1, "d1", false));
    EXPECT_EQ("011", verseStates());

    // The only member of a group with min 1 can still be switched off.
    _song->setPartOn("gtr", 2, "s1", true);
    EXPECT_EQ("", _song->setPartOn("gtr", 2, "s1", false));
    EXPECT_EQ(PartState::Off, _song->partState("gtr", 2, "s1"));
}

TEST_F(MixEditingTest, MixPartsWithoutASongPartAreLeftOutOfTheGroup)
{
    // A mix made for another version of the song holds a state for a part this song lacks.
    _verse->groups()->add(new Group("G", 0, 1));
    auto *ghost = new MixPart("a-ghost");
    ghost->setOn(true);
    _main->mixSections()->at(1)->parts()->find("drums")->add(ghost);
    setVerseStates("000");
    EXPECT_EQ("", _song->setPartOn("bass", 1, "b1", true));
    EXPECT_TRUE(ghost->isOn());
    EXPECT_EQ("010", verseStates());

    EXPECT_EQ("", _song->setPartOn("drums", 1, "a-ghost", false)) << "the ghost itself switches freely";
    EXPECT_FALSE(ghost->isOn());
    EXPECT_EQ("010", verseStates());
}

TEST_F(MixEditingTest, InsertSectionPlaysEveryPartAndMakesRoomInTheAutomation)
{
    // Timeline: lead-in 10, Intro [0,110), Verse [110,310), Solo [310,610), Verse [610,810).
    _verse->groups()->add(new Group("G", 0, 1));
    setVolumePoints(_main, "drums", {100, 310, 311, 700});
    setVolumePoints(_main, "gtr", {});
    _song->insertSection("Verse", 2);
    EXPECT_EQ("Intro Verse Verse Solo Verse", arrangement(_main));
    EXPECT_TRUE(_main->isModified());
    EXPECT_EQ("111", [&] {
        std::string text;
        for (auto [track, part] : {std::pair{"drums", "d1"}, {"bass", "b1"}, {"gtr", "g1"}})
            text += _song->partState(track, 2, part) == PartState::On ? "1" : "0";
        return text;
    }()) << "the group rule applies only to setPartOn";
    EXPECT_EQ(PartState::On, _song->partState("gtr", 2, "g2"));
    EXPECT_EQ(1u, _main->mixSections()->at(2)->parts()->find("bass")->size());
    EXPECT_EQ(3u, _main->mixSections()->at(2)->parts()->size()) << "a map for every track";
    EXPECT_EQ(0u, _main->mixSections()->at(2)->selection());
    EXPECT_EQ("100 310 511 900", volumePoints(_main, "drums"));
    EXPECT_EQ("", volumePoints(_main, "gtr"));

    _song->insertSection("Intro", 5);
    EXPECT_EQ("Intro Verse Verse Solo Verse Intro", arrangement(_main));
    EXPECT_EQ(PartState::On, _song->partState("drums", 5, "i1"));
}

TEST_F(MixEditingTest, InsertAtTheStartReplacesTheLeadIn)
{
    // Old lead-in 10; Solo's pick-up of 30 becomes the new lead-in, its entry spans [0, 330).
    setVolumePoints(_main, "drums", {0, 5, 10, 50});
    _song->insertSection("Solo", 0);
    EXPECT_EQ("Solo Intro Verse Solo Verse", arrangement(_main));
    EXPECT_EQ(30, _song->leadIn());
    EXPECT_EQ("0 370", volumePoints(_main, "drums")) << "50 moved by 330 - 10";
}

TEST_F(MixEditingTest, RemoveSectionTakesItsSpanOut)
{
    // Without Intro the mix is Verse, Solo, Verse: lengths 200, 300, 200 and lead-in 0.
    _song->removeSection(0);
    EXPECT_EQ(0, _song->leadIn());
    _main->setModified(false);
    setVolumePoints(_main, "drums", {50, 200, 201, 350, 500, 501, 650});
    _song->removeSection(1);
    EXPECT_EQ("Verse Verse", arrangement(_main));
    EXPECT_TRUE(_main->isModified());
    EXPECT_EQ("50 200 201 350", volumePoints(_main, "drums"));
}

TEST_F(MixEditingTest, RemoveTheFirstEntryGivesTheNextOneItsLeadIn)
{
    // Intro spans [0, 110); Solo, now second, has a pick-up of 30.
    _song->removeSection(1);
    EXPECT_EQ("Intro Solo Verse", arrangement(_main));
    setVolumePoints(_main, "gtr", {0, 50, 110, 115, 200});
    _song->removeSection(0);
    EXPECT_EQ("Solo Verse", arrangement(_main));
    EXPECT_EQ(30, _song->leadIn());
    EXPECT_EQ("0 35 120", volumePoints(_main, "gtr"));

    _song->removeSection(0);
    _song->removeSection(0);
    EXPECT_EQ("", arrangement(_main));
    EXPECT_EQ(0u, _song->length());
}

// Selected entries go from the last to the first while more than keep remain.
TEST_F(MixEditingTest, RemoveSelectedSectionsKeepsSome)
{
    const struct
    {
        const char *selected; // per entry of Intro Verse Solo Verse
        U32 keep;
        const char *after;
    } rows[] = {
        {"0101", 1, "Intro Solo"},
        {"1111", 1, "Intro"},
        {"1111", 0, ""},
        {"0011", 3, "Intro Verse Solo"},
        {"0000", 0, "Intro Verse Solo Verse"},
    };
    for (const auto &row : rows) {
        std::unique_ptr<Song> song(_song->clone());
        song->setActiveMix("Main");
        const Mix *mix = song->activeMix();
        for (U32 i = 0; i < 4; ++i)
            mix->mixSections()->at(i)->setSelected(row.selected[i] == '1');
        song->removeSelectedSections(row.keep);
        EXPECT_EQ(row.after, arrangement(mix)) << row.selected << " keep " << row.keep;
    }
}

// A paste puts the clip's entries in, selected, with their parts' states and the volume
// points of their stretch; entries of sections this song lacks are left out.
TEST_F(MixEditingTest, PasteSectionsBringsStatesAndVolumePoints)
{
    // Timeline: lead-in 10, Intro [0,110), Verse [110,310), Solo [310,610), Verse [610,810).
    setVerseStates("100");
    setVolumePoints(_main, "drums", {200, 650});
    // The clip: the first Verse alone, as a copy of the selection makes it.
    auto copyOf = [](const Song &song, U32 entry) {
        std::unique_ptr<Song> clip(song.clone());
        clip->setActiveMix("Main");
        for (U32 i = clip->activeMix()->mixSections()->size(); i-- > 0;) {
            if (i != entry)
                clip->removeSection(i);
        }
        return clip;
    };
    const std::unique_ptr<Song> clip = copyOf(*_song, 1);
    ASSERT_EQ("Verse", arrangement(clip->activeMix()));
    setVerseStates("011");

    EXPECT_TRUE(_song->pasteSections(*clip, 3));
    EXPECT_EQ("Intro Verse Solo Verse Verse", arrangement(_main));
    EXPECT_NE(0u, _main->mixSections()->at(3)->selection());
    EXPECT_EQ(0u, _main->mixSections()->at(1)->selection());
    const auto state = [&](U32 entry, const char *track, const char *part) {
        return _song->partState(track, entry, part) == PartState::On ? '1' : '0';
    };
    EXPECT_EQ("100", (std::string{state(3, "drums", "d1"), state(3, "bass", "b1"), state(3, "gtr", "g1")}))
        << "the clip's states";
    EXPECT_EQ("011", verseStates()) << "the entry copied from is left as it is now";
    // The point at 200 of the copied Verse lands at 610 + 90; the one after moves on by 200.
    EXPECT_EQ("200 700 850", volumePoints(_main, "drums"));

    Song other("Other", "", "o", "", "", 0.0f);
    addTrack(other, "drums", 0);
    addSection(other, "Bridge", 0, 100);
    addMix(other, "Main", true, {"Bridge"});
    other.complete();
    other.setActiveMix("Main");
    EXPECT_FALSE(_song->pasteSections(other, 0)) << "a section this song lacks";
    EXPECT_EQ("Intro Verse Solo Verse Verse", arrangement(_main));
}

TEST_F(MixEditingTest, LastSelectedSection)
{
    EXPECT_EQ(-1, _song->lastSelectedSection());
    _main->mixSections()->at(3)->setSelected(true);
    _main->mixSections()->at(1)->setSelected(true);
    EXPECT_EQ(1, _song->lastSelectedSection());
    _main->mixSections()->at(1)->setSelected(false);
    EXPECT_EQ(3, _song->lastSelectedSection());
    _main->mixSections()->at(3)->setSelected(false);
    EXPECT_EQ(-1, _song->lastSelectedSection("Main"));
    EXPECT_FALSE(_main->isModified());
}

} // namespace

namespace {

std::string refs(const std::vector<Song::PartRef> &parts)
{
    std::string text;
    for (const Song::PartRef &p : parts)
        text += (text.empty() ? "" : " ") + std::to_string(p.section) + ":" + p.part.toStdString();
    return text;
}

} // namespace

// A click on a whole track turns it all off when every part is on, and otherwise turns on
// only the parts that are off; a track without parts or an unknown one switches nothing.
TEST_F(MixEditingTest, TrackSwitchTurnsTheWholeTrackOneWay)
{
    const struct
    {
        const char *what;
        std::vector<std::pair<U32, const char *>> on; // gtr parts switched on first
        const char *expected;
    } cases[] = {
        {"all off: every part on", {}, "1:g1 1:g2 2:s1 3:g1 3:g2"},
        {"some on: the others", {{1, "g1"}, {2, "s1"}}, "1:g2 3:g1 3:g2"},
        {"all on: every part off",
         {{1, "g1"}, {1, "g2"}, {2, "s1"}, {3, "g1"}, {3, "g2"}},
         "1:g1 1:g2 2:s1 3:g1 3:g2"},
    };
    for (const auto &c : cases) {
        for (U32 s = 0; s < _main->mixSections()->size(); ++s) {
            if (const ZelkMap<MixPart> *parts = _main->mixSections()->at(s)->parts()->find("gtr")) {
                for (MixPart *part : parts->items())
                    part->setOn(false);
            }
        }
        for (auto [section, part] : c.on)
            _main->mixSections()->at(section)->parts()->find("gtr")->find(part)->setOn(true);
        EXPECT_EQ(refs(_song->trackSwitch("gtr")), c.expected) << c.what;
    }
    EXPECT_EQ(refs(_song->trackSwitch("keys")), "") << "an unknown track";
}

// After a delete the entry that followed the last selected one is selected, wherever the
// selection lay; without one, the last entry left.
TEST(SongSelection, SelectionAfterDelete)
{
    const struct
    {
        const char *what;
        std::vector<U32> selected;
        U32 before, after, expected;
    } cases[] = {
        {"one in the middle", {1}, 4, 3, 1}, {"a run in the middle", {1, 2}, 5, 3, 1},
        {"scattered", {0, 2}, 5, 3, 1},      {"the first", {0}, 3, 2, 0},
        {"the last", {3}, 4, 3, 2},          {"a run at the end", {2, 3}, 4, 2, 1},
        {"nothing selected", {}, 3, 3, 0},   {"nothing was deleted", {1}, 3, 3, 2},
        {"nothing left", {0}, 1, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Song::selectionAfterDelete(c.selected, c.before, c.after), c.expected) << c.what;
}

// The song section an arrangement entry stands for, by name; none past the arrangement.
TEST_F(MixEditingTest, SectionIndexOfEntry)
{
    const std::int32_t expected[] = {0, 1, 2, 1, -1};
    for (U32 entry = 0; entry < 5; ++entry)
        EXPECT_EQ(_song->sectionIndexOfEntry(entry), expected[entry]) << "entry " << entry;
}
