/*
 * Keeps a song's images, tracks, sections and mixes together and works out where each entry of a
 * mix lies in time. Mixes refer to sections, tracks and parts by name; complete() adds the states
 * that a mix lacks, and switching parts counts on them being there. Timing is computed afresh from
 * the arrangement: the public queries find the mix under the song's lock and pass it to helpers
 * that expect the lock to be held. Inserting or removing an entry also moves the automation points
 * to match, giving each line a new list instead of editing the old one.
 */
#include "model/song.h"

#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace {

Logger &logger()
{
    static Logger &songLogger = Logger::getLogger("zelk.song");
    return songLogger;
}

std::int32_t clampToInt32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

Song::Song(const QString &name, const QString &descriptionA, const QString &uuid, const QString &parentUuid,
           const QString &descriptionB, float minimumLevel)
    : OptionsOwner(name), _descriptionA(descriptionA), _uuid(uuid), _parentUuid(parentUuid),
      _descriptionB(descriptionB), _minimumLevel(minimumLevel), _images(new ZelkMap<Image>("NotSet")),
      _tracks(new ZelkMap<Track>("NotSet")), _sections(new ZelkMap<Section>("NotSet")),
      _mixes(new ZelkMap<Mix>("NotSet"))
{
    // Written so that a level that is not a number is clamped too.
    if (!(minimumLevel >= 0.0f)) {
        logger().info("Clamping minimum level from %.2f", double(minimumLevel));
        _minimumLevel = 0.0f;
    } else if (minimumLevel > 1.0f) {
        logger().info("Clamping minimum level from %.2f", double(minimumLevel));
        _minimumLevel = 1.0f;
    }
}

Song::~Song()
{
    // Mixes refer to the rest by name only; the order of destruction does not matter.
    delete _mixes;
    delete _sections;
    delete _tracks;
    delete _images;
}

float Song::minimumLevel() const
{
    auto guard = lock();
    return _minimumLevel;
}

ZelkMap<Image> *Song::images() const
{
    auto guard = lock();
    return _images;
}

Image *Song::imageNamed(const QString &name) const
{
    return name.isEmpty() ? nullptr : images()->find(name);
}

ZelkMap<Track> *Song::tracks() const
{
    auto guard = lock();
    return _tracks;
}

ZelkMap<Section> *Song::sections() const
{
    auto guard = lock();
    return _sections;
}

ZelkMap<Mix> *Song::mixes() const
{
    auto guard = lock();
    return _mixes;
}

Mix *Song::activeMix() const
{
    auto guard = lock();
    // The active mix is kept as a name and a kind and looked up on each call, so no stored pointer
    // can outlive its mix. The result is null if no mix has the name.
    return mixOfKind(_activeMix, _activeMixBuiltIn);
}

QString Song::activeMixName() const
{
    auto guard = lock();
    return _activeMix;
}

void Song::setActiveMix(const QString &name, bool builtIn)
{
    {
        auto guard = lock();
        if (const Mix *m = mixOfKind(name, builtIn)) {
            _activeMix = name;
            // Stores the kind of the mix found, not the one asked for, because mixOfKind() falls
            // back on the other kind when the name exists only there. Without a match the previous
            // active mix stays.
            _activeMixBuiltIn = m->isBuiltIn();
            return;
        }
    }
    // Not under the lock: a render takes it, and a log line may wait on the terminal.
    logger().error("Attempting to set active mix that doesn't exist: " + name);
}

Mix *Song::mixOfKind(const QString &name, bool builtIn) const
{
    Mix *first = _mixes->find(name);
    if (!first || first->isBuiltIn() == builtIn)
        return first;
    // Mixes sort built-in first, so a saved mix of a built-in mix's name comes later. The
    // render thread gets here too: no allocation.
    Mix *match = nullptr;
    // forEach() goes on through the map after a hit, so the test of match keeps the first one.
    // With a built-in and a saved mix both called Radio, asking for the saved kind passes over the
    // built-in one and ends on the other.
    _mixes->forEach([&](Mix *m) {
        if (!match && m->isBuiltIn() == builtIn && m->name() == name)
            match = m;
    });
    return match ? match : first;
}

Mix *Song::findMix(const QString &mixName) const
{
    auto guard = lock();
    // Only the active mix is chosen by kind as well as by name. A name given here goes by the
    // plain map lookup and may yield null.
    return mixName.isEmpty() ? activeMix() : _mixes->find(mixName);
}

Section *Song::sectionOf(const MixSection *entry) const
{
    Section *s = _sections->find(entry->name());
    // Merging and completing a song refuses entries that name no section.
    ZELK_ASSERT(s);
    return s;
}

std::int32_t Song::leadIn(const QString &mixName) const
{
    auto guard = lock();
    return leadInOf(findMix(mixName));
}

std::int32_t Song::tail(const QString &mixName) const
{
    auto guard = lock();
    return tailOf(findMix(mixName));
}

U32 Song::length(const QString &mixName) const
{
    auto guard = lock();
    return lengthOf(findMix(mixName));
}

std::int32_t Song::mixLeadIn(const Mix *mix) const
{
    auto guard = lock();
    return leadInOf(mix);
}

U32 Song::mixLength(const Mix *mix) const
{
    auto guard = lock();
    return lengthOf(mix);
}

void Song::sectionRange(U32 index, U32 *start, U32 *end, const QString &mixName) const
{
    auto guard = lock();
    rangeOf(findMix(mixName), index, start, end);
}

// The song's lock is held by the callers of the four below, so no arrangement entry they
// visit can be removed under them (removeSection takes the same lock to remove one). They
// allocate nothing: the audio thread calls them for every buffer. Locks go song, then
// arrangement, then the song's sections.

std::int32_t Song::leadInOf(const Mix *mix) const
{
    if (!mix)
        return 0;
    const MixSection *entry = mix->mixSections()->first();
    if (!entry)
        return 0;
    const Section *s = sectionOf(entry);
    // Starting from 0 keeps the lead-in from going negative: a first part at -4800 gives 4800
    // frames, one at 300 gives none. Only the first part of each track map is looked at, so the
    // map's order has to put the earliest start there.
    std::int64_t earliest = 0;
    // A section without a part map for some track contributes nothing for that track.
    s->parts()->forEach([&](const ZelkMap<Part> *trackParts) {
        if (const Part *first = trackParts->first())
            earliest = std::min<std::int64_t>(earliest, first->start());
    });
    return clampToInt32(-earliest);
}

std::int32_t Song::tailOf(const Mix *mix) const
{
    if (!mix)
        return 0;
    const MixSection *entry = mix->mixSections()->last();
    if (!entry)
        return 0;
    const Section *s = sectionOf(entry);
    const std::int64_t sectionLength = s->length();
    // Starts at the section's own length, so the tail is never negative: in a section of 48000
    // frames, a last part that ends at 50000 leaves a tail of 2000.
    std::int64_t end = sectionLength;
    s->parts()->forEach([&](const ZelkMap<Part> *trackParts) {
        if (const Part *last = trackParts->last())
            end = std::max<std::int64_t>(end, last->end());
    });
    return clampToInt32(end - sectionLength);
}

std::uint64_t Song::fullLengthOf(const Mix *mix) const
{
    if (!mix)
        return 0;
    // Summed in 64 bits so that a mix too long for 32 bits shows its true length to checkLength().
    // Only the first entry's lead-in and the last entry's tail are added: sections of 1000 and
    // 2000 frames with a lead-in of 100 and a tail of 50 make 3150.
    std::uint64_t total = 0;
    mix->mixSections()->forEach([&](const MixSection *entry) { total += sectionOf(entry)->length(); });
    return total + std::uint64_t(leadInOf(mix)) + std::uint64_t(tailOf(mix));
}

U32 Song::lengthOf(const Mix *mix) const
{
    // complete() and insertSection() keep every mix within MAX_LENGTH; never wrap around.
    return U32(std::min<std::uint64_t>(fullLengthOf(mix), MAX_LENGTH));
}

void Song::checkLength(const Mix *mix, std::uint64_t length)
{
    if (length > MAX_LENGTH) {
        throw ZelkError(QCoreApplication::translate(
                            "Song", "Mix too long: %1 lasts %2 frames, more than the %3 a song can hold")
                            .arg(mix->name(), QString::number(length), QString::number(MAX_LENGTH)));
    }
}

void Song::rangeOf(const Mix *m, U32 index, U32 *start, U32 *end) const
{
    ZELK_ASSERT(m);
    ZELK_ASSERT(start);
    ZELK_ASSERT(end);
    // The mix before its arrangement: the queries below reach the arrangement through the mix.
    auto mixHeld = m->lock();
    const ZelkList<MixSection> *entries = m->mixSections();
    // Held from the size check to the last at(), so that index means the same entry throughout.
    auto held = entries->lock();
    ZELK_ASSERT(entries->size() > index);
    const U32 sectionLength = sectionOf(entries->at(index))->length();
    // Entries follow each other without gaps, the first one carrying the lead-in and a later last
    // one the tail. With a lead-in of 100, lengths of 1000, 2000 and 3000 and a tail of 50, the
    // ranges are 0 to 1100, 1100 to 3100 and 3100 to 6150. Each end is the start of the next
    // range.
    if (index == 0) {
        *start = 0;
        *end = U32(leadInOf(m)) + sectionLength;
    } else if (index == entries->size() - 1) {
        *end = lengthOf(m);
        *start = *end - U32(tailOf(m)) - sectionLength;
    } else {
        U32 before = U32(leadInOf(m));
        for (U32 i = 0; i < index; ++i)
            before += sectionOf(entries->at(i))->length();
        *start = before;
        *end = before + sectionLength;
    }
}

Song *Song::clone() const
{
    auto guard = lock();
    auto *copy = new Song(name(), _descriptionA, _uuid, _parentUuid, _descriptionB, _minimumLevel);
    copy->setOptions(options()->clone());
    // The constructor gave the copy empty maps; each is deleted before a clone takes its place, or
    // it would leak.
    delete copy->_images;
    copy->_images = _images->clone();
    delete copy->_tracks;
    copy->_tracks = _tracks->clone();
    delete copy->_sections;
    copy->_sections = _sections->clone();
    delete copy->_mixes;
    copy->_mixes = _mixes->clone();
    // A name and a kind are enough: the copy looks the active mix up among its own clones, not in
    // this song.
    copy->_activeMix = _activeMix;
    copy->_activeMixBuiltIn = _activeMixBuiltIn;
    return copy;
}

void Song::merge(const ZelkObject *other)
{
    const auto *theirs = dynamic_cast<const Song *>(other);
    if (!theirs)
        throw ZelkError(
            QCoreApplication::translate("Song", "Attempt to merge Song with an incompatible type"));
    const ZelkMap<Mix> *otherMixes = theirs->mixes();
    const ZelkMap<Image> *otherImages = theirs->images();
    const ZelkMap<Track> *otherTracks = theirs->tracks();
    const ZelkMap<Section> *otherSections = theirs->sections();
    auto guard = lock();
    mergeOptions(theirs);
    _mixes->merge(otherMixes);
    _images->merge(otherImages);
    _tracks->merge(otherTracks);
    _sections->merge(otherSections);
    // Runs last, because it matches the joined mixes against the joined tracks and sections. If it
    // throws, for an entry that names no section or a mix that has become too long, the maps have
    // already been joined.
    complete();
}

// Adds what is missing and leaves what is there, so existing part states keep their setting and a
// second run adds nothing. The part states added here start off, unlike those that insertSection()
// makes.
void Song::complete()
{
    auto guard = lock();
    const std::vector<Track *> tracks = _tracks->items();
    for (Mix *mix : _mixes->items()) {
        ZelkMap<MixTrack> *mixTracks = mix->mixTracks();
        for (const Track *track : tracks) {
            const QString trackName = track->name();
            MixTrack *mixTrack = mixTracks->find(trackName);
            if (!mixTrack) {
                mixTrack = new MixTrack(trackName);
                mixTracks->add(mixTrack);
            }
            ZelkList<Automation> *automations = mixTrack->automations();
            if (!automations->find("Volume"))
                automations->append(new Automation("Volume"));
        }
        for (MixSection *entry : mix->mixSections()->items()) {
            const Section *s = _sections->find(entry->name());
            if (!s)
                throw ZelkError(
                    QCoreApplication::translate("Song", "Unable to find Section for MixSection: %1")
                        .arg(entry->name()));
            ZelkMap<ZelkMap<MixPart>> *states = entry->parts();
            for (const Track *track : tracks) {
                const QString trackName = track->name();
                ZelkMap<MixPart> *trackStates = states->find(trackName);
                if (!trackStates) {
                    trackStates = new ZelkMap<MixPart>(trackName);
                    states->add(trackStates);
                }
                const ZelkMap<Part> *trackParts = s->parts()->find(trackName);
                if (!trackParts)
                    continue;
                // Added in the map's order, so that each lands at the end rather than in the
                // middle of thousands.
                std::vector<std::unique_ptr<MixPart>> missing;
                for (const Part *part : trackParts->items()) {
                    const QString partName = part->name();
                    if (!trackStates->find(partName))
                        missing.push_back(std::make_unique<MixPart>(partName));
                }
                std::stable_sort(missing.begin(), missing.end(),
                                 [](const auto &a, const auto &b) { return a->compare(b.get()) < 0; });
                for (std::unique_ptr<MixPart> &state : missing)
                    trackStates->add(state.release());
            }
        }
        checkLength(mix, fullLengthOf(mix));
    }
}

PartState Song::partState(const QString &track, U32 sectionIndex, const QString &part,
                          const QString &mixName) const
{
    const Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    // The mix has to exist and sectionIndex is not checked here; an unknown track or part is an
    // expected case and gives Missing.
    const MixSection *entry = m->mixSections()->at(sectionIndex);
    const ZelkMap<MixPart> *trackStates = entry->parts()->find(track);
    if (!trackStates)
        return PartState::Missing;
    const MixPart *state = trackStates->find(part);
    if (!state)
        return PartState::Missing;
    return state->isOn() ? PartState::On : PartState::Off;
}

QString Song::setPartOn(const QString &track, U32 sectionIndex, const QString &part, bool on,
                        const QString &mixName)
{
    const PartSwitch done = switchPart(track, sectionIndex, part, on, mixName);
    return done.rule == PartSwitch::Rule::SwitchedOther ? done.otherTrack : QString();
}

PartSwitch Song::switchPart(const QString &track, U32 sectionIndex, const QString &part, bool on,
                            const QString &mixName)
{
    Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    const MixSection *entry = m->mixSections()->at(sectionIndex);
    const ZelkMap<MixPart> *t = entry->parts()->find(track);
    ZELK_ASSERT(t);
    MixPart *p = t->find(part);
    ZELK_ASSERT(p);
    PartSwitch done;
    done.on = on;
    // Nothing happens for a part already in that state: the mix is not marked as modified, and the
    // result names no group even if the part has one.
    if (p->isOn() == on)
        return done;
    done.changed = true;
    m->setModified(true);

    const Section *s = sectionOf(entry);
    // A mix made for another version of the song may hold a state for a part that this
    // song lacks; such a part belongs to no group.
    const ZelkMap<Part> *songTrackParts = s->parts()->find(track);
    const Part *songPart = songTrackParts ? songTrackParts->find(part) : nullptr;
    const QString groupName = songPart ? songPart->group() : QString();
    const Group *group = songPart ? s->groups()->find(groupName) : nullptr;
    if (!group) {
        p->setOn(on);
        return done;
    }
    done.group = groupName;
    done.min = group->min();
    done.max = group->max();

    // Count the group's other members that are on, and choose the first one (in track
    // order, then part order) that is already in the requested state.
    U32 count = 0;
    MixPart *candidate = nullptr;
    QString candidateTrack;
    QString candidatePart;
    for (const Track *songTrack : _tracks->items()) {
        const QString trackName = songTrack->name();
        const ZelkMap<MixPart> *states = entry->parts()->find(trackName);
        if (!states)
            continue;
        const ZelkMap<Part> *trackParts = s->parts()->find(trackName);
        for (MixPart *q : states->items()) {
            const QString partName = q->name();
            // Both names are compared, since a part of the same name in another track is a
            // different member.
            if (trackName == track && partName == part)
                continue;
            const Part *qPart = trackParts ? trackParts->find(partName) : nullptr;
            if (!qPart || qPart->group() != groupName)
                continue;
            const bool qOn = q->isOn();
            // A candidate already has the state that the clicked part is about to take, so the two
            // can trade places and leave the number of members that are on as it was.
            if (!candidate && qOn == on) {
                candidate = q;
                candidateTrack = trackName;
                candidatePart = partName;
            }
            if (qOn)
                ++count;
        }
    }

    // count and the clicked part's new state: the members on once the part is switched.
    const U32 onAfter = count + (on ? 1 : 0);
    // With a maximum of 1 and part A on, switching B on finds count 1 and A as candidate, so A
    // goes off. With a minimum of 1, switching off the only member that is on turns another one
    // on. Switching on ends in NotKept only with a maximum of 0, as any other member that is on
    // would be a candidate; switching off does so when no other member is off and too few remain
    // on.
    if (candidate && on && count >= group->max()) {
        candidate->setOn(false);
        done.rule = PartSwitch::Rule::SwitchedOther;
    } else if (candidate && !on && count < group->min()) {
        candidate->setOn(true);
        done.rule = PartSwitch::Rule::SwitchedOther;
    } else if ((on && onAfter > group->max()) || (!on && onAfter < group->min())) {
        done.rule = PartSwitch::Rule::NotKept;
    }
    if (done.rule == PartSwitch::Rule::SwitchedOther) {
        done.otherTrack = candidateTrack;
        done.otherPart = candidatePart;
        done.otherOn = !on;
    }
    p->setOn(on);
    return done;
}

// transform gets a line's current points and returns a new list for setLevels(). The shared
// pointer keeps the old points alive until the replacement is done.
template <class F> void Song::moveAutomation(const Mix *mix, F transform)
{
    for (const MixTrack *mixTrack : mix->mixTracks()->items()) {
        for (Automation *automation : mixTrack->automations()->items()) {
            const std::shared_ptr<Levels> points = automation->sharedLevels();
            automation->setLevels(transform(*points));
        }
    }
}

void Song::insertSection(const QString &sectionName, U32 index, const QString &mixName)
{
    Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    ZELK_ASSERT(index <= m->mixSections()->size());
    const Section *s = _sections->find(sectionName);
    ZELK_ASSERT(s);
    // Read before the entry goes in, because a new first entry brings another lead-in and the old
    // one is needed to move the points.
    const U32 oldLeadIn = U32(leadIn(mixName));

    auto *entry = new MixSection(sectionName);
    for (const Track *track : _tracks->items()) {
        const QString trackName = track->name();
        auto *states = new ZelkMap<MixPart>(trackName);
        entry->parts()->add(states);
        const ZelkMap<Part> *trackParts = s->parts()->find(trackName);
        if (!trackParts)
            continue;
        for (const Part *part : trackParts->items()) {
            auto *state = new MixPart(part->name());
            // All parts of a new entry start on; pasteSections() then sets them to the clip's
            // states.
            state->setOn(true);
            states->add(state);
        }
    }
    {
        auto guard = lock();
        // Inserted first and measured then, since the total depends on which entries come first
        // and last. The lock is held until a mix that is too long has lost the entry again, so
        // nobody who takes the lock sees it. checkLength() then throws before the automation or
        // the modified flag is touched.
        m->mixSections()->insert(entry, index);
        const std::uint64_t length = fullLengthOf(m);
        if (length > MAX_LENGTH) {
            m->mixSections()->removeAt(index);
            checkLength(m, length);
        }
    }

    U32 start = 0;
    U32 end = 0;
    {
        auto guard = lock();
        rangeOf(m, index, &start, &end);
    }
    moveAutomation(m, [&](const Levels &points) {
        if (index != 0)
            return points.shift(start, end);
        // The old lead-in's points go; the new first entry brings its own lead-in.
        const std::unique_ptr<Levels> withoutLeadIn(points.cut(0, oldLeadIn));
        // Suppose the old lead-in was 100 and the new entry lasts 1000 with a lead-in of 200.
        // Frame 150, which lay 50 frames into the old first section, comes down to 50 and then
        // moves up by 1200 to 1250, again 50 frames into that section.
        return withoutLeadIn->shift(start, end);
    });
    m->setModified(true);
}

void Song::removeSection(U32 index, const QString &mixName)
{
    Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    ZELK_ASSERT(m->mixSections()->size() > 0);
    ZELK_ASSERT(m->mixSections()->size() > index);

    U32 start = 0;
    U32 end = 0;
    U32 newLeadIn = 0;
    {
        // Held while the entry is destroyed, so that no song operation is reading it.
        auto guard = lock();
        // Measured while the entry still exists. The new lead-in is known only after the removal,
        // when another entry, or none, is first.
        rangeOf(m, index, &start, &end);
        m->mixSections()->removeAt(index);
        newLeadIn = U32(leadInOf(m));
    }
    m->setModified(true);

    // Removing the first entry cuts its lead-in as well and then opens room for the next one's. If
    // it lasts 1000 with a lead-in of 100 and its successor has a lead-in of 200, the old frame
    // 1100 goes to 0 and then to 200.
    moveAutomation(m, [&](const Levels &points) { return points.cut(start, end); });
    if (index == 0)
        moveAutomation(m, [&](const Levels &points) { return points.shift(0, newLeadIn); });
}

void Song::removeSelectedSections(U32 keep, const QString &mixName)
{
    const Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    const ZelkList<MixSection> *entries = m->mixSections();
    // Goes from the back, so a removal does not shift the entries still to be looked at. keep is
    // the number that has to remain: with three entries, all selected, and keep 1, entries 2 and 1
    // go and 0 stays.
    for (U32 i = entries->size(); i-- > 0;) {
        if (entries->size() > keep && entries->at(i)->selection() != 0)
            removeSection(i, mixName);
    }
}

bool Song::pasteSections(const Song &clip, U32 index)
{
    const Mix *clipMix = clip.activeMix();
    ZELK_ASSERT(clipMix);
    const Mix *m = activeMix();
    ZELK_ASSERT(m);
    const bool atLast = index + 1 == m->mixSections()->size();

    bool inserted = false;
    const std::vector<MixSection *> clipEntries = clipMix->mixSections()->items();
    // Each entry is inserted at the same index and pushes the ones before it back, so going
    // backwards yields the clip's order. The entry that ends up at index gets its selection stamp
    // last and so counts as the last selected one.
    for (auto entry = clipEntries.rbegin(); entry != clipEntries.rend(); ++entry) {
        // The clip may come from another song: entries naming a section this song lacks are
        // left out.
        if (!sections()->find((*entry)->name()))
            continue;
        insertSection((*entry)->name(), index);
        inserted = true;
        m->mixSections()->at(index)->setSelected(true);
        for (const ZelkMap<MixPart> *trackParts : (*entry)->parts()->items()) {
            const QString track = trackParts->name();
            for (const MixPart *part : trackParts->items()) {
                // A part state that only the clip has is passed over, as switchPart() would assert
                // on it.
                if (partState(track, index, part->name()) != PartState::Missing)
                    setPartOn(track, index, part->name(), part->isOn());
            }
        }
    }
    if (!inserted)
        return false;

    // The copied stretch of the clip's timeline, and where it lands on this one.
    const U32 startFrame = index != 0 ? U32(clip.leadIn()) : 0;
    const U32 endFrame = clip.length() - (atLast ? 0 : U32(clip.tail()));
    U32 landingFrame = 0;
    U32 sectionEndFrame = 0;
    // Asked for after the insertions, so that it gives the start of the first pasted entry.
    sectionRange(index, &landingFrame, &sectionEndFrame);

    // Volume lines go over track by track in the tracks' order.
    const std::vector<MixTrack *> clipTracks = clipMix->mixTracks()->items();
    const std::vector<MixTrack *> tracks = m->mixTracks()->items();
    for (size_t t = 0; t < std::min(clipTracks.size(), tracks.size()); ++t) {
        const std::vector<Automation *> clipLines = clipTracks[t]->automations()->items();
        const std::vector<Automation *> lines = tracks[t]->automations()->items();
        for (size_t a = 0; a < std::min(clipLines.size(), lines.size()); ++a) {
            std::vector<std::pair<U32, float>> points;
            {
                const std::shared_ptr<Levels> from = clipLines[a]->sharedLevels();
                auto guard = from->lock();
                for (U32 i = 0; i < from->size(); ++i) {
                    const U32 frame = from->position(i);
                    // With startFrame 100 and landingFrame 5000, a point at clip frame 150 lands
                    // on 5050.
                    if (frame >= startFrame && frame <= endFrame)
                        points.emplace_back(frame + landingFrame - startFrame, from->value(i));
                }
            }
            // A new list replaces the old one, which a render may still be reading.
            Levels *to = lines[a]->sharedLevels()->clone();
            for (const auto &[frame, value] : points)
                to->add(frame, value);
            lines[a]->setLevels(to);
        }
    }
    return true;
}

std::int32_t Song::lastSelectedSection(const QString &mixName) const
{
    const Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    U32 highest = 0;
    std::int32_t index = -1;
    std::int32_t i = 0;
    for (const MixSection *entry : m->mixSections()->items()) {
        const U32 stamp = entry->selection();
        // Stamp 0 marks an unselected entry and can never exceed highest, so -1 remains when
        // nothing is selected.
        if (stamp > highest) {
            highest = stamp;
            index = i;
        }
        ++i;
    }
    return index;
}

std::int32_t Song::sectionIndexOfEntry(U32 index, const QString &mixName) const
{
    const Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    if (index >= m->mixSections()->size())
        return -1;
    const QString name = m->mixSections()->at(index)->name();
    // The result counts in the order of the song's sections, not of the arrangement: in Verse,
    // Chorus, Verse, entries 0 and 2 give the same number.
    const std::vector<Section *> sections = _sections->items();
    for (U32 i = 0; i < sections.size(); ++i) {
        if (sections[i]->name() == name)
            return std::int32_t(i);
    }
    return -1;
}

std::vector<Song::PartRef> Song::trackSwitch(const QString &track, const QString &mixName) const
{
    const Mix *m = findMix(mixName);
    ZELK_ASSERT(m);
    std::vector<PartRef> on;
    std::vector<PartRef> off;
    const std::vector<MixSection *> entries = m->mixSections()->items();
    for (U32 s = 0; s < entries.size(); ++s) {
        const ZelkMap<MixPart> *trackParts = entries[s]->parts()->find(track);
        if (!trackParts)
            continue;
        for (const MixPart *part : trackParts->items())
            (part->isOn() ? on : off).push_back({s, part->name()});
    }
    // Nothing is switched here; the result lists the parts to switch: those that are off while
    // there are any, otherwise all that are on. With two on and one off, only that one comes back;
    // once it is on, the next call returns all three.
    if (off.empty())
        return on;
    return off;
}

U32 Song::selectionAfterDelete(const std::vector<U32> &selected, U32 before, U32 after)
{
    if (selected.empty() || after == 0)
        return 0;
    const U32 last = *std::max_element(selected.begin(), selected.end());
    // selected holds positions from before the deletion. With 6 entries, 1 and 3 selected and 4
    // left, last is 3 and deleted is 2, so the result is 3 + 1 - 2 = 2, where the old entry 4 now
    // stands. If nothing followed the last selected entry, the new last entry is chosen.
    const U32 deleted = before >= after ? before - after : 0;
    // Every deleted entry lay at or before the last selected one.
    if (U32(last) + 1 < before && last + 1 >= deleted && last + 1 - deleted < after)
        return last + 1 - deleted;
    return after - 1;
}
