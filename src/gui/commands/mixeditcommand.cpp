/*
 * Makes an edit of the active mix undoable by keeping whole copies of the mix instead of working
 * out an inverse. A command copies the mix when it is built, runs the edit on its first redo() and
 * copies the mix again; from then on undo() and redo() hand one of the two copies to restoreMix().
 * After that first run sameMixContent() compares the copies, so that an edit without effect can be
 * dropped. Build the command before changing the document, unless the caller supplies the earlier
 * copy.
 */
#include "gui/commands/mixeditcommand.h"

#include "base/zelkassert.h"
#include "doc/zelkdoc.h"
#include "model/mix.h"
#include "model/song.h"

#include <utility>

namespace {

// The caller owns the returned copy; both uses hand it straight to a unique_ptr.
Mix *activeMixCopy(const ZelkDoc &doc)
{
    ZELK_ASSERT(doc.song());
    const Mix *m = doc.song()->activeMix();
    ZELK_ASSERT(m);
    return m->clone();
}

// Compares by position, so the same keys in another order count as a difference.
bool sameOptions(const OptionsOwner &a, const OptionsOwner &b)
{
    const Options *optionsA = a.options();
    const Options *optionsB = b.options();
    if (optionsA->size() != optionsB->size())
        return false;
    for (U32 i = 0; i < optionsA->size(); ++i) {
        if (optionsA->key(i) != optionsB->key(i) || optionsA->value(i) != optionsB->value(i))
            return false;
    }
    return true;
}

bool sameLevels(const Levels &a, const Levels &b)
{
    // Both guards live until the return, so the sizes compared below still hold inside the loop.
    auto guardA = a.lock();
    auto guardB = b.lock();
    if (a.size() != b.size())
        return false;
    for (U32 i = 0; i < a.size(); ++i) {
        if (a.position(i) != b.position(i) || a.value(i) != b.value(i))
            return false;
    }
    return true;
}

} // namespace

// Stops at the first difference. Anything new that an edit can change in a mix has to be compared
// here too: an edit touching only an uncompared value would be marked obsolete and could not be
// undone.
bool sameMixContent(const Mix &a, const Mix &b)
{
    if (!sameOptions(a, b))
        return false;
    const std::vector<MixSection *> entriesA = a.mixSections()->items();
    const std::vector<MixSection *> entriesB = b.mixSections()->items();
    if (entriesA.size() != entriesB.size())
        return false;
    for (size_t i = 0; i < entriesA.size(); ++i) {
        if (entriesA[i]->name() != entriesB[i]->name() || !sameOptions(*entriesA[i], *entriesB[i]))
            return false;
        const std::vector<ZelkMap<MixPart> *> tracksA = entriesA[i]->parts()->items();
        const std::vector<ZelkMap<MixPart> *> tracksB = entriesB[i]->parts()->items();
        if (tracksA.size() != tracksB.size())
            return false;
        for (size_t t = 0; t < tracksA.size(); ++t) {
            const std::vector<MixPart *> partsA = tracksA[t]->items();
            const std::vector<MixPart *> partsB = tracksB[t]->items();
            if (tracksA[t]->name() != tracksB[t]->name() || partsA.size() != partsB.size())
                return false;
            for (size_t p = 0; p < partsA.size(); ++p) {
                if (partsA[p]->name() != partsB[p]->name() || partsA[p]->isOn() != partsB[p]->isOn() ||
                    !sameOptions(*partsA[p], *partsB[p]))
                    return false;
            }
        }
    }
    const std::vector<MixTrack *> mixTracksA = a.mixTracks()->items();
    const std::vector<MixTrack *> mixTracksB = b.mixTracks()->items();
    if (mixTracksA.size() != mixTracksB.size())
        return false;
    for (size_t t = 0; t < mixTracksA.size(); ++t) {
        const std::vector<Automation *> linesA = mixTracksA[t]->automations()->items();
        const std::vector<Automation *> linesB = mixTracksB[t]->automations()->items();
        if (mixTracksA[t]->name() != mixTracksB[t]->name() || !sameOptions(*mixTracksA[t], *mixTracksB[t]) ||
            linesA.size() != linesB.size())
            return false;
        for (size_t l = 0; l < linesA.size(); ++l) {
            if (linesA[l]->name() != linesB[l]->name() ||
                !sameLevels(*linesA[l]->sharedLevels(), *linesB[l]->sharedLevels()))
                return false;
        }
    }
    return true;
}

MixEditCommand::MixEditCommand(ZelkDoc &doc, const QString &text, Edit edit, int *ownChanges)
    : QUndoCommand(text), _doc(doc), _edit(std::move(edit)), _ownChanges(ownChanges),
      _before(activeMixCopy(doc))
{}

MixEditCommand::MixEditCommand(ZelkDoc &doc, const QString &text, Edit edit, int *ownChanges,
                               std::unique_ptr<Mix> before)
    : QUndoCommand(text), _doc(doc), _edit(std::move(edit)), _ownChanges(ownChanges),
      _before(std::move(before))
{
    ZELK_ASSERT(_before);
}

// Defined here because the header only forward-declares Mix, and unique_ptr needs the complete
// type to delete it.
MixEditCommand::~MixEditCommand() = default;

void MixEditCommand::redo()
{
    // Must come before both paths: a songChanged sent while the count is 0 makes MixHistory clear
    // its stack in the middle of this call.
    OwnChanges own(_ownChanges);
    if (_after) {
        _doc.restoreMix(*_after);
        return;
    }
    _edit(_doc);
    // Later redos use _after, so the function is dropped along with whatever it captured.
    _edit = nullptr;
    _after.reset(activeMixCopy(_doc));
    if (sameMixContent(*_before, *_after))
        setObsolete(true);
}

void MixEditCommand::undo()
{
    OwnChanges own(_ownChanges);
    _doc.restoreMix(*_before);
}
