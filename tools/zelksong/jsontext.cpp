/*
 * Turns a JSON value into indented text with a fixed key order, short numbers and short arrays
 * kept on one line. The public entry starts a recursive walk at depth 0, which appends to a single
 * byte buffer passed down by reference. At each array the walk first tries the one-line form and
 * breaks it over lines if that is refused; a non-empty object is always broken over lines. Plain
 * values and object keys go through one shared scalar step.
 */
#include "jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// A key's index here is its rank in the output, so moving an entry reorders the written objects.
// The list is built once, on the first call.
const QStringList &keyOrder()
{
    static const QStringList order = {"format",      "name",     "identifier",   "parentIdentifier",
                                      "section",     "label",    "descriptionA", "descriptionB",
                                      "creator",     "builtIn",  "minimumLevel", "quality",
                                      "pad",         "order",    "stem",         "copy",
                                      "file",        "position", "length",       "start",
                                      "end",         "min",      "max",          "group",
                                      "on",          "leadIn",   "tail",         "audio",
                                      "picture",     "options",  "groups",       "parts",
                                      "off",         "tracks",   "images",       "sections",
                                      "arrangement", "volume",   "automations",  "points",
                                      "mixes",       "activeMix"};
    return order;
}

QByteArray number(double d)
{
    // Whole numbers below 2^53 in magnitude fit a qint64 exactly and print without exponent or
    // decimal point.
    if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0)
        return QByteArray::number(static_cast<qint64>(d));
    // A value that came from a float needs only enough digits to give the same float back. 0.1f
    // widened to double is 0.10000000149011612, yet it is written as 0.1, because that text
    // narrows to the same float.
    const bool isFloat = static_cast<double>(static_cast<float>(d)) == d;
    for (int precision = 1; precision <= 17; ++precision) {
        const QByteArray text = QByteArray::number(d, 'g', precision);
        const double back = text.toDouble();
        if (isFloat ? static_cast<float>(back) == static_cast<float>(d) : back == d)
            return text;
    }
    return QByteArray::number(d, 'g', 17);
}

QByteArray scalar(const QJsonValue &value)
{
    if (value.isDouble())
        return number(value.toDouble());
    // The toolkit's own writer knows the escapes of strings, booleans and null.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // A document holds an array or object at its top, hence the one-element array; compact form
    // adds no spaces, so cutting one byte at each end leaves the bare value.
    return text.mid(1, text.size() - 2);
}

bool isPlain(const QJsonValue &value)
{
    return !value.isArray() && !value.isObject();
}

void writeValue(const QJsonValue &value, int depth, QByteArray &out);

// A short array of plain values, or of such arrays (a point [frame, level]), on one line.
bool writeInline(const QJsonArray &array, QByteArray &out)
{
    QByteArray line = "[";
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (i > 0)
            line += ", ";
        if (isPlain(item)) {
            line += scalar(item);
        } else if (item.isArray()) {
            const QJsonArray inner = item.toArray();
            // Only one level of nesting is accepted: [[0, 1], [2, 3]] passes, while [[[1]]] is
            // refused here and its inner [[1]] is then tried by itself.
            if (!std::all_of(inner.begin(), inner.end(), [](const QJsonValue &v) { return isPlain(v); }))
                return false;
            QByteArray nested;
            writeInline(inner, nested);
            line += nested;
        } else {
            return false;
        }
    }
    line += "]";
    // The limit counts UTF-8 bytes without the indentation. A single-element array is exempt.
    if (line.size() > 100 && array.size() > 1)
        return false;
    // The buffer is touched only on success, so after a refusal the caller can start the
    // multi-line form cleanly.
    out += line;
    return true;
}

void writeValue(const QJsonValue &value, int depth, QByteArray &out)
{
    const QByteArray indent(2 * (depth + 1), ' ');
    const QByteArray closing(2 * depth, ' ');
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += "[]";
            return;
        }
        if (writeInline(array, out))
            return;
        out += "[\n";
        for (qsizetype i = 0; i < array.size(); ++i) {
            out += indent;
            writeValue(array.at(i), depth + 1, out);
            out += i + 1 < array.size() ? ",\n" : "\n";
        }
        out += closing + "]";
        return;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.isEmpty()) {
            out += "{}";
            return;
        }
        QStringList keys = object.keys();
        // Listed keys come first by rank. Two unlisted keys compare as equal, so the stable sort
        // leaves them in the sorted order that keys() returns.
        std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            const qsizetype ia = keyOrder().indexOf(a), ib = keyOrder().indexOf(b);
            if (ia >= 0 && ib >= 0)
                return ia < ib;
            return ia >= 0 && ib < 0;
        });
        out += "{\n";
        for (qsizetype i = 0; i < keys.size(); ++i) {
            out += indent + scalar(keys[i]) + ": ";
            writeValue(object.value(keys[i]), depth + 1, out);
            out += i + 1 < keys.size() ? ",\n" : "\n";
        }
        out += closing + "}";
        return;
    }
    out += scalar(value);
}

} // namespace

QByteArray JsonText::write(const QJsonValue &value)
{
    QByteArray out;
    writeValue(value, 0, out);
    out += "\n";
    return out;
}
