/*
 * Walks a parsed JSON tree while carrying the place of each value, so that a wrong type or range
 * ends in a ZelkError naming file and field. Lookups hand out child cursors with a longer path,
 * and the typed reads check the value before converting it. An absent member is no error when
 * looked up: it yields an undefined cursor, and the complaint comes from the first typed read or
 * require call made on it.
 */
#include "songmaker/jsoncursor.h"

#include "base/zelkerror.h"

#include <cmath>

namespace {

// The article is part of the text because callers place it after "found". An absent member reaches
// the last return and reads "expected a string, found missing".
QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "a boolean";
    case QJsonValue::Double:
        return "a number";
    case QJsonValue::String:
        return "a string";
    case QJsonValue::Array:
        return "an array";
    case QJsonValue::Object:
        return "an object";
    case QJsonValue::Undefined:
        break;
    }
    return "missing";
}

// Letters and digits count in the Unicode sense. "Bass_2" passes, while "2nd", "a.b" and the empty
// key get quotes in the path.
bool isPlainKey(const QString &key)
{
    if (key.isEmpty() || key.front().isDigit())
        return false;
    for (QChar c : key) {
        if (!(c.isLetterOrNumber() || c == '_'))
            return false;
    }
    return true;
}

} // namespace

JsonCursor::JsonCursor(const QJsonValue &value, const QString &file, const QString &path)
    : _value(value), _file(file), _path(path)
{}

QString JsonCursor::childPath(const QString &key) const
{
    // Names chosen by the producer may hold spaces or dots; quote those.
    const QString part = isPlainKey(key) ? key : "\"" + key + "\"";
    return _path.isEmpty() ? part : _path + "." + part;
}

JsonCursor JsonCursor::member(const QString &key) const
{
    // toObject() gives an empty object for any other type, so without this check a wrong type
    // would look like a missing member.
    requireObject();
    return JsonCursor(_value.toObject().value(key), _file, childPath(key));
}

bool JsonCursor::has(const QString &key) const
{
    requireObject();
    const QJsonValue v = _value.toObject().value(key);
    // An explicit null counts as absent, so callers fall back to their defaults for it.
    return !(v.isUndefined() || v.isNull());
}

QList<JsonCursor> JsonCursor::elements() const
{
    requireArray();
    QList<JsonCursor> result;
    const QJsonArray array = _value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i)
        result.append(JsonCursor(array.at(i), _file, _path + "[" + QString::number(i) + "]"));
    return result;
}

QList<std::pair<QString, JsonCursor>> JsonCursor::members() const
{
    requireObject();
    QList<std::pair<QString, JsonCursor>> result;
    const QJsonObject object = _value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        result.append({it.key(), JsonCursor(it.value(), _file, childPath(it.key()))});
    return result;
}

QString JsonCursor::toString() const
{
    if (!_value.isString())
        fail("expected a string, found " + typeName(_value));
    return _value.toString();
}

QString JsonCursor::toName() const
{
    const QString text = toString();
    if (text.isEmpty())
        fail("must not be empty");
    return text;
}

bool JsonCursor::toBool() const
{
    if (!_value.isBool())
        fail("expected true or false, found " + typeName(_value));
    return _value.toBool();
}

double JsonCursor::toNumber() const
{
    if (!_value.isDouble())
        fail("expected a number, found " + typeName(_value));
    return _value.toDouble();
}

U32 JsonCursor::toU32() const
{
    const double number = toNumber();
    // The negated comparison also rejects NaN. The range must hold before the cast, which is
    // undefined for a double outside U32. 17 digits show 4294967295.5 in full.
    if (!(number >= 0 && number <= 4294967295.0) || std::floor(number) != number)
        fail("expected a whole number from 0 to 4294967295, found " + QString::number(number, 'g', 17));
    return static_cast<U32>(number);
}

void JsonCursor::allowOnly(std::initializer_list<const char *> keys) const
{
    requireObject();
    const QJsonObject object = _value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        // The comparison heeds case: "Name" is refused where "name" is listed.
        for (const char *key : keys)
            known = known || it.key() == QLatin1String(key);
        if (!known) {
            QStringList names;
            for (const char *key : keys)
                names << QString("\"%1\"").arg(key);
            JsonCursor(it.value(), _file, childPath(it.key()))
                .fail("unknown field; expected one of " + names.join(", "));
        }
    }
}

void JsonCursor::requireObject() const
{
    if (!_value.isObject())
        fail("expected an object, found " + typeName(_value));
}

void JsonCursor::requireArray() const
{
    if (!_value.isArray())
        fail("expected an array, found " + typeName(_value));
}

void JsonCursor::fail(const QString &problem) const
{
    throw ZelkError(_file + ": " + (_path.isEmpty() ? QString() : _path + ": ") + problem);
}
