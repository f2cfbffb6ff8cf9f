/*
 * Checks the arithmetic that places a song on the screen and finds what a press hit, mostly on
 * plain numbers without widgets. Horizontally, a TimeScale turns frames into pixels, and section
 * spans, section boxes and track blocks are built on it; vertically, RowLayout stacks the track
 * rows. GridGeometry joins both to answer where a point lies. The input is an ArrangementSnapshot,
 * either the small hand-made one from threeSections, whose 3200 frames fall on 400 pixels in many
 * of the tests, or one copied from a real song in the last test.
 */
#include "gui/geometry/gridgeometry.h"
#include "gui/geometry/timescale.h"
#include "gui/testapplication.h"
#include "model/song.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The first length overflows signed 32-bit arithmetic, the second also exceeds what a U32 position
// can hold, so the tables below exercise both limits separately.
constexpr std::uint64_t BIG = 3'000'000'000ull;          // above 2^31, below 2^32
constexpr std::uint64_t HUGE_LENGTH = 10'000'000'000ull; // above 2^32

// The expected x is the left margin plus frame × usable width / length, rounded down. A lane 411
// wide has 400 usable pixels from x = 5, so frame 2150 of 3200 falls on 268.75 and is drawn at 5 +
// 268 = 273. The position line starts 4 pixels further left, at x = 1, and loses 10 pixels of the
// widget's width instead of 11.
TEST(TimeScaleTest, MappingsAtEveryLength)
{
    const struct
    {
        const char *what;
        TimeScale scale;
        std::uint64_t frame;
        int x;
    } rows[] = {
        // Length 0: everything at the origin, no division by zero.
        {"position line, length 0", TimeScale::positionLine(400, 0), 0, 1},
        {"position line, length 0, frame past it", TimeScale::positionLine(400, 0), 12345, 1},
        {"highlight, length 0", TimeScale::selection(400, 0), 0, 5},
        {"lane, length 0", TimeScale::lane(400, 0), 99, 5},
        {"locator, length 0", TimeScale::locator(400, 5, 21, 0), 7, 5},
        // Length 1: frame 0 at the start, frame 1 at the end.
        {"lane, length 1, start", TimeScale::lane(411, 1), 0, 5},
        {"lane, length 1, end", TimeScale::lane(411, 1), 1, 405},
        {"position line, length 1, end", TimeScale::positionLine(410, 1), 1, 401},
        // Normal: 400 px for 3200 frames, 1/8 px a frame.
        {"lane, normal", TimeScale::lane(411, 3200), 2150, 5 + 268},
        {"highlight, normal", TimeScale::selection(411, 3200), 1850, 5 + 231},
        {"position line, normal", TimeScale::positionLine(410, 3200), 1600, 5 + 200 - 4},
        {"locator, normal", TimeScale::locator(420, 10, 10, 3200), 800, 10 + 100},
        // Past the end is clamped to the widget rather than drawn outside it.
        {"lane, frame past the end", TimeScale::lane(411, 3200), 1'000'000, 405},
        // Lengths of 2^31 frames and more do not wrap.
        {"lane, 3e9, middle", TimeScale::lane(1011, BIG), BIG / 2, 5 + 500},
        {"lane, 3e9, end", TimeScale::lane(1011, BIG), BIG, 1005},
        {"lane, 3e9, last frame", TimeScale::lane(1011, BIG), BIG - 1, 1004},
        {"locator, 1e10, quarter", TimeScale::locator(1010, 5, 5, HUGE_LENGTH), HUGE_LENGTH / 4, 5 + 250},
        // A widget narrower than its margins shows everything at the origin.
        {"lane narrower than its indents", TimeScale::lane(4, 3200), 3200, 5},
        {"locator with indents wider than it", TimeScale::locator(20, 15, 15, 3200), 1600, 15},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.x, row.scale.x(row.frame)) << row.what;
}

// A drag converts pixels to frames by the usable width: 410 wide leaves 400 pixels for 4000
// frames, 10 frames each, so 40 pixels from frame 1000 lead to 1400. The result stays between 0
// and the last frame (length - 1), and within U32 for longer songs. With no usable pixels the
// position stays where it was.
TEST(TimeScaleTest, DraggingThePositionLineStaysOnTheTimeline)
{
    const struct
    {
        const char *what;
        TimeScale scale;
        U32 position;
        int dx;
        U32 expected;
    } rows[] = {
        {"length 0", TimeScale::positionLine(410, 0), 0, 50, 0},
        {"length 1", TimeScale::positionLine(410, 1), 0, 300, 0},
        {"forward", TimeScale::positionLine(410, 4000), 1000, 40, 1400},
        {"backward, truncated towards zero", TimeScale::positionLine(410, 4000), 1000, -15, 850},
        {"before the start", TimeScale::positionLine(410, 4000), 1000, -500, 0},
        {"past the end: the last frame", TimeScale::positionLine(410, 4000), 1000, 500, 3999},
        {"no pixels to drag over", TimeScale::positionLine(10, 4000), 1000, 5, 1000},
        {"3e9 frames", TimeScale::positionLine(1010, BIG), 0, 500, U32(BIG / 2)},
        {"1e10 frames: the last frame a position can hold", TimeScale::positionLine(1010, HUGE_LENGTH), 0,
         999, 0xFFFFFFFFu},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.expected, row.scale.dragged(row.position, row.dx)) << row.what;
}

TEST(TimeScaleTest, FractionsAndSnapStep)
{
    EXPECT_EQ(0.0, fractionOf(0, 0)) << "length 0";
    EXPECT_EQ(0.0, fractionOf(500, 0)) << "length 0";
    EXPECT_EQ(0.25, fractionOf(BIG / 4, BIG));
    EXPECT_EQ(0u, frameOfFraction(0.7, 0));
    EXPECT_EQ(U32(BIG / 2), frameOfFraction(0.5, BIG)) << "above 2^31";
    EXPECT_EQ(U32(BIG), frameOfFraction(1.5, BIG)) << "clamped to the length";
    EXPECT_EQ(0u, frameOfFraction(-0.5, BIG));
    // NaN compares false with both bounds, so a plain range check would let it through to an
    // integer conversion whose result is undefined. It has to end up at frame 0.
    EXPECT_EQ(0u, frameOfFraction(std::nan(""), BIG));
    EXPECT_EQ(0xFFFFFFFFu, frameOfFraction(1.0, HUGE_LENGTH)) << "clamped to what a position holds";

    EXPECT_EQ(0.0, snapStep(120, 0)) << "length 0";
    EXPECT_EQ(0.0, snapStep(0, 44100)) << "bpm 0: no snap";
    EXPECT_EQ(0.0, snapStep(-60, 44100));
    EXPECT_EQ(0.0, snapStep(std::nan(""), 44100));
    // At 44100 frames a second and 120 beats a minute, a beat lasts 22050 frames, a quarter of the
    // 88200. The step is a fraction of the timeline, not a number of frames; 0.0 means no
    // snapping.
    EXPECT_DOUBLE_EQ(0.25, snapStep(120, 88200)) << "a beat of 22050 frames";
}

// Three entries of lengths 1000, 1000, 850; a lead-in of 50 and a tail of 300: 3200 frames.
// Track 0: two parts in the first entry, the second ringing on; a pick-up in the second; a
// late start in the third. Track 1: the pick-up that makes the lead-in, nothing in the
// second entry, the part that makes the tail. Track 2 has no parts.
ArrangementSnapshot threeSections()
{
    // The entries start at frames 50, 1050 and 2050. The lead-in comes from "b1", which begins 50
    // frames before its entry, and the tail from "b2", which ends at 1150 in an entry of 850. The
    // tests below have these numbers written into their expectations, so a change here changes
    // them too.
    ArrangementSnapshot s;
    s.trackNames = {"keys", "bass", "empty"};
    s.leadIn = 50;
    s.tail = 300;
    s.sections = {
        {"a",
         "A",
         0,
         1000,
         false,
         {{{"a1", 0, 400, PartState::On}, {"a2", 500, 1200, PartState::Off}},
          {{"b1", -50, 1000, PartState::On}},
          {}}},
        {"b", "B", 5000, 1000, true, {{{"a3", -100, 800, PartState::Missing}}, {}, {}}},
        {"c",
         "C",
         9000,
         850,
         false,
         {{{"a4", 100, 850, PartState::On}}, {{"b2", 0, 1150, PartState::Off}}, {}}},
    };
    return s;
}

// The slider's int values span every song length: one value per frame while that fits, and
// fewer values (each a step of frames) beyond 2^31 frames.
TEST(SliderScaleTest, ValuesSpanEverySongLength)
{
    // The step is the smallest that keeps the last frame divided by it within an int. For
    // 0x80000001 frames the last is 0x80000000, which needs step 2 and gives 0x40000000. For the
    // longest song the last usable frame is 0xffffffff: two steps of 0x7fffffff reach only
    // 0xfffffffe, one frame short, so the step is 3.
    const struct
    {
        std::uint64_t length;
        U32 step;
        int maximum;
    } cases[] = {
        {0, 1, 0},
        {1, 1, 0},
        {20000, 1, 19999},
        {0x80000000ull, 1, 0x7fffffff},
        {0x80000001ull, 2, 0x40000000},
        {0xffffffffull, 2, 0x7fffffff},
        {HUGE_LENGTH, 3, int(0xffffffffull / 3)},
    };
    for (const auto &c : cases) {
        const SliderScale scale(c.length);
        const std::string what = "length " + std::to_string(c.length);
        EXPECT_EQ(scale.step(), c.step) << what;
        EXPECT_EQ(scale.maximum(), c.maximum) << what;
        // Length 0 is handled apart because length - 1 would wrap round to a huge number. Longer
        // songs are cut at the largest frame a U32 holds.
        const U32 last = c.length == 0 ? 0 : U32(std::min<std::uint64_t>(c.length - 1, 0xffffffffull));
        EXPECT_EQ(scale.value(last), c.maximum) << what << ": the last frame is the last value";
        EXPECT_EQ(scale.value(HUGE_LENGTH), c.maximum) << what << ": frames past the end stay on it";
        EXPECT_EQ(scale.value(0), 0) << what;
        EXPECT_EQ(scale.frame(-5), 0u) << what;
        // Rounding down may leave the last value up to step - 1 frames before the last frame. The
        // subtraction is unsigned: a frame beyond the end would wrap to a large number and fail
        // here too.
        EXPECT_LE(last - scale.frame(c.maximum), c.step - 1) << what << ": the last value is the end";
        EXPECT_LE(scale.frame(c.maximum), last) << what;
        if (c.maximum > 2) {
            // Value to frame and back must be exact, or the slider would move by itself when its
            // own value is written back to it. The opposite direction may lose up to step - 1
            // frames.
            const int middle = c.maximum / 2;
            EXPECT_EQ(scale.value(scale.frame(middle)), middle) << what << ": values and frames round-trip";
        }
    }
}

TEST(SectionBoxesTest, SpansTileTheTimeline)
{
    const ArrangementSnapshot s = threeSections();
    ASSERT_EQ(3200u, s.length());
    // The spans are 0 to 1050, 1050 to 2050 and 2050 to 3200: each end is the next start, so no
    // frame is left out or counted twice.
    const std::vector<FrameSpan> spans = sectionSpans(s);
    ASSERT_EQ(3u, spans.size());
    EXPECT_EQ(0u, spans[0].start);
    EXPECT_EQ(1050u, spans[0].end) << "the lead-in belongs to the first entry";
    EXPECT_EQ(2050u, spans[1].end);
    EXPECT_EQ(3200u, spans[2].end) << "the tail belongs to the last entry";

    ArrangementSnapshot single = s;
    single.sections.resize(1);
    const std::vector<FrameSpan> one = sectionSpans(single);
    ASSERT_EQ(1u, one.size());
    // Lead-in 50, entry 1000 and tail 300 add up to 1350.
    EXPECT_EQ(1350u, one[0].end) << "a single entry takes in lead-in and tail alike";
    EXPECT_TRUE(sectionSpans(ArrangementSnapshot()).empty());
}

TEST(SectionBoxesTest, OneFunctionForTheHighlightAndTheSectionBar)
{
    const std::vector<FrameSpan> spans = sectionSpans(threeSections());
    // The grid, 411 wide: 400 px for 3200 frames from x = 5.
    const std::vector<SectionBox> grid = sectionBoxes(spans, TimeScale::selection(411, 3200));
    ASSERT_EQ(3u, grid.size());
    EXPECT_EQ(5, grid[0].x1);
    // Frame 1050 falls on 131.25 pixels; the fraction is dropped before the margin of 5 is added.
    EXPECT_EQ(5 + 131, grid[0].x2);
    EXPECT_EQ(grid[0].x2, grid[1].x1) << "neighbours share their boundary pixel";
    EXPECT_EQ(405, grid[2].x2);
    EXPECT_EQ(QRect(QPoint(5, 0), QPoint(135, 99)), grid[0].highlightRect(100))
        << "the highlight stops a pixel before the next box";

    // The section bar over the same grid, its right indent widened by a scroll bar.
    const std::vector<SectionBox> bar = sectionBoxes(spans, TimeScale::locator(431, 5, 26, 3200));
    // 431 less the indents 5 and 26 leaves the same 400 pixels as the grid's 411, so both must
    // agree to the pixel.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(grid[i].x1, bar[i].x1) << i;
        EXPECT_EQ(grid[i].x2, bar[i].x2) << i;
    }
    // Unlike the highlight, the bar's rectangle includes the shared boundary pixel 136. It is 20
    // rows high but begins one row above the widget.
    EXPECT_EQ(QRect(QPoint(5, -1), QPoint(136, 18)), bar[0].locatorRect(20));

    // Both edges of a box count as inside. Pixel 136 belongs to the first two boxes and the
    // earlier one wins, so the second is first hit at 137.
    const struct
    {
        int x;
        int section;
    } hits[] = {{4, -1}, {5, 0}, {135, 0}, {136, 0}, {137, 1}, {405, 2}, {406, -1}};
    for (const auto &hit : hits)
        EXPECT_EQ(hit.section, sectionAt(bar, hit.x)) << "x " << hit.x;

    EXPECT_TRUE(sectionBoxes({}, TimeScale::locator(431, 5, 26, 0)).empty());
    const std::vector<SectionBox> zero = sectionBoxes({{0, 0}}, TimeScale::locator(431, 5, 26, 0));
    EXPECT_EQ(5, zero[0].x1) << "a zero-length timeline: one box of one pixel";
    EXPECT_EQ(5, zero[0].x2);
}

TEST(BlockGeometryTest, PickUpsAndRingingParts)
{
    // A block's frames are its entry's start plus the part's own start and end, cut to its
    // neighbours. In the first lane "a2" would run from 550 to 1250 but stops at 1050, where the
    // next entry begins. "a3" would start at 950, is moved to 1050, and its recording offset moves
    // along by the same 100 frames, from 4900 to 5000.
    const ArrangementSnapshot s = threeSections();
    const TimeScale scale = TimeScale::lane(411, s.length()); // 1/8 px a frame, from x = 5
    const struct
    {
        const char *what;
        size_t track;
        U32 section;
        U32 part;
        PartState state;
        std::uint64_t from;
        std::uint64_t to;
        std::int64_t recordingFrom;
        int x1;
        int x2;
    } rows[] = {
        {"first part after the lead-in", 0, 0, 0, PartState::On, 50, 450, 0, 11, 61},
        {"ringing part cut where the next entry begins (its pick-up lies before)", 0, 0, 1, PartState::Off,
         550, 1050, 500, 73, 136},
        {"pick-up starts where the previous block was drawn to", 0, 1, 0, PartState::Missing, 1050, 1850,
         5000, 136, 236},
        {"late start in the last entry", 0, 2, 0, PartState::On, 2150, 2900, 9100, 273, 367},
        {"the lead-in's pick-up; the next entry has no part to cut at", 1, 0, 0, PartState::On, 0, 1050, -50,
         5, 136},
        {"the tail's part reaches the end", 1, 2, 0, PartState::Off, 2050, 3200, 9000, 261, 405},
    };
    std::vector<std::vector<Block>> lanes = {laneBlocks(s, 0, scale), laneBlocks(s, 1, scale),
                                             laneBlocks(s, 2, scale)};
    ASSERT_EQ(4u, lanes[0].size());
    ASSERT_EQ(2u, lanes[1].size());
    EXPECT_TRUE(lanes[2].empty());
    // Counts through each lane's blocks separately, so the table must list the rows of one track
    // in the order laneBlocks returns them.
    size_t next[2] = {0, 0};
    for (const auto &row : rows) {
        const Block &b = lanes[row.track][next[row.track]++];
        EXPECT_EQ(row.section, b.section) << row.what;
        EXPECT_EQ(row.part, b.part) << row.what;
        EXPECT_EQ(row.state, b.state) << row.what;
        EXPECT_EQ(row.from, b.from) << row.what;
        EXPECT_EQ(row.to, b.to) << row.what;
        EXPECT_EQ(row.recordingFrom, b.recordingFrom) << row.what;
        EXPECT_EQ(row.x1, b.x1) << row.what;
        EXPECT_EQ(row.x2, b.x2) << row.what;
    }
    // QRect takes inclusive corners: the block's x2 of 61 is the first pixel not painted, and a
    // lane of 19 gives a block 18 high.
    EXPECT_EQ(QRect(QPoint(11, 0), QPoint(60, 17)), lanes[0][0].rect(19));

    // A press hits x1 to x2 + 1; the earlier block wins where two meet.
    const struct
    {
        int x;
        int block;
    } hits[] = {{10, -1}, {11, 0},  {62, 0},  {63, -1}, {72, -1},
                {73, 1},  {137, 1}, {138, 2}, {368, 3}, {369, -1}};
    // The hit range is wider than the painted one. Block 1 has x2 = 136 and answers up to 137,
    // although block 2 already starts at 136.
    for (const auto &hit : hits)
        EXPECT_EQ(hit.block, blockAt(lanes[0], hit.x)) << "x " << hit.x;
}

TEST(BlockGeometryTest, WaveformColumnsShowTheRecordingBehindTheBlock)
{
    // Bucket i of the recording peaks at ±1000 × (i + 1).
    std::vector<PeakEnvelope::Peak> buckets;
    for (int i = 0; i < 8; ++i)
        buckets.push_back({std::int16_t(-1000 * (i + 1)), std::int16_t(1000 * (i + 1))});
    // Eight buckets of 256 frames each, matched to a scale of 256 frames a column, so that one
    // column shows exactly one bucket and the expected peaks can be read off directly.
    const PeakEnvelope envelope(8 * 256, buckets);
    const TimeScale scale(0, 16, 4096); // 256 frames a column

    Block block;
    block.from = 256;
    block.to = 1280;
    block.recordingFrom = 1024; // the block starts at bucket 4 of the recording
    block.x1 = scale.x(block.from);
    block.x2 = scale.x(block.to);
    // The block covers columns 1 to 4, and x2 = 5 is already outside. Results are indexed from the
    // block's own first column, so peaks[0] is column 1 on the scale and bucket 4 of the
    // recording.
    const std::vector<PeakEnvelope::Peak> peaks = blockPeaks(block, scale, envelope);
    ASSERT_EQ(4u, peaks.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(buckets[size_t(4 + c)], peaks[size_t(c)]) << "column " << c;

    // The columns ask for buckets 6, 7, 8 and 9, of which only the first two exist; the others
    // must come back as default peaks rather than read past the buckets.
    block.recordingFrom = 6 * 256; // runs past the end of the recording
    const std::vector<PeakEnvelope::Peak> late = blockPeaks(block, scale, envelope);
    EXPECT_EQ(buckets[7], late[1]);
    EXPECT_EQ(PeakEnvelope::Peak(), late[2]) << "no audio there";

    // Two columns of 256 frames lie before the recording, so bucket 0 first shows in the third
    // column.
    block.recordingFrom = -512; // a pick-up before the recording starts
    const std::vector<PeakEnvelope::Peak> early = blockPeaks(block, scale, envelope);
    EXPECT_EQ(PeakEnvelope::Peak(), early[0]);
    EXPECT_EQ(buckets[0], early[2]);

    EXPECT_EQ(256u, scale.firstFrameAt(1));
    // Here a column is 770 / 3 = 256.67 frames wide, and the start is rounded up: x() puts frame
    // 256 at 0.997, still column 0, and frame 257 at 1.001, column 1. Rounding down would make the
    // two functions disagree.
    EXPECT_EQ(257u, TimeScale(0, 3, 770).firstFrameAt(1))
        << "column 1 starts at the first frame that x() puts there";
    EXPECT_EQ(0u, scale.firstFrameAt(-5));
    EXPECT_EQ(4096u, scale.firstFrameAt(100));
    EXPECT_TRUE(blockPeaks(Block(), TimeScale(0, 16, 0), envelope).empty()) << "length 0: no columns";
}

TEST(BlockGeometryTest, PartWhollyBeforeItsSectionIsAnEmptyClickableBlock)
{
    // The second entry starts at frame 100, so "ghost" would lie at 50 to 90, inside the block of
    // "whole". Its start is moved up to 100 and its end must follow, otherwise the block would end
    // before it starts.
    ArrangementSnapshot s;
    s.trackNames = {"t"};
    s.sections = {{"a", "A", 0, 100, false, {{{"whole", 0, 100, PartState::On}}}},
                  {"b", "B", 0, 100, false, {{{"ghost", -50, -10, PartState::On}}}}};
    const std::vector<Block> blocks = laneBlocks(s, 0, TimeScale::lane(211, s.length()));
    ASSERT_EQ(2u, blocks.size());
    EXPECT_EQ(100u, blocks[1].from) << "no earlier than where the previous block was drawn to";
    EXPECT_EQ(100u, blocks[1].to) << "its sound ends before that: nothing to draw";
    EXPECT_TRUE(blocks[1].rect(19).isEmpty());
    EXPECT_TRUE(blocks[1].hit(blocks[1].x1))
        << "still a press target, though the block before it comes first";
}

TEST(RowLayoutTest, RowsAndHitsWithHiddenVolumeRows)
{
    // Rows start at y = 15 with 3 pixels between neighbours. The first track takes a lane at 15 to
    // 33 and a separator at 37, then the next lane starts at 41. A collapsed volume row takes up
    // neither its height nor a gap; the expanded one in the second track fills 84 to 121.
    const RowLayout rows({{19, false}, {40, true}, {25, false}});
    EXPECT_EQ(QRect(0, 15, 300, 19), rows.laneRect(0, 300));
    EXPECT_TRUE(rows.controllerRect(0, 300).isEmpty());
    EXPECT_EQ(QRect(0, 37, 300, 1), rows.separatorRect(0, 300));
    EXPECT_EQ(QRect(0, 41, 300, 40), rows.laneRect(1, 300));
    EXPECT_EQ(QRect(0, 84, 300, 38), rows.controllerRect(1, 300));
    EXPECT_EQ(QRect(0, 125, 300, 1), rows.separatorRect(1, 300));
    EXPECT_EQ(QRect(0, 129, 300, 25), rows.laneRect(2, 300));
    EXPECT_EQ(158, rows.height());

    const struct
    {
        int y;
        RowHit hit;
    } hits[] = {
        {14, {}},
        {15, {RowKind::Lane, 0}},
        {33, {RowKind::Lane, 0}},
        {34, {}}, // the spacing between rows
        {37, {RowKind::Separator, 0}},
        {38, {}},
        // Where track 0's hidden volume row would be, track 1's lane is.
        {41, {RowKind::Lane, 1}},
        {60, {RowKind::Lane, 1}},
        {84, {RowKind::Controller, 1}},
        {121, {RowKind::Controller, 1}},
        {122, {}},
        {125, {RowKind::Separator, 1}},
        {157, {RowKind::Separator, 2}},
        {158, {}},
        {5000, {}},
        {-3, {}},
    };
    // The gaps between rows belong to no track, so a press there gives the empty hit, as does one
    // above the first lane or below the last separator.
    for (const auto &h : hits)
        EXPECT_EQ(h.hit, rows.rowAt(h.y)) << "y " << h.y;

    EXPECT_EQ(0, RowLayout().height());
    EXPECT_EQ(RowHit(), RowLayout().rowAt(20));
}

// The widgets may lay their rows out with a box layout as well: the geometry must agree with it.
TEST(RowLayoutTest, MatchesABoxLayoutOfTheSameRows)
{
    // A QWidget needs an application object, unlike the plain geometry in the other tests of rows.
    testApplication();
    const std::vector<TrackRow> trackRows = {{19, false}, {40, true}, {25, false}, {19, true}};
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(RowLayout::SPACING);
    layout->addSpacing(RowLayout::TOP_SPACING);
    std::vector<QWidget *> lanes, controllers, separators;
    for (const TrackRow &track : trackRows) {
        for (auto [list, height, visible] :
             {std::tuple{&lanes, track.laneHeight, true},
              std::tuple{&controllers, RowLayout::CONTROLLER_HEIGHT, track.expanded},
              std::tuple{&separators, RowLayout::SEPARATOR_HEIGHT, true}}) {
            auto *row = new QWidget(&column);
            row->setFixedHeight(height);
            // A box layout leaves out a hidden widget together with its spacing, which is the rule
            // RowLayout has to reproduce for collapsed tracks.
            row->setVisible(visible);
            layout->addWidget(row);
            list->push_back(row);
        }
    }
    // The stretch takes up the height left over in the 600 pixels, so that the rows stay packed at
    // the top instead of being spread out.
    layout->addStretch(10000);
    column.resize(300, 600);
    // The column is never shown, so the layout has to be told to place its widgets before their
    // geometry is read.
    layout->activate();

    const RowLayout rows(trackRows);
    for (int t = 0; t < int(trackRows.size()); ++t) {
        EXPECT_EQ(lanes[t]->geometry(), rows.laneRect(t, 300)) << "lane " << t;
        // A hidden volume row is not placed by the layout, so its geometry means nothing and is
        // not compared.
        if (trackRows[t].expanded) {
            EXPECT_EQ(controllers[t]->geometry(), rows.controllerRect(t, 300)) << "volume row " << t;
        }
        EXPECT_EQ(separators[t]->geometry(), rows.separatorRect(t, 300)) << "separator " << t;
    }
    EXPECT_EQ(separators.back()->geometry().bottom() + 1, rows.height());
}

TEST(RowLayoutTest, PicturesAreScaledDownToTheCaps)
{
    // Pictures are only made smaller, by one factor for both sides: 800 x 300 is halved for the
    // width of 400, while 800 x 800 is quartered for the height of 200. A side that would shrink
    // to nothing keeps one pixel, as with 1 x 60000. The lane follows the label's height but is at
    // least 19.
    const struct
    {
        const char *what;
        QSize picture;
        QSize label;
        int lane;
    } rows[] = {
        {"no picture", QSize(), QSize(), 19},
        {"low picture", QSize(80, 12), QSize(80, 12), 19},
        {"25 high", QSize(80, 25), QSize(80, 25), 25},
        {"40 high", QSize(120, 40), QSize(120, 40), 40},
        {"1 x 60000: a 200-pixel lane", QSize(1, 60000), QSize(1, 200), 200},
        {"60000 x 1: 400 wide", QSize(60000, 1), QSize(400, 1), 19},
        {"800 x 300: halved to fit 400 x 200 keeping its shape", QSize(800, 300), QSize(400, 150), 150},
        {"800 x 800: the height limits", QSize(800, 800), QSize(200, 200), 200},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(row.label, labelSize(row.picture)) << row.what;
        EXPECT_EQ(row.lane, laneHeight(row.picture)) << row.what;
    }
    EXPECT_EQ(QSize(1000, 200), fitPicture(QSize(5000, 1000), QSize(100000, MAX_BANNER_HEIGHT)))
        << "a banner";
}

TEST(GridGeometryTest, PressesFindTrackSectionAndPart)
{
    // With this width the lanes have the same scale as in the block tests: "a2" covers x 73 to 136
    // and "a3" 136 to 236.
    const GridGeometry grid(threeSections(), {{19, false}, {19, true}, {19, false}}, 411);
    const int lane0 = grid.rows().laneRect(0, 411).center().y();
    const int lane1 = grid.rows().laneRect(1, 411).center().y();

    GridHit hit = grid.hitTest(QPoint(100, lane0));
    EXPECT_EQ(RowKind::Lane, hit.row.kind);
    EXPECT_EQ(0, hit.row.track);
    EXPECT_EQ(0, hit.section);
    EXPECT_EQ("a2", hit.part) << "an off part is clickable";

    hit = grid.hitTest(QPoint(200, lane0));
    EXPECT_EQ(1, hit.section);
    EXPECT_EQ("a3", hit.part) << "a part without a state in the mix is clickable";

    // The bass has blocks at 5 to 136 and from 261 on, so x = 200 lies between them. The row is
    // still reported, but section and part stay unset although the second entry lies under that
    // point.
    hit = grid.hitTest(QPoint(200, lane1));
    EXPECT_EQ(1, hit.row.track);
    EXPECT_EQ(-1, hit.section) << "no block of the bass in the second entry";
    EXPECT_TRUE(hit.part.isEmpty());

    hit = grid.hitTest(QPoint(200, grid.rows().controllerRect(1, 411).top()));
    EXPECT_EQ(RowKind::Controller, hit.row.kind);
    EXPECT_EQ(RowKind::None, grid.hitTest(QPoint(-1, lane0)).row.kind) << "left of the grid";
    EXPECT_EQ(RowKind::None, grid.hitTest(QPoint(411, lane0)).row.kind) << "right of the grid";

    ASSERT_EQ(3u, grid.sectionBoxes().size());
    EXPECT_EQ(136, grid.sectionBoxes()[1].x1);
}

TEST(GridGeometryTest, EmptyArrangementAndNoSong)
{
    // Lead-in and tail have to be cleared as well, since they count towards the length and would
    // leave a timeline of 350 frames without entries. The track names stay, so the rows can still
    // be laid out.
    ArrangementSnapshot empty = threeSections();
    empty.sections.clear();
    empty.leadIn = empty.tail = 0;
    const GridGeometry grid(empty, {{19, false}, {19, false}, {19, false}}, 411);
    EXPECT_EQ(0u, grid.snapshot().length());
    EXPECT_TRUE(grid.blocks(0).empty());
    EXPECT_TRUE(grid.sectionBoxes().empty());
    EXPECT_EQ(1, grid.positionLineScale().x(0));
    EXPECT_EQ(-1, grid.hitTest(QPoint(100, 20)).section);

    const ArrangementSnapshot none = ArrangementSnapshot::of(nullptr);
    EXPECT_TRUE(none.trackNames.empty());
    EXPECT_EQ(0u, none.length());
}

TEST(ArrangementSnapshotTest, CopiesTheActiveMixAsTheSongLaysItOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::unique_ptr<Song> song(songfixtures::richSong(dir.filePath("audio.bin")));
    const ArrangementSnapshot s = ArrangementSnapshot::of(song.get());
    ASSERT_EQ(std::vector<QString>({"drums", "bass", "vox"}), s.trackNames);
    EXPECT_EQ(song->length(), s.length());
    EXPECT_EQ(song->leadIn(), s.leadIn);
    EXPECT_EQ(song->tail(), s.tail);
    // The spans worked out from the snapshot are compared with the song's own ranges, so the two
    // calculations cannot drift apart unnoticed.
    const std::vector<FrameSpan> spans = sectionSpans(s);
    const U32 n = song->activeMix()->mixSections()->size();
    ASSERT_EQ(n, s.sections.size());
    for (U32 i = 0; i < n; ++i) {
        U32 start = 0, end = 0;
        song->sectionRange(i, &start, &end);
        EXPECT_EQ(start, spans[i].start) << i;
        // The end of the last entry is left out of the comparison, because its span also takes in
        // the tail.
        if (i + 1 < n) {
            EXPECT_EQ(end, spans[i].end) << i;
        }
        for (size_t t = 0; t < s.trackNames.size(); ++t) {
            for (const SnapshotPart &part : s.sections[i].parts[t])
                EXPECT_EQ(song->partState(s.trackNames[t], i, part.name), part.state) << i << " " << t;
        }
    }
    EXPECT_EQ(QString::fromUtf8("Strophe é"), s.sections[1].label);
    EXPECT_EQ(44100u, s.sections[1].position);
    ASSERT_EQ(1u, s.sections[1].parts[2].size());
    // The negative start is kept as it is: the snapshot stores a pick-up relative to its entry,
    // and cutting it to the timeline is left to laneBlocks.
    EXPECT_EQ(-4410, s.sections[1].parts[2][0].start);
}

} // namespace
