#pragma once

#include "prefs/prefnode.h"

#include <QHash>

#include <vector>

class Prefvalue;

// A named group of the preference tree, or the root. Paths are one or more names joined by
// '.'; every path operation also takes a QString, converted to UTF-8 first. Look-ups lend
// the node; the group owns its children.
class Prefgroup : public Prefnode
{
public:
    // Nesting below which the loaders refuse to go, so that hostile input cannot exhaust
    // the stack.
    static constexpr int MAX_DEPTH = 256;

    ~Prefgroup() override;

    int kind() const override { return GROUP; }
    bool writeText(FILE *file, int depth) const override;
    bool saveTo(QSettings &key) const override;
    // Merges the values and groups below the current group of key into this group. Only
    // text values are taken; a name that cannot be a node's name, or that names a node of
    // the other kind, ends the load with false.
    bool loadFrom(QSettings &key);

    // Null when the path is invalid, missing, or names (or passes through) a value.
    Prefgroup *group(const char *path);
    Prefgroup *group(const QByteArray &path);
    Prefgroup *group(const QString &path);
    // As group(), creating the missing groups; null when the path is invalid or a
    // component names a value.
    Prefgroup *createGroup(const char *path);
    Prefgroup *createGroup(const QByteArray &path);
    Prefgroup *createGroup(const QString &path);
    Prefvalue *value(const char *path);
    Prefvalue *value(const QByteArray &path);
    Prefvalue *value(const QString &path);
    // As value(), creating the missing groups on the way and an unset value at the end.
    Prefvalue *createValue(const char *path);
    Prefvalue *createValue(const QByteArray &path);
    Prefvalue *createValue(const QString &path);

    int groupCount() const { return _groupCount; }
    int valueCount() const { return _valueCount; }
    int childCount() const { return static_cast<int>(_children.size()); }
    // The n-th child group or value, counting children of that kind in the array's order;
    // null when n is out of range.
    Prefgroup *groupAt(int n) const;
    Prefvalue *valueAt(int n) const;
    Prefnode *childAt(int n) const;

    // Destroy the node; false when there is none at the path, or node is not a child.
    // Removal moves the last child into the freed slot.
    bool remove(const char *path);
    bool remove(const QByteArray &path);
    bool remove(const QString &path);
    bool removeChild(Prefnode *node);

protected:
    // The root: no name, no parent.
    Prefgroup();

private:
    enum Want { WANT_GROUP, WANT_VALUE, WANT_EITHER };

    explicit Prefgroup(const QByteArray &name);

    Prefnode *find(QByteArrayView path, Want want, bool create);
    Prefnode *child(QByteArrayView name) const;
    void append(Prefnode *node);
    void removeAt(int index);
    bool loadFrom(QSettings &key, int depth);

    void indexKinds() const;

    int _groupCount = 0;
    int _valueCount = 0;
    std::vector<Prefnode *> _children;
    // Children by upper-cased name once there are more than INDEX_FROM, so that a registry
    // of many thousand files is not searched from the front for every name; the many small
    // groups (a registered file has two or three values) go without a hash of their own,
    // which made loading a registry of 200 k files allocation-bound.
    static constexpr size_t INDEX_FROM = 8;
    QHash<QByteArray, Prefnode *> _byName;
    // The children of each kind in the array's order, for groupAt() and valueAt(); rebuilt
    // after a removal reorders the array.
    mutable std::vector<Prefgroup *> _groups;
    mutable std::vector<Prefvalue *> _values;
    mutable bool _kindsIndexed = true;
};
