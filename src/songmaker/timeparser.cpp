/*
 * Turns manifest times into frame counts. parse() checks a string against one pattern, then adds
 * up its terms as fractional frames. frames() takes a JSON number or such a string, reports parse
 * errors at the JSON field and rounds the total. The signed and unsigned forms call it and check
 * the range of their type before casting.
 */
#include "songmaker/timeparser.h"

#include "base/zelkerror.h"
#include "songmaker/jsoncursor.h"

#include <QRegularExpression>

#include <cmath>

TimeParser::TimeParser(double bpm, double beatsPerBar) : _bpm(bpm), _beatsPerBar(beatsPerBar) {}

double TimeParser::parse(const QString &text) const
{
    // Terms of a signed number (exponent allowed) and a unit, e.g. "1 bar -1 beat", "1e3ms".
    static const QRegularExpression whole(
        R"(^\s*(?:[+-]?\s*(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?\s*[a-zA-Z]*\s*)+$)");
    static const QRegularExpression term(
        R"(([+-]?)\s*((?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)\s*([a-zA-Z]*))");
    // The term search below skips whatever it can't match, so this check of the whole text is what
    // refuses junk between terms and an empty string.
    if (!whole.match(text).hasMatch())
        throw ZelkError("\"" + text +
                        "\" is not a time; write frames as a number, or for example \"12.5s\", "
                        "\"4 bars\", \"1 bar -1 beat\"");
    double total = 0;
    bool firstNegative = false;
    bool first = true;
    auto terms = term.globalMatch(text);
    while (terms.hasNext()) {
        const QRegularExpressionMatch t = terms.next();
        const QString sign = t.captured(1);
        // "-1 bar 2 beats" could mean -6 beats or -2 beats: make the producer say which.
        if (!first && firstNegative && sign.isEmpty())
            throw ZelkError("\"" + text +
                            "\" is ambiguous: give every term after a negative one its sign, "
                            "e.g. \"-1 bar -2 beats\" or \"-1 bar +2 beats\"");
        // Only the first term's sign matters here: "1 bar -1 beat 2 ms" passes, with the last term
        // positive.
        if (first)
            firstNegative = sign == "-";
        first = false;
        const double number = (sign == "-" ? -1.0 : 1.0) * t.captured(2).toDouble();
        const QString unit = t.captured(3).toLower();
        if (unit.isEmpty()) {
            throw ZelkError("\"" + text +
                            "\" has a number without a unit; write frames as a JSON number "
                            "or with \"f\", e.g. \"" +
                            t.captured(2) + "f\"");
        } else if (unit == "f" || unit == "frame" || unit == "frames") {
            total += number;
        } else if (unit == "s") {
            total += number * RATE;
        } else if (unit == "ms") {
            total += number * RATE / 1000.0;
        } else if (unit == "beat" || unit == "beats" || unit == "bar" || unit == "bars") {
            if (_bpm <= 0)
                throw ZelkError("\"" + text + "\" counts " + unit + ", which needs the song option \"bpm\"");
            const double beats = unit.startsWith("bar") ? number * _beatsPerBar : number;
            // At 120 bpm and 4 beats to the bar, "1 bar -1 beat" is 88200 - 22050 = 66150 frames.
            total += beats * 60.0 * RATE / _bpm;
        } else {
            throw ZelkError("\"" + text + "\" has the unknown unit \"" + t.captured(3) +
                            "\"; use f, s, ms, beats or bars");
        }
    }
    return total;
}

double TimeParser::frames(const JsonCursor &value) const
{
    double result;
    if (value.value().isDouble()) {
        result = value.value().toDouble();
        if (std::floor(result) != result)
            value.fail("a number of frames must be whole; write seconds as a string, e.g. \"1.5s\"");
    } else if (value.value().isString()) {
        try {
            result = parse(value.value().toString());
        } catch (const ZelkError &error) {
            // result stays unset on the failing paths, so this relies on fail() not returning.
            value.fail(error.message());
        }
    } else {
        value.fail("expected a time (frames as a number, or a string such as \"2.5s\" or \"4 bars\")");
    }
    // An exponent can overflow the sum: "1e308s" times 44100 is infinite.
    if (!std::isfinite(result))
        value.fail("the time is too large");
    // Rounding once, after adding, keeps errors from piling up: a beat at 128 bpm is 20671.875
    // frames and gives 20672.
    return std::round(result);
}

std::int32_t TimeParser::signedFrames(const JsonCursor &value) const
{
    const double f = frames(value);
    // Checked as a double, because casting an out-of-range double to an integer is undefined.
    if (f < -2147483648.0 || f > 2147483647.0)
        value.fail(QString("%1 frames is out of range").arg(f, 0, 'f', 0));
    return static_cast<std::int32_t>(f);
}

U32 TimeParser::unsignedFrames(const JsonCursor &value) const
{
    const double f = frames(value);
    if (f < 0)
        value.fail("must not be negative");
    if (f > 4294967295.0)
        value.fail(QString("%1 frames is out of range").arg(f, 0, 'f', 0));
    return static_cast<U32>(f);
}
