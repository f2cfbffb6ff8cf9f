#pragma once

#include "base/types.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "model/zelkobject.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// Owning container of model objects: an array of element pointers that doubles when full
// and never shrinks. Look-ups lend an element; it stays valid while it stays in the
// container. Accessors return element pointers, never references into the array, so an
// insert on another thread cannot invalidate what a reader holds.
//
// An index by name beside the array makes find() and merging logarithmic, so that songs of
// hundreds of thousands of entries load in seconds. It is a map, not a hash, for the reason
// given in audio/loadermanager.h: the render path calls find() for every buffer. Looking up
// allocates nothing; adding and removing (GUI thread) allocate.
template <class T> class ZelkCollection : public ZelkObject
{
public:
    ZelkCollection(const QString &name, U32 capacity)
        : ZelkObject(name), _items(new T *[capacity]), _capacity(capacity)
    {
        ZELK_ASSERT(capacity > 0);
    }

    ~ZelkCollection() override
    {
        for (U32 i = 0; i < _size; ++i)
            delete _items[i];
    }

    U32 size() const
    {
        auto guard = lock();
        return _size;
    }

    U32 capacity() const
    {
        auto guard = lock();
        return _capacity;
    }

    T *at(U32 index) const
    {
        auto guard = lock();
        ZELK_ASSERT(index < _size);
        return _items[index];
    }

    // Null when the container is empty; one locked step, unlike size() then at().
    T *first() const
    {
        auto guard = lock();
        return _size > 0 ? _items[0] : nullptr;
    }

    T *last() const
    {
        auto guard = lock();
        return _size > 0 ? _items[_size - 1] : nullptr;
    }

    // The first element in container order with exactly this name, or null.
    T *find(const QString &name) const
    {
        auto guard = lock();
        return findLocked(name);
    }

    // Calls visit(element) for every element in order, holding the container's lock
    // throughout (so visit may only take locks of objects inside the container or of objects
    // that are never held while this container's lock is taken). Allocates nothing.
    template <class F> void forEach(F visit) const
    {
        auto guard = lock();
        for (U32 i = 0; i < _size; ++i)
            visit(_items[i]);
    }

    // The element pointers in order, taken in one locked step.
    std::vector<T *> items() const
    {
        auto guard = lock();
        // Sized first, then filled: the iterator-range constructor, once inlined, sets off
        // GCC 12's -Wfree-nonheap-object on the vector's own (heap) storage.
        std::vector<T *> result(_size);
        std::copy_n(_items.get(), _size, result.data());
        return result;
    }

    bool remove(const QString &name)
    {
        auto guard = lock();
        T *found = findLocked(name);
        if (!found)
            return false;
        removeAt(U32(std::find(_items.get(), _items.get() + _size, found) - _items.get()));
        return true;
    }

    void removeAt(U32 index)
    {
        T *removed;
        {
            auto guard = lock();
            ZELK_ASSERT(index < _size);
            removed = _items[index];
            for (U32 i = index + 1; i < _size; ++i)
                _items[i - 1] = _items[i];
            --_size;
            unindex(removed);
        }
        delete removed;
    }

    // Collection equality: other is any collection of T with equal elements in the same
    // order (elements that are containers use their container equality).
    bool equals(const ZelkObject *other) const override
    {
        const auto *theirs = dynamic_cast<const ZelkCollection<T> *>(other);
        if (!theirs)
            return false;
        if (theirs == this)
            return true;
        const std::vector<T *> otherItems = theirs->items();
        auto guard = lock();
        if (otherItems.size() != _size)
            return false;
        for (U32 i = 0; i < _size; ++i) {
            if (!_items[i]->equals(otherItems[i]))
                return false;
        }
        return true;
    }

protected:
    // Makes room for one more element; the caller holds the lock.
    void growIfFull()
    {
        if (_size < _capacity)
            return;
        const U32 grown = _capacity * 2;
        ZELK_ASSERT(grown > _capacity);
        std::unique_ptr<T *[]> items(new T *[grown]);
        for (U32 i = 0; i < _size; ++i)
            items[i] = _items[i];
        _items = std::move(items);
        _capacity = grown;
    }

    // Places object at index, moving later elements up; the caller holds the lock.
    void place(T *object, U32 index)
    {
        growIfFull();
        for (U32 i = _size; i > index; --i)
            _items[i] = _items[i - 1];
        _items[index] = object;
        ++_size;
        indexName(object);
    }

    // The element at index gives way to object; the caller holds the lock.
    void replaceAt(U32 index, T *object)
    {
        unindex(_items[index]);
        _items[index] = object;
        indexName(object);
    }

    T *findLocked(const QString &name) const
    {
        const auto entry = _byName.find(name);
        if (entry == _byName.end())
            return nullptr;
        if (entry->second.count == 1)
            return entry->second.only;
        for (U32 i = 0; i < _size; ++i) {
            if (_items[i]->name() == name)
                return _items[i];
        }
        return nullptr;
    }

    // The first element that compares equal to other, or null; the caller holds the lock.
    // Every compare() of the model orders by name last, so only elements of other's name
    // can compare equal to it.
    T *counterpart(const T *other) const
    {
        const QString name = other->name();
        const auto entry = _byName.find(name);
        if (entry == _byName.end())
            return nullptr;
        if (entry->second.count == 1)
            return entry->second.only->compare(other) == 0 ? entry->second.only : nullptr;
        for (U32 i = 0; i < _size; ++i) {
            if (_items[i]->name() == name && _items[i]->compare(other) == 0)
                return _items[i];
        }
        return nullptr;
    }

    // Hands a clone of every element, in order, to add; under this collection's lock.
    template <class Add> void cloneElements(Add add) const
    {
        auto guard = lock();
        for (U32 i = 0; i < _size; ++i) {
            T *obj = dynamic_cast<T *>(_items[i]->clone());
            ZELK_ASSERT(obj);
            add(obj);
        }
    }

    // Merges each of theirs into its counterpart here, or hands a clone of it to add.
    template <class Add> void mergeElements(const std::vector<T *> &theirs, Add add)
    {
        auto guard = lock();
        for (T *q : theirs) {
            if (T *r = counterpart(q)) {
                r->merge(q);
                continue;
            }
            T *clone = dynamic_cast<T *>(q->clone());
            ZELK_ASSERT(clone);
            add(clone);
        }
    }

    std::unique_ptr<T *[]> _items;
    U32 _size = 0;
    U32 _capacity;

private:
    // How many elements bear a name, and the element when there is one only.
    struct Named
    {
        T *only = nullptr;
        U32 count = 0;
    };

    void indexName(T *object)
    {
        Named &entry = _byName[object->name()];
        entry.only = entry.count == 0 ? object : nullptr;
        ++entry.count;
    }

    // object has left the array (or is about to be replaced in it).
    void unindex(const T *object)
    {
        const QString name = object->name();
        const auto entry = _byName.find(name);
        ZELK_ASSERT(entry != _byName.end());
        if (--entry->second.count == 0) {
            _byName.erase(entry);
            return;
        }
        if (entry->second.count == 1) {
            for (U32 i = 0; i < _size; ++i) {
                if (_items[i] != object && _items[i]->name() == name) {
                    entry->second.only = _items[i];
                    break;
                }
            }
        }
    }

    std::map<QString, Named> _byName;
};

// Kept sorted ascending by T::compare; an element that compares equal to a new one is
// replaced (and destroyed).
template <class T> class ZelkMap : public ZelkCollection<T>
{
public:
    explicit ZelkMap(const QString &name) : ZelkCollection<T>(name, 8) {}

    // Takes ownership of object; returns the index at which it now stands.
    U32 add(T *object)
    {
        ZELK_ASSERT(object);
        T *replaced = nullptr;
        U32 index;
        {
            auto guard = this->lock();
            // The first element that object sorts before or equal to: binary search, since the
            // array is sorted. Elements read from a file come in order, and land at the end.
            T **items = this->_items.get();
            const U32 size = this->_size;
            if (size > 0 && object->compare(items[size - 1]) > 0)
                index = size;
            else
                index = U32(std::partition_point(items, items + size,
                                                 [object](const T *e) { return object->compare(e) > 0; }) -
                            items);
            if (index < size && items[index] == object)
                return index;
            if (index < size && object->compare(items[index]) == 0) {
                replaced = items[index];
                this->replaceAt(index, object);
            } else {
                this->place(object, index);
            }
        }
        delete replaced;
        return index;
    }

    ZelkMap<T> *clone() const override
    {
        auto *copy = new ZelkMap<T>(this->name());
        this->cloneElements([copy](T *obj) { copy->add(obj); });
        return copy;
    }

    // Merges each element of other into the first element here that compares equal to it,
    // or adds a clone of it. Throws "Attempt to merge incompatible types" when other is not
    // a map of T.
    void merge(const ZelkObject *other) override
    {
        const auto *theirs = dynamic_cast<const ZelkMap<T> *>(other);
        if (!theirs)
            throw ZelkError(
                QCoreApplication::translate("ZelkCollections", "Attempt to merge incompatible types"));
        this->mergeElements(theirs->items(), [this](T *clone) { add(clone); });
    }

    // Container equality: only a map of the same element type can be equal.
    bool equals(const ZelkObject *other) const override
    {
        if (!dynamic_cast<const ZelkMap<T> *>(other))
            return false;
        return ZelkCollection<T>::equals(other);
    }
};

// Kept in the order of appending and inserting; may hold elements that compare equal.
template <class T> class ZelkList : public ZelkCollection<T>
{
public:
    explicit ZelkList(const QString &name) : ZelkCollection<T>(name, 32) {}

    // Takes ownership of object; returns its index.
    U32 append(T *object)
    {
        ZELK_ASSERT(object);
        auto guard = this->lock();
        const U32 index = this->_size;
        this->place(object, index);
        return index;
    }

    // Takes ownership of object and places it at index (index == size() appends).
    void insert(T *object, U32 index)
    {
        ZELK_ASSERT(object);
        auto guard = this->lock();
        ZELK_ASSERT(index <= this->_size);
        this->place(object, index);
    }

    ZelkList<T> *clone() const override
    {
        auto *copy = new ZelkList<T>(this->name());
        this->cloneElements([copy](T *obj) { copy->append(obj); });
        return copy;
    }

    // As ZelkMap::merge, appending clones of elements that have no counterpart.
    void merge(const ZelkObject *other) override
    {
        const auto *theirs = dynamic_cast<const ZelkList<T> *>(other);
        if (!theirs)
            throw ZelkError(
                QCoreApplication::translate("ZelkCollections", "Attempt to merge incompatible types"));
        this->mergeElements(theirs->items(), [this](T *clone) { append(clone); });
    }

    bool equals(const ZelkObject *other) const override
    {
        if (!dynamic_cast<const ZelkList<T> *>(other))
            return false;
        return ZelkCollection<T>::equals(other);
    }
};
