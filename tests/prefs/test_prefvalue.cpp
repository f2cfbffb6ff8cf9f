/*
 * Checks how one preference value takes, converts and prints its data. setFromText infers a type
 * from text, the other setters fix it, and the conversions, toText and quotedText read the result;
 * for strings, quotedText is the form that setFromText turns back into the same bytes. Most tests
 * walk a table of rows and set the same node again for each row, so a row also relies on the
 * setter replacing the type and data left by the one before.
 */
#include "prefs/preferences.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace {

class PrefValueTest : public ::testing::Test
{
protected:
    // createValue returns the node already there, so within a test each call gives the same
    // Prefvalue, still holding what was set last.
    Prefvalue *value() { return _root.createValue("v"); }

    Preferences _root;
};

std::string bytes(const QByteArray &text)
{
    return text.toStdString();
}

// Blanks around the text are dropped, and true and false are taken in any case. Text in quotes
// becomes a string with its escapes undone, while unquoted "a\tb" keeps its backslash. A number
// with a dot is FLOAT when a float holds the same value as a double, as with 1.5, and DOUBLE
// otherwise, as with 0.1 or 16777217, which is 2^24 + 1.
TEST_F(PrefValueTest, SetFromTextInfersTheType)
{
    struct Row
    {
        const char *text;
        int type;
        const char *toText;
    };
    // Built in place: g++ 12 at -O2 misreads "std::string(n, c) + text" as an overflow.
    std::string longNumber(400, '9');
    // 400 nines exceed the largest double, about 1.8e308. The rows keep a pointer into this
    // string, so it must be complete before them and outlive them.
    longNumber += '.';
    const Row rows[] = {
        {"", Prefvalue::UNSET, ""},
        {"   \t\n ", Prefvalue::STRING, ""},
        {" TRUE ", Prefvalue::BOOL, "true"},
        {"fAlSe", Prefvalue::BOOL, "false"},
        {"42", Prefvalue::INT, "42"},
        {"-7", Prefvalue::INT, "-7"},
        {"+7", Prefvalue::INT, "7"},
        {"007", Prefvalue::INT, "7"},
        {"1.5", Prefvalue::FLOAT, "1.5"},
        {"0.1", Prefvalue::DOUBLE, "0.100000000000000005551115"},
        {".5", Prefvalue::FLOAT, "0.5"},
        {"-.5", Prefvalue::FLOAT, "-0.5"},
        {"7.", Prefvalue::FLOAT, "7."},
        {"16777217.", Prefvalue::DOUBLE, "16777217."},
        // Printed exactly, as "%.24f" does.
        {"1000000000000000000000000000000000000000.", Prefvalue::DOUBLE,
         "999999999999999939709166371603178586112."},
        {"1.2.3", Prefvalue::STRING, "1.2.3"},
        {"\"a\\tb\"", Prefvalue::STRING, "a\tb"},
        {"  \" a \"  ", Prefvalue::STRING, " a "},
        {"\"unterminated\\x41", Prefvalue::STRING, "unterminatedA"},
        {"\"", Prefvalue::STRING, ""},
        {"\"\"", Prefvalue::STRING, ""},
        {"\"true\"", Prefvalue::STRING, "true"},
        {"abc", Prefvalue::STRING, "abc"},
        {"a\\tb", Prefvalue::STRING, "a\\tb"},
        {"-", Prefvalue::STRING, "-"},
        {"+", Prefvalue::STRING, "+"},
        {"12a", Prefvalue::STRING, "12a"},
        {"1e5", Prefvalue::STRING, "1e5"},
        {"- 1", Prefvalue::STRING, "- 1"},
        // Beyond int: saturated rather than undefined.
        {"99999999999", Prefvalue::INT, "2147483647"},
        {"-2147483648", Prefvalue::INT, "-2147483648"},
        {"-99999999999999999999999", Prefvalue::INT, "-2147483648"},
        // Beyond double: no number type could print it back, so the text stays.
        {longNumber.c_str(), Prefvalue::STRING, longNumber.c_str()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        Prefvalue *v = value();
        // Starting from a set integer shows that the row with empty text really clears the value.
        v->setInt(99);
        v->setFromText(row.text);
        EXPECT_EQ(row.type, v->type());
        EXPECT_EQ(row.toText, bytes(v->toText()));
    }
    Prefvalue *v = value();
    v->setInt(1);
    v->setFromText(static_cast<const char *>(nullptr));
    EXPECT_EQ(Prefvalue::UNSET, v->type());
    v->setFromText(QString(" 2.5 "));
    EXPECT_EQ(Prefvalue::FLOAT, v->type());
    EXPECT_EQ(2.5f, v->toFloat());
    v->setFromText(QString());
    EXPECT_EQ(Prefvalue::UNSET, v->type());
}

// setEscaped takes text without quotes and makes it a string whatever it says. \x needs exactly
// two hex digits, so "\x414" gives "A" and then "4"; an unknown or cut-off escape stays as
// written. In "\\x41" the doubled backslash is undone first, which leaves x41 as plain text.
TEST_F(PrefValueTest, EscapesAreUndone)
{
    struct Row
    {
        QByteArray escaped;
        QByteArray expected;
    };
    const Row rows[] = {
        {"\\\"", "\""},
        {"\\\\", "\\"},
        {"\\a\\b\\f\\n\\r\\t\\v", "\a\b\f\n\r\t\v"},
        {"\\x41\\x4a\\x4A", "AJJ"},
        {"\\x414", "A4"},
        {"\\x00", QByteArray("\0", 1)},
        {"\\xff", "\xFF"},
        {"\\x4g", "\\x4g"},
        {"\\x4", "\\x4"},
        {"\\x", "\\x"},
        {"\\q", "\\q"},
        {"end\\", "end\\"},
        {"\\\\x41", "\\x41"},
        {"plain", "plain"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.escaped.toStdString());
        Prefvalue *v = value();
        v->setEscaped(row.escaped);
        EXPECT_EQ(Prefvalue::STRING, v->type());
        EXPECT_EQ(row.expected, v->toText());
        v->setEscaped(row.escaped.constData());
        if (!row.escaped.contains('\0')) {
            EXPECT_EQ(row.expected, v->toText());
        }
    }
}

// Printable ASCII is kept as it is, apart from the quote and the backslash. Other bytes become a
// letter escape where there is one and \xNN otherwise, so an accented letter of two UTF-8 bytes
// gives two escapes.
TEST_F(PrefValueTest, QuotedTextEscapesAndReadsBack)
{
    struct Row
    {
        QByteArray string;
        const char *quoted;
    };
    const Row rows[] = {
        {"a\"b", "\"a\\\"b\""},
        {"\xC3\xA9", "\"\\xC3\\xA9\""},
        {"tab\there\\", "\"tab\\there\\\\\""},
        {QByteArray("\x01\x1F\x7F\0 ~", 6), "\"\\x01\\x1F\\x7F\\x00 ~\""},
        {"\a\b\f\n\r\v", "\"\\a\\b\\f\\n\\r\\v\""},
        {"", "\"\""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.quoted);
        Prefvalue *v = value();
        v->setString(row.string);
        EXPECT_EQ(row.quoted, bytes(v->quotedText()));
    }

    // All 256 byte values go through quotedText and setFromText; the opening quote makes the
    // reader undo the escapes instead of inferring another type.
    QByteArray every;
    for (int byte = 0; byte < 256; ++byte)
        every.append(static_cast<char>(byte));
    Prefvalue *v = value();
    v->setString(every);
    const QByteArray quoted = v->quotedText();
    Prefvalue *back = _root.createValue("back");
    back->setFromText(quoted);
    EXPECT_EQ(Prefvalue::STRING, back->type());
    EXPECT_EQ(every, back->toText());

    // A null string and an empty one stay apart: both are STRING, but null is quoted as nothing
    // and empty as a pair of quotes.
    v->setString(static_cast<const char *>(nullptr));
    EXPECT_EQ(Prefvalue::STRING, v->type());
    EXPECT_TRUE(v->toText().isNull());
    EXPECT_EQ("", bytes(v->quotedText()));
    v->setString(QString());
    EXPECT_TRUE(v->toText().isNull());
    v->setString(QString(""));
    EXPECT_FALSE(v->toText().isNull());
    EXPECT_EQ("\"\"", bytes(v->quotedText()));
    v->setString(QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", bytes(v->toText()));
}

// Trailing zeros are cut but the dot is kept, so 2.0 prints as "2." and reads back as a number
// with a dot, not as an INT.
TEST_F(PrefValueTest, ToTextOfNumbers)
{
    Prefvalue *v = value();
    v->setFloat(0.25f);
    EXPECT_EQ("0.25", bytes(v->toText()));
    v->setFloat(2.0f);
    EXPECT_EQ("2.", bytes(v->toText()));
    v->setFloat(-0.1f);
    EXPECT_EQ("-0.1", bytes(v->toText()));
    v->setFloat(1e-7f);
    EXPECT_EQ("0.", bytes(v->toText()));
    v->setFloat(1e10f);
    EXPECT_EQ("10000000000.", bytes(v->quotedText()));
    v->setInt(-3);
    EXPECT_EQ("-3", bytes(v->toText()));
    v->setInt(INT_MIN);
    EXPECT_EQ("-2147483648", bytes(v->toText()));
    v->setDouble(0.5);
    EXPECT_EQ("0.5", bytes(v->toText()));
    v->setDouble(1.0 / 3.0);
    EXPECT_EQ("0.333333333333333314829616", bytes(v->toText()));
    v->setDouble(1e300);
    EXPECT_EQ(301u + 1u, v->toText().size());
    v->setBool(false);
    EXPECT_EQ("false", bytes(v->quotedText()));
    v->setFromText("");
    EXPECT_EQ("", bytes(v->toText()));
    EXPECT_EQ("", bytes(v->quotedText()));
}

// A string counts as true unless it is null, even "false" or an empty one, and a number unless it
// is zero. toInt cuts toward zero, so -0.5 is true and yet 0 as an int, and it clamps what an int
// cannot hold. Strings convert by their leading number: " 12.5abc" gives 12.
TEST_F(PrefValueTest, ConversionsBetweenTypes)
{
    struct Row
    {
        const char *what;
        void (*set)(Prefvalue *);
        bool asBool;
        int asInt;
        double asDouble;
    };
    const Row rows[] = {
        {"unset", [](Prefvalue *v) { v->setFromText(""); }, false, 0, 0.0},
        {"bool true", [](Prefvalue *v) { v->setBool(true); }, true, 1, 1.0},
        {"bool false", [](Prefvalue *v) { v->setBool(false); }, false, 0, 0.0},
        {"int", [](Prefvalue *v) { v->setInt(-5); }, true, -5, -5.0},
        {"int zero", [](Prefvalue *v) { v->setInt(0); }, false, 0, 0.0},
        {"float", [](Prefvalue *v) { v->setFloat(2.75f); }, true, 2, 2.75},
        {"negative float", [](Prefvalue *v) { v->setFloat(-2.75f); }, true, -2, -2.75},
        {"double", [](Prefvalue *v) { v->setDouble(-0.5); }, true, 0, -0.5},
        {"huge double", [](Prefvalue *v) { v->setDouble(1e300); }, true, INT_MAX, 1e300},
        {"huge negative float", [](Prefvalue *v) { v->setFloat(-3e38f); }, true, INT_MIN, double(-3e38f)},
        {"string false", [](Prefvalue *v) { v->setString("false"); }, true, 0, 0.0},
        {"empty string", [](Prefvalue *v) { v->setString(""); }, true, 0, 0.0},
        {"null string", [](Prefvalue *v) { v->setString(static_cast<const char *>(nullptr)); }, false, 0,
         0.0},
        {"numeric prefix", [](Prefvalue *v) { v->setString(" 12.5abc"); }, true, 12, 12.5},
        {"signed", [](Prefvalue *v) { v->setString("-3"); }, true, -3, -3.0},
        {"beyond int", [](Prefvalue *v) { v->setString("-99999999999"); }, true, INT_MIN, -99999999999.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Prefvalue *v = value();
        row.set(v);
        EXPECT_EQ(row.asBool, v->toBool());
        EXPECT_EQ(row.asInt, v->toInt());
        EXPECT_DOUBLE_EQ(row.asDouble, v->toDouble());
        // 1e300 does not fit in a float, so the guard keeps it out of the cast.
        if (std::fabs(row.asDouble) < 1e38) {
            EXPECT_FLOAT_EQ(static_cast<float>(row.asDouble), v->toFloat());
        }
    }

    Prefvalue *v = value();
    v->setDouble(1e300);
    EXPECT_TRUE(std::isinf(v->toFloat()));
    v->setDouble(std::nan(""));
    // NaN has no int value and gives 0, but it differs from zero and so is true.
    EXPECT_EQ(0, v->toInt());
    EXPECT_TRUE(v->toBool());
}

} // namespace
