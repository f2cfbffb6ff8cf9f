#pragma once

#include "base/types.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <initializer_list>

// One value of a manifest together with where it stands ("sections[2].parts.Bass[0].end"), so
// that every complaint about it names the file and the field. The typed reads throw a message
// "<file>: <field>: <problem>" when the value has another type or is out of range.
class JsonCursor
{
public:
    JsonCursor(const QJsonValue &value, const QString &file, const QString &path = QString());

    const QJsonValue &value() const { return _value; }
    const QString &path() const { return _path; }
    bool isNull() const { return _value.isUndefined() || _value.isNull(); }

    // The member of an object (undefined when absent); the value must be an object.
    JsonCursor member(const QString &key) const;
    bool has(const QString &key) const;
    // The elements of an array.
    QList<JsonCursor> elements() const;
    // The members of an object, in the object's (sorted) key order.
    QList<std::pair<QString, JsonCursor>> members() const;

    QString toString() const;
    // A non-empty string.
    QString toName() const;
    bool toBool() const;
    double toNumber() const;
    // A whole number from 0 to 2^32 - 1.
    U32 toU32() const;

    // Throws for object members other than these, so that a misspelt field is not ignored.
    void allowOnly(std::initializer_list<const char *> keys) const;
    void requireObject() const;
    void requireArray() const;

    // "<file>: <field>: <problem>"
    [[noreturn]] void fail(const QString &problem) const;

private:
    QString childPath(const QString &key) const;

    QJsonValue _value;
    QString _file;
    QString _path;
};
