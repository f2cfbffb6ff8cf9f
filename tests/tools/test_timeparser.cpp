/*
 * Checks how TimeParser turns the time values of a manifest into frames at 44100 Hz, and how it
 * words its refusals. Each row wraps a JSON value in a JsonCursor, which carries the file name and
 * field path that error messages quote, and hands it to signedFrames() or unsignedFrames().
 * Accepted values are compared as exact frame counts, refused ones by a fragment of the message.
 */
#include "base/zelkerror.h"
#include "songmaker/jsoncursor.h"
#include "songmaker/timeparser.h"

#include <gtest/gtest.h>

#include <QJsonValue>

namespace {

TEST(TimeParserTest, ReadsFramesSecondsBeatsAndBars)
{
    struct Row
    {
        QJsonValue value;
        std::int64_t frames;
    };
    // 120 BPM in 4/4: a beat is 22050 frames, a bar 88200.
    const TimeParser times(120, 4);
    // Terms add up in whatever order they stand: "2 bars 3 beats" is 176400 + 66150 = 242550, and
    // "1 beat 13 bars" is 22050 + 1146600 = 1168650. A bare JSON number is already in frames.
    const Row rows[] = {
        {QJsonValue(1234), 1234},
        {QJsonValue(-441), -441},
        {QJsonValue("100f"), 100},
        {QJsonValue("1.5s"), 66150},
        {QJsonValue("250ms"), 11025},
        {QJsonValue("1 beat"), 22050},
        {QJsonValue("-1 beat"), -22050},
        {QJsonValue("4 bars"), 352800},
        {QJsonValue("2 bars 3 beats"), 242550},
        {QJsonValue("1 beat 13 bars"), 1168650},
        {QJsonValue("0.5beats"), 11025},
        // Fractions of a frame round to the nearest frame.
        {QJsonValue("0.00001s"), 0},
        {QJsonValue("1ms"), 44},
        {QJsonValue(" + 3s "), 132300},
        // Every term carries its own sign; units ignore case; numbers take exponents.
        {QJsonValue("1 bar -1 beat"), 66150},
        {QJsonValue("-1 bar -2 beats"), -132300},
        {QJsonValue("-1 bar +2 beats"), -44100},
        {QJsonValue("1 BAR"), 88200},
        {QJsonValue("2 Beats 100F"), 44200},
        {QJsonValue("1e3ms"), 44100},
        {QJsonValue("1.5E-3s"), 66},
        {QJsonValue("2.5e1 f"), 25},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value.toVariant().toString().toStdString());
        EXPECT_EQ(row.frames, times.signedFrames(JsonCursor(row.value, "m.json", "t")));
    }
    // At 90 BPM a beat is 29400 frames, so a bar of three beats is 88200 and two bars are 176400.
    EXPECT_EQ(176400u, TimeParser(90, 3).unsignedFrames(JsonCursor("2 bars", "m.json", "t")));
}

TEST(TimeParserTest, RefusesWhatIsNoTimeNamingTheField)
{
    struct Row
    {
        QJsonValue value;
        const char *message;
        bool tempo;
        bool allowNegative;
    };
    // 3e9 would fit an unsigned 32-bit number but not a signed one, whose limit is 2147483647, and
    // signedFrames() must refuse it.
    const Row rows[] = {
        {QJsonValue(1.5), "m.json: sections[1].length: a number of frames must be whole", true, true},
        {QJsonValue("soon"), "m.json: sections[1].length: \"soon\" is not a time", true, true},
        {QJsonValue("3 weeks"), "has the unknown unit \"weeks\"", true, true},
        {QJsonValue("2 bars"), "counts bars, which needs the song option \"bpm\"", false, true},
        {QJsonValue(true), "expected a time", true, true},
        {QJsonValue("-1s"), "m.json: sections[1].length: must not be negative", true, false},
        {QJsonValue(3e9), "out of range", true, true},
        // A number string without a unit used to mean frames silently.
        {QJsonValue("5"), "\"5\" has a number without a unit", true, true},
        {QJsonValue("2 bars 3"), "has a number without a unit", true, true},
        {QJsonValue("-1 bar 2 beats"), "is ambiguous", true, true},
        {QJsonValue("1 bar - - 1 beat"), "is not a time", true, true},
        {QJsonValue("1 e"), "has the unknown unit \"e\"", true, true},
        {QJsonValue("100000 bars"), "out of range", true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.message);
        // A parser built without a tempo cannot give bars a length, which is what the row about
        // "bpm" relies on.
        const TimeParser times = row.tempo ? TimeParser(120) : TimeParser();
        const JsonCursor field(row.value, "m.json", "sections[1].length");
        try {
            // The same "-1s" is a valid time for signedFrames(), so the row that forbids negative
            // values has to go through unsignedFrames().
            if (row.allowNegative)
                times.signedFrames(field);
            else
                times.unsignedFrames(field);
            // Reached only when nothing was thrown. The failure does not end the test, so the
            // remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const ZelkError &error) {
            // indexOf() gives -1 when the fragment is missing. Rows that begin with "m.json:" also
            // pin down the file and field named in front of the reason.
            EXPECT_NE(-1, error.message().indexOf(row.message)) << error.message().toStdString();
        }
    }
}

} // namespace
