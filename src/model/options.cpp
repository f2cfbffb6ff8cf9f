/*
 * Stores text values in two parallel arrays, with a map from each key to its position in them, and
 * turns the text into numbers or colours when it is read. Entries are not removed or reordered, so
 * a position in the map stays right while the arrays grow. The typed reads go through get() and
 * fall back on the caller's default when the text cannot be used. OptionsOwner owns one table and
 * locks while fetching, replacing or merging it.
 */
#include "model/options.h"

#include "base/zelkassert.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

const char *skipSpace(const char *text)
{
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    return text;
}

// Reads one unsigned decimal number as "%u" would, but refuses a minus sign and saturates
// instead of wrapping, so that a value out of range can be told apart.
bool readUnsigned(const char *&text, unsigned long long &value)
{
    const char *p = skipSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Growth stops once the value has seven digits, while the loop still consumes the rest:
        // 12345678 ends as 1234567. That cannot overflow and is still far above the 255 that
        // getColour() accepts.
        if (value < 1000000)
            value = value * 10 + static_cast<unsigned long long>(*p - '0');
        ++p;
    }
    // A negative number becomes the largest value and so fails the caller's range check; -0 stays
    // 0 and passes.
    if (negative && value != 0)
        value = ULLONG_MAX;
    text = p;
    return true;
}

} // namespace

Options::Options() : _keys(new QString[8]), _values(new QString[8]) {}

Options::~Options() = default;

int Options::indexOf(const QString &key) const
{
    const auto found = _index.find(key);
    return found == _index.end() ? -1 : int(found->second);
}

bool Options::set(const QString &key, const QString &value)
{
    const int index = indexOf(key);
    if (index >= 0) {
        _values[index] = value;
        return true;
    }
    // The ninth new key moves the first eight to arrays of sixteen. Both new arrays are filled
    // before the members are replaced, so a failed allocation leaves the table as it was.
    if (_size == _capacity) {
        const U32 grown = _capacity * 2;
        std::unique_ptr<QString[]> keys(new QString[grown]);
        std::unique_ptr<QString[]> values(new QString[grown]);
        for (U32 i = 0; i < _size; ++i) {
            keys[i] = _keys[i];
            values[i] = _values[i];
        }
        _keys = std::move(keys);
        _values = std::move(values);
        _capacity = grown;
    }
    _keys[_size] = key;
    _values[_size] = value;
    _index.emplace(key, _size);
    ++_size;
    return false;
}

QString Options::get(const QString &key) const
{
    const int index = indexOf(key);
    return index >= 0 ? _values[index] : QString();
}

bool Options::has(const QString &key) const
{
    // Goes by the value, not by the index, so a key stored with a null string counts as missing.
    return !get(key).isNull();
}

int Options::getInt(const QString &key, int defaultValue) const
{
    const QByteArray text = get(key).toLatin1();
    if (text.isNull())
        return defaultValue;
    char *end = nullptr;
    const long long value = std::strtoll(text.constData(), &end, 10);
    // No digits were read, as with an empty value or plain words. Text such as 12abc gets past
    // this and gives 12.
    if (end == text.constData())
        return defaultValue;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

float Options::getFloat(const QString &key, float defaultValue) const
{
    const QByteArray text = get(key).toLatin1();
    if (text.isNull())
        return defaultValue;
    // from_chars ignores the process locale, which the GUI toolkit sets from the
    // environment; song files always use a decimal point.
    const char *p = skipSpace(text.constData());
    // from_chars takes a minus sign but no plus, so one leading plus is stepped over. The look at
    // the next character keeps +-5 from being read as -5.
    if (*p == '+' && p[1] != '-' && p[1] != '+')
        ++p;
    const char *end = text.constData() + text.size();
    float value = 0.0f;
    const auto result = std::from_chars(p, end, value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return defaultValue;
    return value;
}

QColor Options::getColour(const QString &key, const QColor &defaultValue) const
{
    const QByteArray text = get(key).toLatin1();
    if (text.isNull())
        return defaultValue;
    const char *p = text.constData();
    unsigned long long parts[4] = {0, 0, 0, 0};
    int count = 0;
    while (count < 4) {
        if (count > 0) {
            // The comma has to follow the digits directly: 10 ,20,30 stops after one number and
            // gives the default.
            if (*p != ',')
                break;
            ++p;
        }
        if (!readUnsigned(p, parts[count]))
            break;
        ++count;
    }
    if (count < 3)
        return defaultValue;
    for (int i = 0; i < count; ++i) {
        if (parts[i] > 255)
            return defaultValue;
    }
    return QColor(int(parts[0]), int(parts[1]), int(parts[2]), count == 4 ? int(parts[3]) : 255);
}

QString Options::key(U32 index) const
{
    ZELK_ASSERT(index < _size);
    return _keys[index];
}

QString Options::value(U32 index) const
{
    ZELK_ASSERT(index < _size);
    return _values[index];
}

Options *Options::clone() const
{
    auto *copy = new Options;
    for (U32 i = 0; i < _size; ++i)
        copy->set(_keys[i], _values[i]);
    return copy;
}

void Options::merge(const Options *other)
{
    ZELK_ASSERT(other);
    // Counted once: merging a table into itself adds nothing.
    const U32 count = other->size();
    for (U32 i = 0; i < count; ++i)
        set(other->key(i), other->value(i));
}

OptionsOwner::OptionsOwner(const QString &name) : ZelkObject(name), _options(new Options) {}

OptionsOwner::~OptionsOwner()
{
    delete _options;
}

Options *OptionsOwner::options() const
{
    auto guard = lock();
    return _options;
}

void OptionsOwner::setOptions(Options *table)
{
    ZELK_ASSERT(table);
    Options *previous;
    {
        auto guard = lock();
        previous = _options;
        _options = table;
    }
    // Destroyed after the lock is released. Passing the current table again must not delete it,
    // hence the comparison.
    if (previous != table)
        delete previous;
}

void OptionsOwner::mergeOptions(const OptionsOwner *other)
{
    const Options *theirs = other->options();
    auto guard = lock();
    _options->merge(theirs);
}
