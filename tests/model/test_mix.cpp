/*
 * Checks the records that make up a mix: part states, selection stamps, sort order, copying and
 * merging. A Mix holds an ordered list of MixSection entries, each with maps of MixPart states
 * keyed by track, next to a map of MixTrack objects with their automations. The helpers build and
 * read entries for the single track "drums", and the later tests combine them into whole mixes to
 * tell copied content from shared content and matching by name from matching by position.
 */
#include "model/mix.h"

#include "base/zelkerror.h"
#include "support/modelfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using modelfixture::mergeMessage;

// An entry of the arrangement with one state map for track "drums".
MixSection *entry(const QString &section, std::initializer_list<std::pair<const char *, bool>> states)
{
    // The map carries the track's name because isOn looks it up under "drums". An empty state list
    // still gives an entry with an empty map.
    auto *mixSection = new MixSection(section);
    auto *drums = new ZelkMap<MixPart>("drums");
    for (const auto &[name, on] : states) {
        auto *state = new MixPart(name);
        state->setOn(on);
        drums->add(state);
    }
    mixSection->parts()->add(drums);
    return mixSection;
}

// The entry must hold both the "drums" map and the part, since neither lookup is checked before it
// is dereferenced.
bool isOn(const MixSection *mixSection, const char *part)
{
    return mixSection->parts()->find("drums")->find(part)->isOn();
}

TEST(MixTest, MixPartStates)
{
    MixPart part("p");
    EXPECT_FALSE(part.isOn());
    part.setOn(true);
    std::unique_ptr<MixPart> copy(part.clone());
    EXPECT_TRUE(copy->isOn());

    // It has the same name as the other part, since a merge between differently named parts is
    // refused.
    MixPart off("p");
    off.merge(&part);
    EXPECT_FALSE(off.isOn()) << "merging does not change the on state";
}

TEST(MixTest, SelectionStamps)
{
    // Zero means not selected, and each selection takes a higher stamp than the one before, so
    // stamps also tell the order of selecting.
    MixSection first("a"), second("b");
    EXPECT_EQ(0u, first.selection());
    first.setSelected(true);
    second.setSelected(true);
    EXPECT_GT(first.selection(), 0u);
    EXPECT_GT(second.selection(), first.selection());

    std::unique_ptr<MixSection> copy(first.clone());
    EXPECT_GT(copy->selection(), second.selection()) << "a copy of a selected entry gets a fresh stamp";
    // Deselecting resets the stamp to 0, and a clone taken afterwards stays at 0 instead of
    // drawing a new one.
    first.setSelected(false);
    EXPECT_EQ(0u, first.selection());
    std::unique_ptr<MixSection> unselected(first.clone());
    EXPECT_EQ(0u, unselected->selection());
}

TEST(MixTest, MixesSortBuiltInFirstThenByName)
{
    // Two mixes named "b" fit in one map because one is built in and the other is not. They are
    // added out of order, so the result must come from the map's sorting.
    ZelkMap<Mix> mixes("NotSet");
    mixes.add(new Mix("b", "", false, nullptr));
    mixes.add(new Mix("a", "", false, nullptr));
    mixes.add(new Mix("z", "", true, nullptr));
    mixes.add(new Mix("b", "", true, nullptr));
    std::string order;
    for (const Mix *mix : mixes.items())
        order += mix->name().toStdString() + (mix->isBuiltIn() ? "* " : " ");
    EXPECT_EQ("b* z* a b ", order);
}

TEST(MixTest, MixFromASourceTakesItsContentButNotItsIdentity)
{
    // Name, creator and the built-in flag all differ from those given to the copy, and the source
    // is marked modified, so a value wrongly carried over would show.
    Mix source("Original", "Artist", true, nullptr);
    source.options()->set("k", "v");
    // Both entries are named "Verse" but hold opposite states, so a copy that matched entries by
    // name would lose one or mix them up.
    source.mixSections()->append(entry("Verse", {{"p", true}}));
    source.mixSections()->append(entry("Verse", {{"p", false}}));
    source.mixTracks()->add(new MixTrack("drums"));
    source.setModified(true);

    Mix copy("Take 2", "Listener", false, &source);
    EXPECT_EQ("Take 2", copy.name());
    EXPECT_EQ("Listener", copy.creator());
    EXPECT_FALSE(copy.isBuiltIn());
    EXPECT_FALSE(copy.isModified());
    EXPECT_EQ("v", copy.options()->get("k"));
    ASSERT_EQ(2u, copy.mixSections()->size()) << "one section listed twice";
    EXPECT_TRUE(isOn(copy.mixSections()->at(0), "p"));
    EXPECT_FALSE(isOn(copy.mixSections()->at(1), "p")) << "each listing keeps its own states";
    EXPECT_NE(nullptr, copy.mixTracks()->find("drums"));

    // Switching the copy's part off while the source's stays on shows that the state objects
    // themselves were duplicated.
    copy.mixSections()->at(0)->parts()->find("drums")->find("p")->setOn(false);
    EXPECT_TRUE(isOn(source.mixSections()->at(0), "p")) << "the copy shares nothing";

    // Unlike construction from a source, clone keeps the name, creator and built-in flag, yet it
    // too starts out unmodified.
    std::unique_ptr<Mix> clone(source.clone());
    EXPECT_EQ("Original", clone->name());
    EXPECT_EQ("Artist", clone->creator());
    EXPECT_TRUE(clone->isBuiltIn());
    EXPECT_FALSE(clone->isModified());
    EXPECT_EQ(2u, clone->mixSections()->size());

    Mix empty("Empty", "", false, nullptr);
    EXPECT_EQ(0u, empty.mixSections()->size());
    EXPECT_EQ(0u, empty.mixTracks()->size());
}

TEST(MixTest, MergeFoldsArrangementsByName)
{
    // Verse is entry 1 here and entry 0 in the other mix, so only matching by name can pair them.
    // Intro stays, Verse gains "c", and Outro is appended, giving three entries.
    Mix mix("m", "", false, nullptr);
    mix.mixSections()->append(entry("Intro", {{"a", false}}));
    mix.mixSections()->append(entry("Verse", {{"b", true}}));
    // The pointer is kept so the last check can see that this very track was extended. Volume
    // merged with Volume and Pan leaves two automations, not three.
    auto *track = new MixTrack("drums");
    track->automations()->append(new Automation("Volume"));
    mix.mixTracks()->add(track);

    Mix other("m", "", false, nullptr);
    other.options()->set("k", "v");
    other.mixSections()->append(entry("Verse", {{"b", false}, {"c", true}}));
    other.mixSections()->append(entry("Outro", {}));
    auto *otherTrack = new MixTrack("drums");
    otherTrack->automations()->append(new Automation("Volume"));
    otherTrack->automations()->append(new Automation("Pan"));
    other.mixTracks()->add(otherTrack);
    other.mixTracks()->add(new MixTrack("bass"));

    mix.merge(&other);
    EXPECT_EQ("v", mix.options()->get("k"));
    ASSERT_EQ(3u, mix.mixSections()->size());
    EXPECT_EQ("Outro", mix.mixSections()->at(2)->name());
    const MixSection *verse = mix.mixSections()->at(1);
    EXPECT_TRUE(isOn(verse, "b")) << "an existing state keeps its value";
    EXPECT_TRUE(isOn(verse, "c")) << "a new state comes as a clone";
    EXPECT_EQ(2u, mix.mixTracks()->size());
    EXPECT_EQ(2u, track->automations()->size());
}

TEST(MixTest, MergeMessages)
{
    // Some rows pair different types and others the same type under different names. Both are
    // refused with the same wording, which names the target's type.
    MixPart part("p"), renamed("q");
    MixSection section("s"), otherSection("t");
    MixTrack track("drums"), otherTrack("bass");
    Mix mix("m", "", false, nullptr), otherMix("n", "", false, nullptr);
    const struct
    {
        // References to the common base let one table hold targets of four different record types.
        ZelkObject &target;
        const ZelkObject &other;
        const char *message;
    } rows[] = {
        {part, section, "Attempt to merge MixPart with an incompatible type"},
        {part, renamed, "Attempt to merge MixPart with an incompatible type"},
        {section, otherSection, "Attempt to merge MixSections with an incompatible type"},
        {section, part, "Attempt to merge MixSections with an incompatible type"},
        {track, otherTrack, "Attempt to merge MixTrack with an incompatible type"},
        {mix, otherMix, "Attempt to merge Mix with an incompatible type"},
        {mix, track, "Attempt to merge Mix with an incompatible type"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.message, mergeMessage(row.target, &row.other));
}

} // namespace
