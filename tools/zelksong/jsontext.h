#pragma once

#include <QByteArray>
#include <QJsonValue>

// Writes JSON for people: two-space indents, the fields of an object in a fixed reading
// order (name first, children last) and short arrays of plain values on one line. Numbers
// print as integers when whole and otherwise in the fewest digits that read back as the same
// single-precision float, the precision of every fraction a song holds.
class JsonText
{
public:
    static QByteArray write(const QJsonValue &value);
};
