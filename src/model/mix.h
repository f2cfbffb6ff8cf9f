#pragma once

#include "base/types.h"
#include "model/options.h"
#include "model/songrecords.h"
#include "model/zelkcollections.h"

#include <QString>

// Whether one part plays in one mix section. Named after its Part.
class MixPart : public OptionsOwner
{
public:
    explicit MixPart(const QString &name);

    bool isOn() const;
    void setOn(bool on);

    MixPart *clone() const override;
    // Merges the options; the on state of this part is kept.
    void merge(const ZelkObject *other) override;

private:
    bool _on = false;
};

// One entry of a mix's arrangement, named after the Section it plays. Holds one map of part
// states per track, named after the track.
class MixSection : public OptionsOwner
{
public:
    explicit MixSection(const QString &name);
    ~MixSection() override;

    // 0 when not selected; otherwise a stamp from a process-wide counter, higher for a
    // later selection.
    U32 selection() const;
    void setSelected(bool selected);
    // Borrowed; fixed for the entry's life, so read without the lock.
    ZelkMap<ZelkMap<MixPart>> *parts() const { return _parts; }

    // The copy of a selected entry gets a fresh stamp.
    MixSection *clone() const override;
    void merge(const ZelkObject *other) override;

private:
    // Takes ownership of parts.
    MixSection(const QString &name, ZelkMap<ZelkMap<MixPart>> *parts);
    static U32 nextSelectionStamp();

    U32 _selection = 0;
    ZelkMap<ZelkMap<MixPart>> *const _parts;
};

// The per-track state of a mix: the track's automation lines ("Volume" among them).
class MixTrack : public OptionsOwner
{
public:
    explicit MixTrack(const QString &name);
    ~MixTrack() override;

    // Borrowed; fixed for the track state's life, so read without the lock.
    ZelkList<Automation> *automations() const { return _automations; }

    MixTrack *clone() const override;
    void merge(const ZelkObject *other) override;

private:
    // Takes ownership of automations.
    MixTrack(const QString &name, ZelkList<Automation> *automations);

    ZelkList<Automation> *const _automations;
};

// One version of a song: its arrangement of sections, the part states of each entry and a
// state per track.
class Mix : public OptionsOwner
{
public:
    // With a source, starts from clones of the source's options, arrangement and track
    // states (not its name, creator or flags). Never modified at first.
    Mix(const QString &name, const QString &creator, bool builtIn, const Mix *source);
    ~Mix() override;

    // What is fixed at construction is read without the lock.
    // Borrowed; the arrangement in play order.
    ZelkList<MixSection> *mixSections() const { return _mixSections; }
    // Borrowed; by track name.
    ZelkMap<MixTrack> *mixTracks() const { return _mixTracks; }
    QString creator() const { return _creator; }
    bool isBuiltIn() const { return _builtIn; }
    bool isModified() const;
    void setModified(bool modified);

    // The copy is not modified.
    Mix *clone() const override;
    // Built-in mixes sort first; then by name.
    int compare(const ZelkObject *other) const override;
    void merge(const ZelkObject *other) override;

private:
    ZelkList<MixSection> *const _mixSections;
    ZelkMap<MixTrack> *const _mixTracks;
    const QString _creator;
    bool _modified = false;
    const bool _builtIn;
};
