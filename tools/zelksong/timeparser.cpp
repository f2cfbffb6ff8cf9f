/*
 * Turns time values into whole frames. parse() adds up the terms of a text such as "4 bars 2
 * beats"; frames() takes a JSON number as it is or hands a string to parse(), then rounds;
 * signedFrames() and unsignedFrames() check the result against a 32-bit range before casting. An
 * error from parse() is raised again through the JsonCursor the text came from.
 */
#include "timeparser.h"

#include "base/zelkerror.h"
#include "jsoncursor.h"

#include <QRegularExpression>

#include <cmath>

TimeParser::TimeParser(double bpm, double beatsPerBar) : _bpm(bpm), _beatsPerBar(beatsPerBar) {}

double TimeParser::parse(const QString &text) const
{
    static const QRegularExpression whole(R"(^\s*([+-]?)\s*((?:(?:\d+(?:\.\d*)?|\.\d+)\s*[a-z]*\s*)+)$)");
    static const QRegularExpression term(R"((\d+(?:\.\d*)?|\.\d+)\s*([a-z]*))");
    const QRegularExpressionMatch match = whole.match(text);
    if (!match.hasMatch())
        throw ZelkError("\"" + text +
                      "\" is not a time; write frames as a number, or for example \"12.5s\", "
                      "\"4 bars\", \"-1 beat\"");
    double total = 0;
    auto terms = term.globalMatch(match.captured(2));
    while (terms.hasNext()) {
        const QRegularExpressionMatch t = terms.next();
        const double number = t.captured(1).toDouble();
        const QString unit = t.captured(2);
        if (unit.isEmpty() || unit == "f" || unit == "frame" || unit == "frames") {
            total += number;
        } else if (unit == "s") {
            total += number * RATE;
        } else if (unit == "ms") {
            total += number * RATE / 1000.0;
        } else if (unit == "beat" || unit == "beats" || unit == "bar" || unit == "bars") {
            // A beat has no length without a tempo, and the division below needs bpm above 0. At
            // 120 bpm with 4 beats a bar, "2 bars" is 8 beats, so 8 * 60 * RATE / 120 = 4 * RATE
            // frames.
            if (_bpm <= 0)
                throw ZelkError("\"" + text + "\" counts " + unit + ", which needs the song option \"bpm\"");
            const double beats = unit.startsWith("bar") ? number * _beatsPerBar : number;
            total += beats * 60.0 * RATE / _bpm;
        } else {
            throw ZelkError("\"" + text + "\" has the unknown unit \"" + unit +
                          "\"; use f, s, ms, beats or bars");
        }
    }
    // The sign stands once, before the first term, and covers the whole sum: "-1 bar 2 beats" is
    // minus 6 beats in 4/4.
    return match.captured(1) == "-" ? -total : total;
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
            value.fail(error.message());
        }
    } else {
        value.fail("expected a time (frames as a number, or a string such as \"2.5s\" or \"4 bars\")");
    }
    // A very long run of digits can become infinity, which must not reach the casts in the
    // callers.
    if (!std::isfinite(result))
        value.fail("the time is too large");
    // Only strings can land between frames here: "1.5" gives 2 and "-1.5" gives -2.
    return std::round(result);
}

std::int32_t TimeParser::signedFrames(const JsonCursor &value) const
{
    const double f = frames(value);
    // Compared while still a double, because casting a value outside the integer's range is
    // undefined.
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
