/*
 * Parses, converts and prints one preference value. setFromText() picks a type from the text and
 * goes through the setters, which store a type tag together with the matching union member or the
 * string; the getters switch on that tag. quotedText() is the counterpart of setFromText(): it
 * escapes what unescape() undoes, and writeText() and saveTo() rely on it. A null string and an
 * empty one are different values: null has no text, while empty is printed as a pair of quotes.
 */
#include "prefs/prefvalue.h"

#include <QSettings>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// Numbers in preferences always use '.', whatever locale the application has set.
double parseDouble(const char *text)
{
    // Created on the first call and kept from then on, so that parsing does not build a locale for
    // each number.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text, nullptr, cLocale);
}

// Converting a double outside the int range is undefined in C++, so both ends are cut off before
// the cast. NaN needs its own test, as it compares false with either end. In between the fraction
// is dropped toward zero: -2.9 gives -2.
int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(value);
}

float clampToFloat(double value)
{
    // A finite double beyond FLT_MAX is turned into an infinity by hand because the cast below is
    // undefined for it; infinities and NaN may go through the cast.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX))
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    return static_cast<float>(value);
}

// Digits after an optional sign, saturating at the ends of the int range.
int parseDigits(QByteArrayView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    long long magnitude = 0;
    for (char c : text) {
        // Stopping just past INT_MAX + 1 keeps magnitude from overflowing however many digits
        // follow. For 99999999999 the loop ends at 9999999999, which the tests below turn into
        // INT_MAX. The caller has made sure that c is a digit.
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value < INT_MIN)
        return INT_MIN;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters written as a backslash and a letter (or themselves), in both directions.
const QByteArrayView ESCAPE_LETTERS("\"\\abfnrtv");
// Must keep the order and length of ESCAPE_LETTERS: an index found in one picks the character from
// the other, as 5 does for the letter n and the newline.
const QByteArrayView ESCAPED_CHARS("\"\\\a\b\f\n\r\t\v");

QByteArray unescape(QByteArrayView text)
{
    // Starts out empty but not null, so that quoted text with nothing in it gives an empty string
    // and not a null one.
    QByteArray out("");
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const qsizetype letter = ESCAPE_LETTERS.indexOf(text[i + 1]);
            if (letter >= 0) {
                out.append(ESCAPED_CHARS[letter]);
                i += 2;
                continue;
            }
            // Two hex digits are required and no more are taken: \x41 becomes A, and in \x412 the
            // 2 is ordinary text.
            if (text[i + 1] == 'x' && i + 3 < text.size() && hexDigit(text[i + 2]) >= 0 &&
                hexDigit(text[i + 3]) >= 0) {
                out.append(static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3])));
                i += 4;
                continue;
            }
        }
        // Not an escape: the backslash stays and the next character is read normally.
        out.append(c);
        ++i;
    }
    return out;
}

} // namespace

Prefvalue::Prefvalue(const QByteArray &name) : Prefnode(name) {}

Prefvalue::~Prefvalue() = default;

void Prefvalue::setBool(bool value)
{
    // Drops the text of a former string. The tag and the union member are then set as a pair,
    // because the getters read whichever member _type names.
    _string = QByteArray();
    _type = BOOL;
    _value.b = value;
}

void Prefvalue::setInt(int value)
{
    _string = QByteArray();
    _type = INT;
    _value.i = value;
}

void Prefvalue::setFloat(float value)
{
    _string = QByteArray();
    _type = FLOAT;
    _value.f = value;
}

void Prefvalue::setDouble(double value)
{
    _string = QByteArray();
    _type = DOUBLE;
    _value.d = value;
}

void Prefvalue::setString(const char *text)
{
    setStringBytes(text ? QByteArray(text) : QByteArray());
}

void Prefvalue::setString(const QByteArray &text)
{
    setStringBytes(text);
}

void Prefvalue::setString(const QString &text)
{
    setStringBytes(text.isNull() ? QByteArray() : text.toUtf8());
}

void Prefvalue::setEscaped(const char *text)
{
    setStringBytes(text ? unescape(text) : QByteArray());
}

void Prefvalue::setEscaped(const QByteArray &text)
{
    setStringBytes(text.isNull() ? QByteArray() : unescape(text));
}

void Prefvalue::setFromText(const char *text)
{
    setFromText(text ? QByteArray(text) : QByteArray());
}

void Prefvalue::setFromText(const QString &text)
{
    setFromText(text.isNull() ? QByteArray() : text.toUtf8());
}

void Prefvalue::setFromText(const QByteArray &text)
{
    // Text without any characters means no value, whereas text of nothing but white space becomes
    // an empty string further down.
    if (text.isEmpty()) {
        _string = QByteArray();
        _type = UNSET;
        return;
    }
    QByteArrayView trimmed(text);
    while (!trimmed.isEmpty() && isSpace(trimmed.front()))
        trimmed = trimmed.sliced(1);
    while (!trimmed.isEmpty() && isSpace(trimmed.back()))
        trimmed.chop(1);
    if (trimmed.isEmpty()) {
        setStringBytes(QByteArray(""));
        return;
    }
    if (trimmed.compare("true", Qt::CaseInsensitive) == 0) {
        setBool(true);
        return;
    }
    if (trimmed.compare("false", Qt::CaseInsensitive) == 0) {
        setBool(false);
        return;
    }
    // Quotes keep a string such as "12" or "true" from being read as a number or a bool. The
    // closing quote may be missing.
    if (trimmed.front() == '"') {
        QByteArrayView inner = trimmed.sliced(1);
        if (!inner.isEmpty() && inner.back() == '"')
            inner.chop(1);
        setStringBytes(unescape(inner));
        return;
    }

    // An optional sign and digits with at most one point count as a number, so 1e5 stays a string,
    // as does a sign by itself.
    QByteArrayView digits = trimmed;
    if (digits.front() == '+' || digits.front() == '-')
        digits = digits.sliced(1);
    qsizetype dots = 0;
    bool numeric = !digits.isEmpty();
    for (char c : digits) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            numeric = false;
    }
    if (numeric && dots == 0) {
        setInt(parseDigits(trimmed));
        return;
    }
    if (numeric && dots == 1) {
        const double number = parseDouble(trimmed.toByteArray().constData());
        // Beyond the range of a double no number type could print it back; keep the text.
        if (std::isfinite(number)) {
            // FLOAT is chosen where it loses nothing: 0.5 survives the trip through float, while
            // 0.1 does not and becomes a DOUBLE. The range test comes first because the cast is
            // undefined for larger values.
            if (std::fabs(number) <= static_cast<double>(FLT_MAX) &&
                static_cast<double>(static_cast<float>(number)) == number)
                setFloat(static_cast<float>(number));
            else
                setDouble(number);
            return;
        }
    }
    setStringBytes(trimmed.toByteArray());
}

bool Prefvalue::toBool() const
{
    switch (_type) {
    case BOOL:
        return _value.b;
    case INT:
        return _value.i != 0;
    case FLOAT:
        return _value.f != 0.0f;
    case DOUBLE:
        return _value.d != 0.0;
    case STRING:
        // Being set is what counts, not the content: the text "false" stored through setString()
        // gives true, while setFromText() would have made it a bool.
        return !_string.isNull();
    default:
        return false;
    }
}

int Prefvalue::toInt() const
{
    switch (_type) {
    case BOOL:
        return _value.b ? 1 : 0;
    case INT:
        return _value.i;
    case FLOAT:
        return clampToInt(_value.f);
    case DOUBLE:
        return clampToInt(_value.d);
    case STRING: {
        if (_string.isNull())
            return 0;
        // strtol() stops at the first character that does not fit, so "12 px" gives 12 and "abc"
        // gives 0. A long may be wider than an int, hence the cut to the int range.
        const long value = std::strtol(_string.constData(), nullptr, 10);
        return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
    }
    default:
        return 0;
    }
}

float Prefvalue::toFloat() const
{
    return clampToFloat(toDouble());
}

double Prefvalue::toDouble() const
{
    switch (_type) {
    case BOOL:
        return _value.b ? 1.0 : 0.0;
    case INT:
        return _value.i;
    case FLOAT:
        return _value.f;
    case DOUBLE:
        return _value.d;
    case STRING:
        return _string.isNull() ? 0.0 : parseDouble(_string.constData());
    default:
        return 0.0;
    }
}

QByteArray Prefvalue::toText() const
{
    switch (_type) {
    case BOOL:
        return _value.b ? QByteArray("true") : QByteArray("false");
    case INT:
        return QByteArray::number(_value.i);
    case FLOAT:
        return numberText(_value.f, 6);
    case DOUBLE:
        return numberText(_value.d, 24);
    case STRING:
        return _string;
    default:
        return QByteArray("");
    }
}

QByteArray Prefvalue::quotedText() const
{
    if (_type != STRING)
        return toText();
    if (_string.isNull())
        return QByteArray("");
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(_string.size() + 2);
    out.append('"');
    for (char c : _string) {
        const auto byte = static_cast<unsigned char>(c);
        // Zero takes the hex form, and so do bytes from 127 up: the two UTF-8 bytes of é become
        // \xC3\xA9. The result is therefore plain ASCII, which saveTo() counts on when it converts
        // with fromLatin1().
        const qsizetype escaped = byte == 0 ? -1 : ESCAPED_CHARS.indexOf(c);
        if (escaped >= 0) {
            out.append('\\');
            out.append(ESCAPE_LETTERS[escaped]);
        } else if (byte < 32 || byte >= 127) {
            out.append("\\x");
            out.append(hex[byte >> 4]);
            out.append(hex[byte & 15]);
        } else {
            out.append(c);
        }
    }
    out.append('"');
    return out;
}

bool Prefvalue::writeText(FILE *file, int depth) const
{
    if (!hasTextName() || !writeIndent(file, depth))
        return false;
    // Only text that the reader accepts: a null string has no text (the store keeps it as
    // unset too), and a number that is not finite would print as a bare word.
    const bool nonFinite =
        (_type == FLOAT && !std::isfinite(_value.f)) || (_type == DOUBLE && !std::isfinite(_value.d));
    if (_type == UNSET || (_type == STRING && _string.isNull()))
        return std::fprintf(file, "%s\n", name().constData()) >= 0;
    const QByteArray text = nonFinite ? '"' + toText() + '"' : quotedText();
    return std::fprintf(file, "%s = %s\n", name().constData(), text.constData()) >= 0;
}

bool Prefvalue::saveTo(QSettings &key) const
{
    key.setValue(QString::fromUtf8(name()), QString::fromLatin1(quotedText()));
    return true;
}

void Prefvalue::setStringBytes(const QByteArray &bytes)
{
    _string = bytes;
    _type = STRING;
}

QByteArray Prefvalue::numberText(double value, int decimals)
{
    // Fixed notation as printf's "%.*f" would give, without the locale's decimal point.
    char buffer[512];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    QByteArray text(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
    // Zeros go but the point stays: 2.500000 becomes 2.5 and 2.000000 becomes "2.", which
    // setFromText() still reads as a float and not as an int. Text without a point, such as inf,
    // is left alone.
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
    }
    return text;
}
