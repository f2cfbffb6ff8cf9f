/*
 * Copies, compares, orders and merges the records of a song, and keeps the sorted point lists of
 * its automation lines. For parts, groups, tracks and sections, merge first demands equal
 * construction values, so it can change only the options and a section's maps. A point list is
 * filled with add; cut and shift leave it alone and return a new one for setLevels to install. A
 * render takes the installed list through sharedLevels, and a list replaced meanwhile is kept
 * until a later setLevels finds it released.
 */
#include "model/songrecords.h"

#include "base/zelkassert.h"
#include "base/zelkerror.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The sign of a comparison of two keys, or 0 when they are equal.
template <class K> int compareKeys(K mine, K theirs)
{
    // Compares instead of subtracting, because a difference may not fit an int: 3000000000 - 0 for
    // U32 keys, for example.
    return mine < theirs ? -1 : (theirs < mine ? 1 : 0);
}

} // namespace

// ---- Part

Part::Part(const QString &name, std::int32_t start, std::int32_t end, const QString &group)
    : OptionsOwner(name), _group(group), _start(start), _end(end)
{
    ZELK_ASSERT(start <= end);
}

Part *Part::create(const QString &name, std::int32_t start, std::int32_t end, const QString &group)
{
    // The constructor only asserts this order, so bad data must be turned into an exception before
    // it is called. Equal values pass: 50 to 50 is a part without frames.
    if (start > end)
        throw ZelkError(QCoreApplication::translate("SongRecords",
                                                    "Part %1 starts at frame %2, after its end at frame %3")
                            .arg(name, QString::number(start), QString::number(end)));
    return new Part(name, start, end, group);
}

Part *Part::clone() const
{
    auto *copy = new Part(name(), _start, _end, _group);
    // The copy gets its own clone of the options, so that the two parts do not share one set.
    copy->setOptions(options()->clone());
    return copy;
}

bool Part::equals(const ZelkObject *other) const
{
    // The cast gives null for a null other as well as for another type, so both compare as
    // unequal.
    const auto *theirs = dynamic_cast<const Part *>(other);
    if (!theirs)
        return false;
    if (theirs == this)
        return true;
    // Options take no part in equality; merge relies on this to join two parts that differ only in
    // their options.
    return theirs->name() == name() && theirs->_start == _start && theirs->_end == _end &&
           theirs->_group == _group;
}

int Part::compare(const ZelkObject *other) const
{
    if (const auto *theirs = dynamic_cast<const Part *>(other)) {
        // A part starting at -200 sorts before one starting at 0. Equal starts, or an other that
        // is no Part, fall through to the base comparison.
        if (const int byStart = compareKeys(start(), theirs->start()))
            return byStart;
    }
    return ZelkObject::compare(other);
}

void Part::merge(const ZelkObject *other)
{
    // A successful equals also proves the type, which makes the static_cast below valid; a null
    // other throws here.
    if (!equals(other))
        throw ZelkError(
            QCoreApplication::translate("SongRecords", "Attempt to merge Part with an incompatible type"));
    mergeOptions(static_cast<const Part *>(other));
}

// ---- Group

Group::Group(const QString &name, U32 min, U32 max) : OptionsOwner(name), _min(min), _max(max)
{
    ZELK_ASSERT(min <= max);
}

Group *Group::create(const QString &name, U32 min, U32 max)
{
    // Equal bounds are accepted: min 1 and max 1 asks for exactly one part on.
    if (min > max)
        throw ZelkError(QCoreApplication::translate(
                            "SongRecords", "Group %1 needs at least %2 parts on but allows at most %3")
                            .arg(name, QString::number(min), QString::number(max)));
    return new Group(name, min, max);
}

Group *Group::clone() const
{
    auto *copy = new Group(name(), _min, _max);
    copy->setOptions(options()->clone());
    return copy;
}

bool Group::equals(const ZelkObject *other) const
{
    const auto *theirs = dynamic_cast<const Group *>(other);
    if (!theirs)
        return false;
    if (theirs == this)
        return true;
    return theirs->name() == name() && theirs->_min == _min && theirs->_max == _max;
}

void Group::merge(const ZelkObject *other)
{
    if (!equals(other))
        throw ZelkError(
            QCoreApplication::translate("SongRecords", "Attempt to merge Group with an incompatible type"));
    mergeOptions(static_cast<const Group *>(other));
}

// ---- Track

Track::Track(const QString &name, const QString &audioFile, const QString &audioType, U32 offset, U32 order)
    : OptionsOwner(name), _audioFile(audioFile), _audioType(audioType), _offset(offset), _order(order)
{}

Track *Track::clone() const
{
    auto *copy = new Track(name(), _audioFile, _audioType, _offset, _order);
    copy->setOptions(options()->clone());
    return copy;
}

bool Track::equals(const ZelkObject *other) const
{
    const auto *theirs = dynamic_cast<const Track *>(other);
    if (!theirs)
        return false;
    if (theirs == this)
        return true;
    // The file, its type and the offset count too, so tracks of one name with different audio
    // cannot be merged.
    return theirs->name() == name() && theirs->_audioFile == _audioFile && theirs->_audioType == _audioType &&
           theirs->_offset == _offset && theirs->_order == _order;
}

int Track::compare(const ZelkObject *other) const
{
    if (const auto *theirs = dynamic_cast<const Track *>(other)) {
        if (const int byOrder = compareKeys(this->order(), theirs->order()))
            return byOrder;
    }
    return ZelkObject::compare(other);
}

void Track::merge(const ZelkObject *other)
{
    if (!equals(other))
        throw ZelkError(
            QCoreApplication::translate("SongRecords", "Attempt to merge Track with an incompatible type"));
    mergeOptions(static_cast<const Track *>(other));
}

// ---- Section

Section::Section(const QString &name, const QString &label, U32 position, U32 length)
    : Section(name, label, position, length, new ZelkMap<ZelkMap<Part>>("NotSet"),
              new ZelkMap<Group>("NotSet"))
{}

Section::Section(const QString &name, const QString &label, U32 position, U32 length,
                 ZelkMap<ZelkMap<Part>> *parts, ZelkMap<Group> *groups)
    : OptionsOwner(name), _label(label), _position(position), _length(length), _parts(parts), _groups(groups)
{}

Section::~Section()
{
    // The section owns both maps, whichever constructor supplied them.
    delete _parts;
    delete _groups;
}

Section *Section::clone() const
{
    // Both maps are cloned and handed to the private constructor, which takes ownership, so each
    // section deletes only its own.
    auto *copy = new Section(name(), _label, _position, _length, _parts->clone(), _groups->clone());
    copy->setOptions(options()->clone());
    return copy;
}

bool Section::equals(const ZelkObject *other) const
{
    const auto *theirs = dynamic_cast<const Section *>(other);
    if (!theirs)
        return false;
    if (theirs == this)
        return true;
    // The contents of the maps are not compared, so sections that hold different parts can still
    // be equal and be merged.
    return theirs->name() == name() && theirs->_position == _position && theirs->_length == _length &&
           theirs->_label == _label;
}

int Section::compare(const ZelkObject *other) const
{
    if (const auto *theirs = dynamic_cast<const Section *>(other)) {
        if (const int byPosition = compareKeys(position(), theirs->position()))
            return byPosition;
    }
    return ZelkObject::compare(other);
}

void Section::merge(const ZelkObject *other)
{
    if (!equals(other))
        throw ZelkError(
            QCoreApplication::translate("SongRecords", "Attempt to merge Section with an incompatible type"));
    const auto *theirs = static_cast<const Section *>(other);
    // Nothing is rolled back: if merging the groups throws, the parts stay merged.
    _parts->merge(theirs->_parts);
    _groups->merge(theirs->_groups);
    mergeOptions(theirs);
}

// ---- Levels

Levels::Levels() : _positions(new U32[32]), _values(new float[32]) {}

Levels::~Levels() = default;

U32 Levels::size() const
{
    return _size;
}

U32 Levels::capacity() const
{
    return _capacity;
}

void Levels::add(U32 position, float value)
{
    auto guard = lock();
    if (_size == _capacity) {
        const U32 grown = _capacity * 2;
        // Doubling 2^31 wraps to 0, which this catches.
        ZELK_ASSERT(grown > _capacity);
        // Both new arrays exist before a member changes, so a failed allocation leaves the list as
        // it was.
        std::unique_ptr<U32[]> positions(new U32[grown]);
        std::unique_ptr<float[]> values(new float[grown]);
        std::copy(_positions.get(), _positions.get() + _size, positions.get());
        std::copy(_values.get(), _values.get() + _size, values.get());
        _positions = std::move(positions);
        _values = std::move(values);
        _capacity = grown;
    }
    // Finds the first point past position. With points at 10, 20, 20 and 30, adding 20 gives index
    // 3, behind both equal points.
    const U32 index =
        U32(std::upper_bound(_positions.get(), _positions.get() + _size, position) - _positions.get());
    // Runs from the end down so that no point is overwritten before it has been moved. Adding at
    // or after the last position moves nothing.
    for (U32 i = _size; i > index; --i) {
        _positions[i] = _positions[i - 1];
        _values[i] = _values[i - 1];
    }
    _positions[index] = position;
    _values[index] = value;
    ++_size;
}

U32 Levels::position(U32 index) const
{
    ZELK_ASSERT(index < _size);
    return _positions[index];
}

float Levels::value(U32 index) const
{
    ZELK_ASSERT(index < _size);
    return _values[index];
}

std::int32_t Levels::indexAt(U32 position) const
{
    // The count of points at or before position, less one, is the index of the last of them. With
    // 10, 20, 20 and 30, position 20 gives 3 - 1 = 2 and position 5 gives 0 - 1 = -1.
    const U32 after =
        U32(std::upper_bound(_positions.get(), _positions.get() + _size, position) - _positions.get());
    return std::int32_t(after) - 1;
}

Levels *Levels::clone() const
{
    auto guard = lock();
    auto *copy = new Levels;
    for (U32 i = 0; i < _size; ++i)
        copy->add(_positions[i], _values[i]);
    return copy;
}

// Expects from <= to; the caller owns the result. With from 100 and to 150, points at 100, 120,
// 150 and 180 become 100 and 130. A moved point always lands after from, so the order holds.
Levels *Levels::cut(U32 from, U32 to) const
{
    auto guard = lock();
    auto *result = new Levels;
    for (U32 i = 0; i < _size; ++i) {
        const U32 p = _positions[i];
        if (p <= from)
            result->add(p, _values[i]);
        else if (p > to)
            result->add(p - (to - from), _values[i]);
    }
    return result;
}

Levels *Levels::shift(U32 from, U32 to) const
{
    auto guard = lock();
    auto *result = new Levels;
    for (U32 i = 0; i < _size; ++i) {
        const U32 p = _positions[i];
        // With from 100 and to 150, 100 stays and 101 becomes 151. With to below from the unsigned
        // sum wraps and moves points back: from 150 to 100, 180 becomes 130. Such a point can pass
        // one that stayed, say 140, and add sorts it in.
        result->add(p <= from ? p : p + (to - from), _values[i]);
    }
    return result;
}

// ---- Automation

Automation::Automation(const QString &name) : OptionsOwner(name), _levels(std::make_shared<Levels>()) {}

Levels *Automation::levels() const
{
    auto guard = lock();
    return _levels.get();
}

std::shared_ptr<Levels> Automation::sharedLevels() const
{
    auto guard = lock();
    return _levels;
}

// l must not be null or already owned by an Automation, since it gets a new owner count here.
void Automation::setLevels(Levels *l)
{
    ZELK_ASSERT(l);
    std::shared_ptr<Levels> replaced(l);
    {
        auto guard = lock();
        // Only pointers change hands under the lock, so a render waiting in sharedLevels is held
        // up briefly. Afterwards replaced holds the old list.
        _levels.swap(replaced);
    }
    clearDeadWood();
    // No render can take the replaced list any more, only let it go. If one still holds it,
    // the list waits here: freed by that render's release, it would be freed on the audio
    // thread. Otherwise it goes now, outside the lock.
    if (replaced.use_count() > 1)
        _deadWood.push_back(std::move(replaced));
}

size_t Automation::deadWood() const
{
    // Includes lists released since the last setLevels, because only that call clears them.
    return _deadWood.size();
}

void Automation::clearDeadWood()
{
    // A count of 1 means that only this vector holds the list. It cannot rise again, as
    // sharedLevels no longer hands that list out.
    std::erase_if(_deadWood, [](const std::shared_ptr<Levels> &list) { return list.use_count() == 1; });
}

Automation *Automation::clone() const
{
    auto *copy = new Automation(name());
    copy->setOptions(options()->clone());
    // The temporary shared pointer keeps the source list alive while it is copied.
    copy->setLevels(sharedLevels()->clone());
    return copy;
}

void Automation::merge(const ZelkObject *other)
{
    const auto *theirs = dynamic_cast<const Automation *>(other);
    // Only the name must match; this line keeps its own points even where the other's differ.
    if (!theirs || theirs->name() != name())
        throw ZelkError(QCoreApplication::translate("SongRecords",
                                                    "Attempt to merge Automation with an incompatible type"));
    mergeOptions(theirs);
}
