/*
 * Holds the arrangement of one version of a song as a tree that owns its branches: the mix, its
 * entries with their part states, and its track states with their automation lines. Cloning and
 * merging walk down this tree, where each level copies or joins its own options and leaves the
 * rest to its collections. Clones are made under the object's lock, and options() takes that lock
 * again, so it has to let the same thread back in. Objects are matched by name, so a merge refuses
 * one with another name.
 */
#include "model/mix.h"

#include "base/zelkerror.h"

#include <QCoreApplication>

#include <atomic>

// ---- MixPart

MixPart::MixPart(const QString &name) : OptionsOwner(name) {}

bool MixPart::isOn() const
{
    auto guard = lock();
    return _on;
}

void MixPart::setOn(bool on)
{
    auto guard = lock();
    _on = on;
}

MixPart *MixPart::clone() const
{
    auto guard = lock();
    auto *copy = new MixPart(name());
    copy->_on = _on;
    copy->setOptions(options()->clone());
    return copy;
}

void MixPart::merge(const ZelkObject *other)
{
    const auto *theirs = dynamic_cast<const MixPart *>(other);
    // dynamic_cast gives null for a null pointer as well as for another class, so both end in this
    // ZelkError before anything has changed.
    if (!theirs || theirs->name() != name())
        throw ZelkError(
            QCoreApplication::translate("Mix", "Attempt to merge MixPart with an incompatible type"));
    mergeOptions(theirs);
}

// ---- MixSection

MixSection::MixSection(const QString &name) : MixSection(name, new ZelkMap<ZelkMap<MixPart>>("NotSet")) {}

MixSection::MixSection(const QString &name, ZelkMap<ZelkMap<MixPart>> *parts)
    : OptionsOwner(name), _parts(parts)
{}

MixSection::~MixSection()
{
    delete _parts;
}

U32 MixSection::nextSelectionStamp()
{
    // Starts at 1 because 0 means not selected. Relaxed order is enough, since the atomic addition
    // alone gives concurrent callers different numbers and no other data is published through it.
    static std::atomic<U32> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

U32 MixSection::selection() const
{
    auto guard = lock();
    return _selection;
}

void MixSection::setSelected(bool selected)
{
    auto guard = lock();
    // Selecting an entry that is already selected gives it a new stamp, which makes it the latest
    // one for Song::lastSelectedSection().
    _selection = selected ? nextSelectionStamp() : 0;
}

MixSection *MixSection::clone() const
{
    auto guard = lock();
    auto *copy = new MixSection(name(), _parts->clone());
    copy->setOptions(options()->clone());
    copy->_selection = _selection != 0 ? nextSelectionStamp() : 0;
    return copy;
}

void MixSection::merge(const ZelkObject *other)
{
    const auto *theirs = dynamic_cast<const MixSection *>(other);
    if (!theirs || theirs->name() != name())
        throw ZelkError(
            QCoreApplication::translate("Mix", "Attempt to merge MixSections with an incompatible type"));
    const ZelkMap<ZelkMap<MixPart>> *otherParts = theirs->parts();
    auto guard = lock();
    mergeOptions(theirs);
    _parts->merge(otherParts);
}

// ---- MixTrack

MixTrack::MixTrack(const QString &name) : MixTrack(name, new ZelkList<Automation>("NotSet")) {}

MixTrack::MixTrack(const QString &name, ZelkList<Automation> *automations)
    : OptionsOwner(name), _automations(automations)
{}

MixTrack::~MixTrack()
{
    delete _automations;
}

MixTrack *MixTrack::clone() const
{
    auto guard = lock();
    auto *copy = new MixTrack(name(), _automations->clone());
    copy->setOptions(options()->clone());
    return copy;
}

void MixTrack::merge(const ZelkObject *other)
{
    const auto *theirs = dynamic_cast<const MixTrack *>(other);
    if (!theirs || theirs->name() != name())
        throw ZelkError(
            QCoreApplication::translate("Mix", "Attempt to merge MixTrack with an incompatible type"));
    const ZelkList<Automation> *otherAutomations = theirs->automations();
    auto guard = lock();
    mergeOptions(theirs);
    _automations->merge(otherAutomations);
}

// ---- Mix

Mix::Mix(const QString &name, const QString &creator, bool builtIn, const Mix *source)
    : OptionsOwner(name),
      _mixSections(source ? source->mixSections()->clone() : new ZelkList<MixSection>("NotSet")),
      _mixTracks(source ? source->mixTracks()->clone() : new ZelkMap<MixTrack>("NotSet")), _creator(creator),
      _builtIn(builtIn)
{
    // The member list has cloned the two collections by now. The table that OptionsOwner made is
    // still empty, and setOptions() destroys it in exchange for the copy.
    if (source)
        setOptions(source->options()->clone());
}

Mix::~Mix()
{
    delete _mixSections;
    delete _mixTracks;
}

bool Mix::isModified() const
{
    auto guard = lock();
    return _modified;
}

void Mix::setModified(bool modified)
{
    auto guard = lock();
    _modified = modified;
}

Mix *Mix::clone() const
{
    auto guard = lock();
    // The constructor does the copying, with this mix as its source. It never looks at _modified,
    // so the copy starts with false even when this mix has changes.
    return new Mix(name(), _creator, _builtIn, this);
}

int Mix::compare(const ZelkObject *other) const
{
    if (const auto *theirs = dynamic_cast<const Mix *>(other)) {
        const bool otherBuiltIn = theirs->isBuiltIn();
        // A positive result puts this mix after the other: a saved mix compared with a built-in
        // one gives 1, the reverse gives -1. Two mixes are compared by name only when they are of
        // the same kind.
        if (otherBuiltIn != isBuiltIn())
            return otherBuiltIn ? 1 : -1;
    }
    return ZelkObject::compare(other);
}

void Mix::merge(const ZelkObject *other)
{
    const auto *theirs = dynamic_cast<const Mix *>(other);
    if (!theirs || theirs->name() != name())
        throw ZelkError(QCoreApplication::translate("Mix", "Attempt to merge Mix with an incompatible type"));
    const ZelkList<MixSection> *otherSections = theirs->mixSections();
    const ZelkMap<MixTrack> *otherTracks = theirs->mixTracks();
    auto guard = lock();
    mergeOptions(theirs);
    _mixSections->merge(otherSections);
    _mixTracks->merge(otherTracks);
}
