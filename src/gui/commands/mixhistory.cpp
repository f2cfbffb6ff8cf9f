/*
 * Records the window's edits of the active mix on a QUndoStack and derives the mix's modified flag
 * from the stack's clean state. The plain edits wrap a document call in a lambda and pass it to
 * edit(), which pushes a MixEditCommand; push() runs it at once. While _ownChanges is above 0,
 * songChanged does not clear the stack. Volume drags take a second path: previewLevels() changes
 * the document unrecorded and keeps a copy of the mix, which setLevels() then uses as the
 * command's starting point.
 */
#include "gui/commands/mixhistory.h"

#include "doc/zelkdoc.h"
#include "model/mix.h"
#include "model/song.h"
#include "model/songrecords.h"

#include <memory>

MixHistory::MixHistory(ZelkDoc &doc, QObject *parent) : QObject(parent), _doc(doc)
{
    connect(&_doc, &ZelkDoc::songChanged, this, [this] {
        if (_ownChanges == 0)
            startOver();
    });
    // Needed besides cleanChanged, which stays silent on a step between two states that are both
    // not clean.
    connect(&_stack, &QUndoStack::indexChanged, this, &MixHistory::followCleanState);
    // An undo or redo in the middle of a drag replaced what the preview started from.
    connect(&_stack, &QUndoStack::indexChanged, this, [this] { _previewBefore.reset(); });
    connect(&_stack, &QUndoStack::cleanChanged, this, &MixHistory::followCleanState);
}

MixHistory::~MixHistory()
{
    // The stack clears itself on destruction; that is no undo back to a clean mix.
    _stack.disconnect(this);
}

void MixHistory::followCleanState()
{
    if (!_startingOver)
        _doc.setMixModified(!_stack.isClean());
}

void MixHistory::startOver()
{
    _previewBefore.reset();
    // Clearing the stack can emit signals that lead to followCleanState(); without this flag they
    // would mark the mix unmodified before isModified() is read below.
    _startingOver = true;
    _stack.clear();
    const Mix *m = _doc.song() ? _doc.song()->activeMix() : nullptr;
    // After resetClean() the stack has no clean index, so undoing every later edit still leaves
    // the mix marked modified.
    if (m && m->isModified())
        _stack.resetClean();
    _startingOver = false;
}

void MixHistory::edit(const QString &text, MixEditCommand::Edit edit)
{
    if (!_doc.song() || !_doc.song()->activeMix() || _doc.isBusy()) {
        // The parameter hides the method of the same name: this calls the function passed in.
        edit(_doc);
        return;
    }
    _stack.push(new MixEditCommand(_doc, text, std::move(edit), &_ownChanges));
    // A dropped edit that changed nothing moved no index, but the document may have marked
    // the mix modified all the same.
    followCleanState();
}

bool MixHistory::switchTrack(const QString &track)
{
    const Song *song = _doc.song();
    if (!song || !song->activeMix())
        return false;
    // The list is fixed before the edit starts, so toggling its first part cannot change which
    // others follow.
    const std::vector<Song::PartRef> parts = song->trackSwitch(track);
    if (parts.empty())
        return false;
    edit(tr("Switch Track"), [track, parts](ZelkDoc &doc) {
        for (const Song::PartRef &part : parts)
            doc.togglePart(track, part.section, part.part);
    });
    return true;
}

void MixHistory::togglePart(const QString &track, U32 section, const QString &part)
{
    edit(tr("Switch Part"), [=](ZelkDoc &doc) { doc.togglePart(track, section, part); });
}

void MixHistory::setLevels(Levels *levels, const QString &track)
{
    // The command runs its edit exactly once, at once; the document then owns the levels.
    auto owned = std::make_shared<std::unique_ptr<Levels>>(levels);
    // std::function needs a copyable target, which a lambda holding a unique_ptr is not; hence the
    // shared pointer around it.
    MixEditCommand::Edit change = [owned, track](ZelkDoc &doc) { doc.setLevels(owned->release(), track); };
    // Moved out before push(), whose indexChanged would reset the member.
    std::unique_ptr<Mix> before = std::move(_previewBefore);
    if (!before || track != _previewTrack || !_doc.song() || !_doc.song()->activeMix() || _doc.isBusy()) {
        edit(tr("Change Volume Line"), std::move(change));
        return;
    }
    _stack.push(new MixEditCommand(_doc, tr("Change Volume Line"), std::move(change), &_ownChanges,
                                   std::move(before)));
    followCleanState();
}

void MixHistory::previewLevels(Levels *levels, const QString &track)
{
    std::unique_ptr<Levels> owned(levels);
    if (!_doc.song() || !_doc.song()->activeMix() || _doc.isBusy())
        return;
    // Copies the mix only on the first preview of a track's drag, so after five previews and a
    // setLevels() one undo goes back to before the first.
    if (!_previewBefore || track != _previewTrack) {
        _previewBefore.reset(_doc.song()->activeMix()->clone());
        _previewTrack = track;
    }
    OwnChanges own(&_ownChanges);
    _doc.setLevels(owned.release(), track);
}

void MixHistory::insertSection(U32 songSection, U32 at)
{
    edit(tr("Insert Section"), [=](ZelkDoc &doc) { doc.insertSection(songSection, at); });
}

// The selection matters only on the first run: a later redo restores the stored copy and does not
// delete by selection again.
void MixHistory::deleteSelectedSections()
{
    edit(tr("Delete Sections"), [](ZelkDoc &doc) { doc.deleteSelectedSections(); });
}

void MixHistory::cutSelectedSections()
{
    edit(tr("Cut Sections"), [](ZelkDoc &doc) { doc.cutSelectedSections(); });
}

void MixHistory::pasteSections(U32 at)
{
    edit(tr("Paste Sections"), [=](ZelkDoc &doc) { doc.pasteSections(at); });
}

void MixHistory::moveSelectedSections(U32 to)
{
    edit(tr("Move Sections"), [=](ZelkDoc &doc) { doc.moveSelectedSections(to); });
}

void MixHistory::revertMix()
{
    edit(tr("Reset Mix"), [](ZelkDoc &doc) { doc.revertMix(); });
}

void MixHistory::saveSong(const QString &file, int saveFlags)
{
    {
        // The inner block lowers the count before the stack is touched. If saving throws, the
        // count still drops and setClean() is skipped.
        OwnChanges own(&_ownChanges);
        _doc.saveSong(file, saveFlags);
    }
    _stack.setClean();
    followCleanState();
}

void MixHistory::undo()
{
    if (!_doc.isBusy())
        _stack.undo();
}

void MixHistory::redo()
{
    if (!_doc.isBusy())
        _stack.redo();
}
