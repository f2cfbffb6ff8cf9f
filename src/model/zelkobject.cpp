/*
 * Supplies the model's default comparisons: equality is by address but ordering is by name, so two
 * distinct objects can compare as 0 yet be unequal.
 */
#include "model/zelkobject.h"

#include <algorithm>
#include <climits>

ZelkObject::ZelkObject(const QString &name) : _name(name) {}

ZelkObject::~ZelkObject() = default;

QString ZelkObject::name() const
{
    return _name;
}

bool ZelkObject::equals(const ZelkObject *other) const
{
    return other == this;
}

int ZelkObject::compare(const ZelkObject *other) const
{
    if (!other)
        return -1;
    return compareNames(name(), other->name());
}

int ZelkObject::compareNames(const QString &a, const QString &b)
{
    const qsizetype common = qMin(a.size(), b.size());
    const ushort *ua = a.utf16();
    const ushort *ub = b.utf16();
    for (qsizetype i = 0; i < common; ++i) {
        if (ua[i] != ub[i])
            return int(ua[i]) - int(ub[i]);
    }
    // Clamped because narrowing a huge difference to int could flip its sign; "ab" against "abc"
    // gives -1.
    return int(std::clamp<qsizetype>(a.size() - b.size(), INT_MIN, INT_MAX));
}
