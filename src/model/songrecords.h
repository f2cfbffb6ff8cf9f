#pragma once

#include "base/types.h"
#include "model/options.h"
#include "model/zelkcollections.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The records a song is made of: parts, groups, tracks, sections, and the volume lines' points.
//
// Threads: the audio callback thread reads these while the GUI thread edits the song. What a
// record is given at construction (a part's start, end and group, a group's bounds, a track's
// file, a section's label, position, length and maps) never changes, so it is read without a
// lock. Options, a section's maps' contents and point lists are guarded by their own locks. An
// automation's point list is replaced whole on the GUI thread; the replaced list is freed
// there too, never by a render that still holds it.

// The audio of one track within one section: the frames [start, end) counted from the
// section's start. start may be negative (a pick-up before the section) and end may lie
// beyond the section's length (the part rings on).
class Part : public OptionsOwner
{
public:
    // Precondition start <= end; a reader checks it with create().
    Part(const QString &name, std::int32_t start, std::int32_t end, const QString &group);
    // For data from files: throws a message naming the part when start > end.
    static Part *create(const QString &name, std::int32_t start, std::int32_t end, const QString &group);

    std::int32_t start() const { return _start; }
    std::int32_t end() const { return _end; }
    // The name of a group of the same section; a name that matches none means no group.
    QString group() const { return _group; }

    Part *clone() const override;
    bool equals(const ZelkObject *other) const override;
    // By start (signed), then name.
    int compare(const ZelkObject *other) const override;
    void merge(const ZelkObject *other) override;

private:
    const QString _group;
    const std::int32_t _start;
    const std::int32_t _end;
};

// How many of a section's parts that name this group must at least and may at most be on
// in one mix section.
class Group : public OptionsOwner
{
public:
    // Precondition min <= max; a reader checks it with create().
    Group(const QString &name, U32 min, U32 max);
    // For data from files: throws a message naming the group when min > max.
    static Group *create(const QString &name, U32 min, U32 max);

    U32 min() const { return _min; }
    U32 max() const { return _max; }

    Group *clone() const override;
    bool equals(const ZelkObject *other) const override;
    void merge(const ZelkObject *other) override;

private:
    const U32 _min;
    const U32 _max;
};

// One lane of the grid: a continuous recording of the whole song.
class Track : public OptionsOwner
{
public:
    Track(const QString &name, const QString &audioFile, const QString &audioType, U32 offset, U32 order);

    // The file holding the encoded audio, and the byte offset of the stream in it.
    QString audioFile() const { return _audioFile; }
    QString audioType() const { return _audioType; }
    U32 offset() const { return _offset; }
    // Place in the song's display order.
    U32 order() const { return _order; }

    Track *clone() const override;
    bool equals(const ZelkObject *other) const override;
    // By display order, then name.
    int compare(const ZelkObject *other) const override;
    void merge(const ZelkObject *other) override;

private:
    const QString _audioFile;
    const QString _audioType;
    const U32 _offset;
    const U32 _order;
};

// A span of the recordings: length frames from frame position of every track. Holds one
// part map per track (named after the track) and the section's groups.
class Section : public OptionsOwner
{
public:
    Section(const QString &name, const QString &label, U32 position, U32 length);
    ~Section() override;

    QString label() const { return _label; }
    // Frames.
    U32 position() const { return _position; }
    U32 length() const { return _length; }
    // Borrowed; find the parts of a track by the track's name.
    ZelkMap<ZelkMap<Part>> *parts() const { return _parts; }
    ZelkMap<Group> *groups() const { return _groups; }

    Section *clone() const override;
    bool equals(const ZelkObject *other) const override;
    // By position in the recordings, then name.
    int compare(const ZelkObject *other) const override;
    void merge(const ZelkObject *other) override;

private:
    // Takes ownership of parts and groups.
    Section(const QString &name, const QString &label, U32 position, U32 length,
            ZelkMap<ZelkMap<Part>> *parts, ZelkMap<Group> *groups);

    const QString _label;
    const U32 _position;
    const U32 _length;
    ZelkMap<ZelkMap<Part>> *const _parts;
    ZelkMap<Group> *const _groups;
};

// The points of one automation line: positions on the mix timeline (ascending; equal
// positions keep the order in which they were added) with values from 0 to 1.
//
// Threads: a list is filled by one thread before it is installed in an Automation and never
// changed afterwards (an edit installs a new list), so reads take no lock and a render may
// read it while the GUI thread reads it too.
class Levels
{
public:
    Levels();
    virtual ~Levels();
    Levels(const Levels &) = delete;
    Levels &operator=(const Levels &) = delete;

    U32 size() const;
    U32 capacity() const;
    // Inserts after every point with an equal or lower position.
    void add(U32 position, float value);
    U32 position(U32 index) const;
    float value(U32 index) const;
    // The index of the last point at or before position; -1 when there is none.
    std::int32_t indexAt(U32 position) const;

    Levels *clone() const;
    // A new list without the points in (from, to]; later points move earlier by to - from.
    Levels *cut(U32 from, U32 to) const;
    // A new list with the points after from moved by to - from (modulo 2^32).
    Levels *shift(U32 from, U32 to) const;

    // Excludes add(); the reads take no lock.
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(_mutex); }

private:
    mutable std::recursive_mutex _mutex;
    U32 _size = 0;
    U32 _capacity = 32;
    std::unique_ptr<U32[]> _positions;
    std::unique_ptr<float[]> _values;
};

// One automation line of a mix track; the volume line is named "Volume".
class Automation : public OptionsOwner
{
public:
    explicit Automation(const QString &name);

    // GUI thread: borrowed, valid until the next setLevels.
    Levels *levels() const;
    // For the rendering thread: keeps the current list alive while it is read, even if the
    // GUI thread replaces it meanwhile. The lock is held for the copy of the pointer alone,
    // here and in setLevels; the points are then read without one.
    std::shared_ptr<Levels> sharedLevels() const;
    // GUI thread. Takes ownership of l, which replaces the current list. A replaced list that
    // a render still holds is kept ("dead wood") until a later call finds it free, so that the
    // render's release never frees it on the audio thread.
    void setLevels(Levels *l);
    // Replaced lists kept for renders that still held them; GUI thread.
    size_t deadWood() const;

    Automation *clone() const override;
    // Merges the options only; the points are not merged.
    void merge(const ZelkObject *other) override;

private:
    // Frees the replaced lists that no render holds any more.
    void clearDeadWood();

    std::shared_ptr<Levels> _levels;
    // Touched by the GUI thread only.
    std::vector<std::shared_ptr<Levels>> _deadWood;
};
