#pragma once

#include "base/types.h"
#include "model/zelkobject.h"

#include <QColor>
#include <QString>

#include <map>
#include <memory>

// A table of named text values, in the order in which their keys were first added. Keys are
// unique (case-sensitive). Values are stored as text; the typed reads parse them on demand
// from their Latin-1 form. The table has no lock: its owner's lock covers replacing it.
class Options
{
public:
    Options();
    virtual ~Options();
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;

    // Replaces the value of an existing key (true) or appends a new entry (false).
    bool set(const QString &key, const QString &value);
    // The null string when the key is missing; an empty value is a present entry.
    QString get(const QString &key) const;
    bool has(const QString &key) const;

    // Leading white space is skipped and parsing stops at the first character that is not
    // part of the number; the default is used when the text does not start with one.
    // Integers beyond the int range are clamped.
    int getInt(const QString &key, int defaultValue) const;
    // Reads "0.50f" as 0.5. Numbers that are not finite give the default.
    float getFloat(const QString &key, float defaultValue) const;
    // "r, g, b" (alpha 255) or "r, g, b, a": a comma, then any white space, between the
    // numbers. Anything else, and any component above 255, gives the default.
    QColor getColour(const QString &key, const QColor &defaultValue) const;

    U32 size() const { return _size; }
    U32 capacity() const { return _capacity; }
    QString key(U32 index) const;
    QString value(U32 index) const;

    virtual Options *clone() const;
    // Values of other win; its new keys are appended after the existing ones.
    void merge(const Options *other);

private:
    int indexOf(const QString &key) const;

    std::unique_ptr<QString[]> _keys;
    std::unique_ptr<QString[]> _values;
    // Index of every key, so that a table of many thousand entries is not searched from the
    // front for each. A map, not a hash, for the reason given in audio/loadermanager.h.
    std::map<QString, U32> _index;
    U32 _size = 0;
    U32 _capacity = 8;
};

// Base of the model classes that carry an options table.
class OptionsOwner : public ZelkObject
{
public:
    explicit OptionsOwner(const QString &name);
    ~OptionsOwner() override;

    // The table itself, not a copy; valid until the next setOptions.
    Options *options() const;
    // Takes ownership of table and destroys the previous one.
    void setOptions(Options *table);

protected:
    // Merges other's table into this object's (other's values win).
    void mergeOptions(const OptionsOwner *other);

private:
    Options *_options;
};
