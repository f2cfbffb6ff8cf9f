/*
 * Pins down how a SectionPlan edits the sections of a stem structure: moving a boundary,
 * splitting, merging and renaming. The tests start from a small structure written by hand, apply
 * edits and compare the resulting sections, mostly as short strings that give the bounds in bars.
 * An edit tells by its bool result whether it took effect, and a refused move or rename must leave
 * the sections as they were.
 */
#include "songmaker/sectionplan.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// 120 bpm in 4/4 at 44,100 Hz: a beat every 22,050 frames, a bar every 88,200; eight bars,
// proposed as Intro (bars 1-2), Verse (3-6), Outro (7-8). Two tracks: only the second sounds
// in the intro.
constexpr long long BEAT = 22050;
constexpr long long BAR = 4 * BEAT;

StemStructure eightBars()
{
    StemStructure s;
    s.bpm = 120;
    for (long long f = 0; f < 8 * BAR; f += BEAT)
        s.beats.push_back(f);
    for (long long f = 0; f < 8 * BAR; f += BAR)
        s.downbeats.push_back(f);
    s.sections = {{0, 2 * BAR, "Intro", "Intro", {false, true}},
                  {2 * BAR, 6 * BAR, "Verse", "Verse", {true, true}},
                  {6 * BAR, 8 * BAR, "Outro", "Outro", {true, false}}};
    return s;
}

QStringList layout(const SectionPlan &plan)
{
    QStringList out;
    // Dividing by BAR as a double keeps fractions visible: 242,550 frames print as 2.75, while a
    // bound on a bar prints as a whole number.
    for (const StemSection &s : plan.sections())
        out << QString("%1 %2-%3").arg(s.name).arg(double(s.start) / BAR).arg(double(s.end) / BAR);
    return out;
}

TEST(SectionPlan, BoundaryMovesSnapToTheGridAndStayBetweenNeighbours)
{
    struct Case
    {
        const char *what;
        // Boundary n lies between sections n - 1 and n, so of these three sections only boundaries
        // 1 and 2 can move.
        int boundary;
        long long frame;
        SectionPlan::Snap snap;
        bool moved;
        QStringList after;
    };
    // 3 * BAR - BEAT is 242,550, which rounds up to bar 3 at 264,600; with beats, 242,650 falls
    // back to 242,550. Frame 10 would snap to 0 and leave the Intro empty, and bar 7 lies past the
    // Verse's end at bar 6.
    const Case cases[] = {
        {"onto the nearest bar",
         1,
         3 * BAR - BEAT,
         SectionPlan::Snap::Bar,
         true,
         {"Intro 0-3", "Verse 3-6", "Outro 6-8"}},
        {"onto a beat with Shift",
         1,
         3 * BAR - BEAT + 100,
         SectionPlan::Snap::Beat,
         true,
         {"Intro 0-2.75", "Verse 2.75-6", "Outro 6-8"}},
        {"not onto the previous boundary",
         1,
         10,
         SectionPlan::Snap::Bar,
         false,
         {"Intro 0-2", "Verse 2-6", "Outro 6-8"}},
        {"not past the next boundary",
         1,
         7 * BAR,
         SectionPlan::Snap::Bar,
         false,
         {"Intro 0-2", "Verse 2-6", "Outro 6-8"}},
        {"the song's start is no boundary",
         0,
         BAR,
         SectionPlan::Snap::Bar,
         false,
         {"Intro 0-2", "Verse 2-6", "Outro 6-8"}},
        {"nor its end", 3, BAR, SectionPlan::Snap::Bar, false, {"Intro 0-2", "Verse 2-6", "Outro 6-8"}},
    };
    for (const Case &c : cases) {
        SectionPlan plan(eightBars());
        EXPECT_EQ(plan.moveBoundary(c.boundary, c.frame, c.snap), c.moved) << c.what;
        EXPECT_EQ(layout(plan), c.after) << c.what;
    }
}

TEST(SectionPlan, SplitMergeAndRename)
{
    SectionPlan plan(eightBars());
    // A split at the cursor lands on the nearest bar; the second half keeps its tracks.
    ASSERT_TRUE(plan.split(4 * BAR + 1000, SectionPlan::Snap::Bar));
    EXPECT_EQ(layout(plan), QStringList({"Intro 0-2", "Verse 2-4", "Verse 2 4-6", "Outro 6-8"}));
    EXPECT_EQ(plan.sections()[2].sounding, std::vector<bool>({true, true}));
    // Not on a boundary that is there already.
    EXPECT_FALSE(plan.split(4 * BAR, SectionPlan::Snap::Bar));

    // Merging keeps the first name and every track that sounds in either.
    ASSERT_TRUE(plan.merge(0));
    EXPECT_EQ(layout(plan), QStringList({"Intro 0-4", "Verse 2 4-6", "Outro 6-8"}));
    // The Intro alone had {false, true}; the first track comes from the Verse half it absorbed.
    EXPECT_EQ(plan.sections()[0].sounding, std::vector<bool>({true, true}));
    EXPECT_FALSE(plan.merge(2)) << "the last section has no next";

    EXPECT_TRUE(plan.rename(1, "  Chorus "));
    EXPECT_EQ(plan.sections()[1].name, "Chorus");
    // Differs from section 1's name only in case, which still counts as taken.
    EXPECT_FALSE(plan.rename(2, "chorus")) << "names stay unique";
    EXPECT_FALSE(plan.rename(2, "   ")) << "and not empty";
    EXPECT_EQ(plan.sections()[2].name, "Outro");
}

TEST(SectionPlan, WithoutBarsEditsTakeTheFrameAndBrokenSectionsAreDropped)
{
    StemStructure s;
    // Empty has no length and Back starts before A's end at 1000. Without them A and B join up,
    // and the plan runs to B's end.
    s.sections = {{0, 1000, "A", "A", {}},
                  {1000, 1000, "Empty", "Empty", {}},
                  {500, 900, "Back", "Back", {}},
                  {1000, 3000, "B", "B", {}}};
    SectionPlan plan(s);
    ASSERT_EQ(plan.sections().size(), 2u);
    EXPECT_EQ(plan.length(), 3000);
    EXPECT_TRUE(plan.moveBoundary(1, 1234, SectionPlan::Snap::Bar));
    EXPECT_EQ(plan.sections()[0].end, 1234);
    EXPECT_TRUE(plan.split(2000, SectionPlan::Snap::Beat));
    EXPECT_EQ(plan.sections().size(), 3u);
}

} // namespace
