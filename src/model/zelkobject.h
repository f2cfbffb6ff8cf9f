#pragma once

#include <QString>

#include <mutex>

// Base of every song model object. Each object guards its members with its own recursive
// mutex; every operation that reads or writes a member that can change takes it (what never
// changes after construction, such as the name, is read without it). When an operation needs both an
// owner and what it owns, the owner's lock is taken first. An operation that reads a peer
// object (the argument of equals, compare or merge) reads it through the peer's own
// accessors and never holds the peer's lock while taking its own, so no two threads can
// take two peers' locks in opposite orders.
class ZelkObject
{
public:
    explicit ZelkObject(const QString &name);
    virtual ~ZelkObject();
    ZelkObject(const ZelkObject &) = delete;
    ZelkObject &operator=(const ZelkObject &) = delete;

    QString name() const;

    // A deep copy of the same class, owned by the caller.
    virtual ZelkObject *clone() const = 0;
    // Structural equality where a class defines it; identity here.
    virtual bool equals(const ZelkObject *other) const;
    // Only the sign of the result matters; a null other sorts after this object.
    virtual int compare(const ZelkObject *other) const;
    // Folds other into this object; throws a ZelkError when the two do not fit.
    virtual void merge(const ZelkObject *other) = 0;

    // Holds this object's lock across a sequence of calls (the lock is recursive, so the
    // object's own operations still work). Take an owner's lock before its elements'.
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(_mutex); }
    // The lock if it is free (or this thread holds it already); for the audio callback thread,
    // which never waits for the GUI.
    std::unique_lock<std::recursive_mutex> tryLock() const
    {
        return std::unique_lock(_mutex, std::try_to_lock);
    }

    // Orders two names by their UTF-16 code units: the difference of the first differing
    // units, else the difference of the lengths.
    static int compareNames(const QString &a, const QString &b);

private:
    mutable std::recursive_mutex _mutex;
    const QString _name;
};
