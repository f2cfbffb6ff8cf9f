/*
 * Changes the song's arrangement and its active mix: selecting, reverting and restoring a mix,
 * switching parts, and copying, deleting and moving sections. Edits that can be refused ask
 * editable() before they change anything. Those that replace a mix or alter the run of sections
 * work in a block of their own under a RenderExclusion and emit their signals after it, once its
 * locks are released. _savedMix is the state revertMix() goes back to, and _copySong is the
 * clipboard that copying fills and pasting reads.
 */
#include "doc/zelkdoc.h"

#include "doc/zelkdocguards.h"

#include "base/zelkassert.h"
#include "model/mix.h"
#include "model/song.h"

#include <algorithm>
#include <vector>

void ZelkDoc::selectMix(const QString &name, bool builtIn)
{
    ZELK_ASSERT(_song);
    if (!editable("select a mix"))
        return;
    {
        RenderExclusion exclusion(this);
        _song->setActiveMix(name, builtIn);
        const Mix *m = _song->activeMix();
        // The document owns this snapshot, taken afresh with each selection. It is null when the
        // song has no active mix, and revertMix() asserts against that.
        delete _savedMix;
        _savedMix = m ? m->clone() : nullptr;
    }
    // The loop's run was one of the other arrangement's; the new side A cannot be side B.
    clearLoop();
    if (compareMix() == _song->activeMix())
        clearCompareMix();
    emit songChanged();
    setPosition(0);
}

void ZelkDoc::revertMix()
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(_savedMix);
    if (!editable("revert the mix"))
        return;
    {
        RenderExclusion exclusion(this);
        // A clone goes into the song, so the snapshot stays here for the next revert.
        replaceActiveMix(_savedMix->clone());
    }
    emit songChanged();
}

void ZelkDoc::togglePart(const QString &track, U32 section, const QString &part)
{
    ZELK_ASSERT(_song);
    if (!editable("switch a part"))
        return;
    const PartState state = _song->partState(track, section, part);
    if (state == PartState::Missing)
        return;
    // The last argument is the wanted state: a part that is Off goes on, any other that is not
    // Missing goes off.
    const PartSwitch done = _song->switchPart(track, section, part, state == PartState::Off);
    emit trackChanged(track);
    if (done.rule == PartSwitch::Rule::SwitchedOther)
        emit trackChanged(done.otherTrack);
    emit partSwitched(track, section, part, done);
}

// Takes ownership of levels at once: an early return deletes them, and only the release() below
// hands them to the automation. The track's first automation serves as its volume line.
void ZelkDoc::setLevels(Levels *levels, const QString &track)
{
    std::unique_ptr<Levels> owned(levels);
    Mix *m = _song ? _song->activeMix() : nullptr;
    const MixTrack *mixTrack = m ? m->mixTracks()->find(track) : nullptr;
    Automation *volume = mixTrack ? mixTrack->automations()->first() : nullptr;
    if (!volume || !editable("change a volume line"))
        return;
    volume->setLevels(owned.release());
    // A changed line is a changed mix, like a switched part: saved, or asked about.
    m->setModified(true);
    emit trackChanged(track);
}

void ZelkDoc::selectSection(U32 section)
{
    setSectionSelected(section, true);
}

void ZelkDoc::deselectSection(U32 section)
{
    setSectionSelected(section, false);
}

void ZelkDoc::setSectionSelected(U32 section, bool selected)
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(_song->activeMix());
    if (!editable("select a section"))
        return;
    MixSection *msec = _song->activeMix()->mixSections()->at(section);
    ZELK_ASSERT(msec);
    msec->setSelected(selected);
    emit selectionChanged();
}

void ZelkDoc::clearSelection()
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(_song->activeMix());
    if (!editable("clear the selection"))
        return;
    for (MixSection *msec : _song->activeMix()->mixSections()->items())
        msec->setSelected(false);
    emit selectionChanged();
}

void ZelkDoc::insertSection(U32 songSection, U32 at)
{
    ZELK_ASSERT(_song);
    if (!editable("insert a section"))
        return;
    const QString name = _song->sections()->at(songSection)->name();
    {
        RenderExclusion exclusion(this);
        _song->insertSection(name, at);
    }
    emit songChanged();
    // Seeks to the same frame number, which places the Player, and the stretcher if one is in use,
    // anew on the changed arrangement.
    setPosition(position());
}

void ZelkDoc::deleteSelectedSections()
{
    ZELK_ASSERT(_song);
    if (!editable("delete sections"))
        return;
    {
        RenderExclusion exclusion(this);
        _song->removeSelectedSections(1);
    }
    emit songChanged();
    // The song may now end before the old position: at frame 900000 with 600000 frames left,
    // playback is placed at 600000.
    setPosition(std::min(position(), _song->length()));
}

void ZelkDoc::copySelectedSections()
{
    ZELK_ASSERT(_song);
    Song *copy = _song->clone();
    const Mix *m = copy->activeMix();
    ZELK_ASSERT(m);
    const ZelkList<MixSection> *entries = m->mixSections();
    // Backwards, because a removal shifts only the entries after it, which are already done. With
    // 1 and 3 of four entries selected, 3 is kept, 2 removed, 1 kept and 0 removed.
    for (U32 i = entries->size(); i-- > 0;) {
        if (entries->at(i)->selection() == 0)
            copy->removeSection(i);
    }
    delete _copySong;
    _copySong = copy;
}

void ZelkDoc::cutSelectedSections()
{
    // The copy has to come first, as the deletion takes away the sections it reads.
    copySelectedSections();
    deleteSelectedSections();
}

void ZelkDoc::pasteSections(U32 at)
{
    ZELK_ASSERT(_song);
    if (!editable("paste sections"))
        return;
    clearSelection();
    {
        RenderExclusion exclusion(this);
        ZELK_ASSERT(_copySong);
        _song->pasteSections(*_copySong, at);
    }
    emit songChanged();
}

void ZelkDoc::moveSelectedSections(U32 to)
{
    ZELK_ASSERT(_song);
    if (!editable("move sections"))
        return;
    Song *kept = _copySong;
    // copySelectedSections() deletes what _copySong points to, so the user's clipboard is set
    // aside in kept and put back after the move.
    _copySong = nullptr;
    copySelectedSections();
    {
        // One exclusion for the whole move, so that no render sees the arrangement half moved.
        RenderExclusion exclusion(this);
        _song->removeSelectedSections(0);
        // Done by hand, since clearSelection() would emit selectionChanged() inside the exclusion,
        // with the sections removed but not yet pasted.
        for (MixSection *msec : _song->activeMix()->mixSections()->items())
            msec->setSelected(false);
        _song->pasteSections(*_copySong, to);
    }
    delete _copySong;
    _copySong = kept;
    emit selectionChanged();
    emit songChanged();
}

void ZelkDoc::restoreMix(const Mix &state)
{
    ZELK_ASSERT(_song);
    if (!editable("restore the mix"))
        return;
    {
        RenderExclusion exclusion(this);
        const Mix *m = _song->activeMix();
        ZELK_ASSERT(m);
        // Takes its content from state but keeps the active mix's name, creator and built-in flag.
        // The modified flag is carried over too, before the old mix leaves the list.
        auto *copy = new Mix(m->name(), m->creator(), m->isBuiltIn(), &state);
        copy->setModified(m->isModified());
        replaceActiveMix(copy);
    }
    emit selectionChanged();
    emit songChanged();
    setPosition(std::min(position(), _song->length()));
}

// Callers hold a RenderExclusion and hand replacement over to the song's list.
void ZelkDoc::replaceActiveMix(Mix *replacement)
{
    Mix *m = _song->activeMix();
    ZELK_ASSERT(m);
    const std::vector<Mix *> mixes = _song->mixes()->items();
    const auto found = std::find(mixes.begin(), mixes.end(), m);
    ZELK_ASSERT(found != mixes.end());
    // The old mix goes first: a replacement with the same name and built-in flag would otherwise
    // share the list with it when setActiveMix() looks those up.
    _song->mixes()->removeAt(U32(found - mixes.begin()));
    _song->mixes()->add(replacement);
    _song->setActiveMix(replacement->name(), replacement->isBuiltIn());
}

void ZelkDoc::setMixModified(bool modified)
{
    if (Mix *m = _song ? _song->activeMix() : nullptr)
        m->setModified(modified);
}
