#pragma once

#include "base/types.h"
#include "model/image.h"
#include "model/mix.h"
#include "model/options.h"
#include "model/partswitch.h"
#include "model/songrecords.h"
#include "model/zelkcollections.h"

#include <QString>

#include <cstdint>
#include <vector>

// The state of one block of the grid in a mix.
enum class PartState { On = 0, Off = 1, Missing = 2 };

// The root of the model: tracks, sections, images and mixes, the active mix, the mix
// timeline and the listener's edits. Wherever an operation takes a mix name, an empty name
// selects the active mix.
//
// Threads: the audio callback thread calls activeMix, leadIn, tail, length and
// sectionRange while the GUI thread edits. Each call locks what it reads; what is fixed at
// construction is read without the lock. The audio callback holds the song's lock for a whole
// buffer when it is free and plays silence when it is not, so no log line or file is written
// under it. Removing or replacing an element that the renderer may hold (an arrangement entry,
// a whole mix) must be made exclusive with rendering by the caller; part switches and point
// list replacements need not be.
class Song : public OptionsOwner
{
public:
    // A minimum level outside [0, 1] is clamped, with a log line.
    Song(const QString &name, const QString &descriptionA, const QString &uuid, const QString &parentUuid,
         const QString &descriptionB, float minimumLevel);
    ~Song() override;

    // Fixed at construction, so read without the lock.
    QString descriptionA() const { return _descriptionA; }
    QString uuid() const { return _uuid; }
    QString parentUuid() const { return _parentUuid; }
    QString descriptionB() const { return _descriptionB; }
    // The lowest level to which a volume line can bring a track, 0 to 1.
    float minimumLevel() const;

    // Borrowed containers.
    ZelkMap<Image> *images() const;
    ZelkMap<Track> *tracks() const;
    ZelkMap<Section> *sections() const;
    ZelkMap<Mix> *mixes() const;
    // The picture that an option names: null for an empty name, so that a missing option
    // never finds a picture that happens to be named "".
    Image *imageNamed(const QString &name) const;

    // The mix of the active mix's name and kind (a saved mix may bear a built-in mix's name);
    // without one of that kind, the first of the name; or null.
    Mix *activeMix() const;
    QString activeMixName() const;
    // builtIn chooses between two mixes of this name. Logs an error and keeps the current
    // active mix when no mix has this name.
    void setActiveMix(const QString &name, bool builtIn = true);

    // Frames of the mix timeline before the first arranged section starts: the largest
    // pick-up of the first part of any track in that section.
    std::int32_t leadIn(const QString &mixName = QString()) const;
    // Frames that the last part of any track in the last arranged section rings on.
    std::int32_t tail(const QString &mixName = QString()) const;
    // The longest mix timeline, in frames: positions are U32 everywhere, in files too.
    static constexpr U32 MAX_LENGTH = 0xFFFFFFFFu;

    // Lead-in, every arranged section's length, tail; 0 for a missing mix.
    U32 length(const QString &mixName = QString()) const;
    // leadIn and length of a given mix of this song (a built-in and a saved mix may share a
    // name); 0 for null.
    std::int32_t mixLeadIn(const Mix *mix) const;
    U32 mixLength(const Mix *mix) const;
    // The first frame and the end frame of arrangement entry index on the mix timeline. The
    // first entry's range takes in the lead-in and the last entry's the tail.
    void sectionRange(U32 index, U32 *start, U32 *end, const QString &mixName = QString()) const;

    Song *clone() const override;
    // Merges other's options, mixes, images, tracks and sections, then completes every
    // mix. Throws "Attempt to merge Song with an incompatible type" when other is not a
    // Song, and what complete() throws.
    void merge(const ZelkObject *other) override;

    // Gives every mix a mix track with a "Volume" line for every track, and every arranged
    // section a part map for every track with a mix part (new ones off) for every part of the
    // song section. Removes nothing. Throws "Unable to find Section for MixSection: " + name
    // for an arrangement entry that names no section of the song, and "Mix too long: ..." for
    // a mix longer than MAX_LENGTH; the mixes before it stay completed. The loader runs it on
    // every song it reads.
    void complete();

    // Mix editing (GUI thread). sectionIndex and index count arrangement entries.
    PartState partState(const QString &track, U32 sectionIndex, const QString &part,
                        const QString &mixName = QString()) const;
    // Switches one part and, when its group would leave its bounds, the first other member
    // of the group (in track order, then part order) that is in the requested state the
    // other way. Says what was done.
    PartSwitch switchPart(const QString &track, U32 sectionIndex, const QString &part, bool on,
                          const QString &mixName = QString());
    // switchPart, returning the track name of the other member switched, or an empty string.
    QString setPartOn(const QString &track, U32 sectionIndex, const QString &part, bool on,
                      const QString &mixName = QString());
    // Puts a new entry for the song section sectionName at index, every part on, and moves
    // the automation points after it to make room. Throws "Mix too long: ..." when the mix
    // could then outgrow MAX_LENGTH.
    void insertSection(const QString &sectionName, U32 index, const QString &mixName = QString());
    // Takes the entry at index out and moves the automation points after it back.
    void removeSection(U32 index, const QString &mixName = QString());
    // Takes out each selected entry, from the last to the first, while more than keep
    // entries remain.
    void removeSelectedSections(U32 keep, const QString &mixName = QString());
    // Puts clip's arranged entries (its active mix's) in at index of the active mix, selected,
    // with their parts' states and the volume points of their stretch of clip's timeline;
    // entries naming a section this song lacks are left out. clip is usually a copy of some
    // selected entries (of this song or another). False when nothing was put in.
    bool pasteSections(const Song &clip, U32 index);
    // The index of the entry selected last, or -1 when none is selected.
    std::int32_t lastSelectedSection(const QString &mixName = QString()) const;

    // Decisions about an arrangement that the windows ask of the song (GUI thread).
    // The index in sections() of the song section that entry index stands for; -1 when index
    // is past the arrangement.
    std::int32_t sectionIndexOfEntry(U32 index, const QString &mixName = QString()) const;
    // One part of the arrangement: entry section, part name.
    struct PartRef
    {
        U32 section;
        QString part;
        bool operator==(const PartRef &) const = default;
    };
    // The parts to switch so that a click on a whole track turns it all off when every one of
    // its parts is on, and otherwise turns on the ones that are off; none for an unknown track.
    std::vector<PartRef> trackSwitch(const QString &track, const QString &mixName = QString()) const;
    // The entry to select after the selected entries (ascending indexes into an arrangement of
    // before entries) were deleted, leaving after entries: the one that followed the last
    // selected, else the last one left; 0 when none is left or nothing was selected.
    static U32 selectionAfterDelete(const std::vector<U32> &selected, U32 before, U32 after);

private:
    Mix *findMix(const QString &mixName) const;
    // The mix of this name and kind, else the first of this name; the caller holds the lock.
    Mix *mixOfKind(const QString &name, bool builtIn) const;
    Section *sectionOf(const MixSection *entry) const;
    // The timeline of a given mix; the caller holds the song's lock.
    std::int32_t leadInOf(const Mix *mix) const;
    std::int32_t tailOf(const Mix *mix) const;
    U32 lengthOf(const Mix *mix) const;
    std::uint64_t fullLengthOf(const Mix *mix) const;
    // Throws when a mix of length frames would not fit the timeline.
    static void checkLength(const Mix *mix, std::uint64_t length);
    void rangeOf(const Mix *m, U32 index, U32 *start, U32 *end) const;
    // Replaces the points of every automation line of mix with what transform makes of them.
    template <class F> static void moveAutomation(const Mix *mix, F transform);

    const QString _descriptionA;
    const QString _uuid;
    const QString _parentUuid;
    const QString _descriptionB;
    QString _activeMix;
    bool _activeMixBuiltIn = true;
    float _minimumLevel;
    ZelkMap<Image> *_images;
    ZelkMap<Track> *_tracks;
    ZelkMap<Section> *_sections;
    ZelkMap<Mix> *_mixes;
};
