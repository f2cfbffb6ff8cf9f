#pragma once

#include "base/types.h"
#include "gui/commands/mixeditcommand.h"

#include <QObject>
#include <QUndoStack>

#include <memory>

class Levels;
class Mix;
class ZelkDoc;

// The undo history of the active mix: every edit of the mix that the window makes goes
// through here, as a MixEditCommand on the stack. The mix's modified flag follows the stack's
// clean state, so undoing back to what was loaded or saved makes the mix unmodified again.
// Loading a song or choosing another mix (any songChanged that did not come from here)
// starts a new history; a mix that was already modified then has no clean state to return to.
//
// Threads: GUI thread.
class MixHistory : public QObject
{
    Q_OBJECT
public:
    // The document must outlive the history.
    explicit MixHistory(ZelkDoc &doc, QObject *parent = nullptr);
    ~MixHistory() override;

    // For the window's Undo and Redo actions (QUndoStack::createUndoAction). The window
    // ignores input while the document is busy; the document would ignore the restoring edit.
    QUndoStack *stack() { return &_stack; }

    // An edit of its own, such as a delete followed by a new selection: one step in the
    // history under text. Without a song or an active mix, or while the document is busy,
    // the edit runs directly and nothing is recorded.
    void edit(const QString &text, MixEditCommand::Edit edit);

    void togglePart(const QString &track, U32 section, const QString &part);
    // A click on a whole track: the parts the song says (Song::trackSwitch), as one step.
    // False when there was nothing to switch.
    bool switchTrack(const QString &track);
    // Takes ownership of levels. Ends a preview of the same track: the step undoes the whole
    // drag.
    void setLevels(Levels *levels, const QString &track);
    // A volume line being dragged: the document (and so playback) takes levels at once (taken
    // over), outside the history; the setLevels that ends the drag records one step from the
    // line as it was before the first preview. Anything else recorded meanwhile (an undo)
    // ends the preview.
    void previewLevels(Levels *levels, const QString &track);
    void insertSection(U32 songSection, U32 at);
    void deleteSelectedSections();
    void cutSelectedSections();
    void pasteSections(U32 at);
    void moveSelectedSections(U32 to);
    void revertMix();

    // Saves through the document (which reads a saved mix back in) and keeps the history:
    // the saved state becomes the clean one. Throws what ZelkDoc::saveSong throws, leaving the
    // history as it was.
    void saveSong(const QString &file, int saveFlags);

    // Ignored while the document is busy.
    void undo();
    void redo();

private:
    // Keeps the active mix's modified flag in step with the stack.
    void followCleanState();
    void startOver();

    ZelkDoc &_doc;
    QUndoStack _stack;
    // The active mix before the preview under way began, and the previewed track; null when
    // there is none.
    std::unique_ptr<Mix> _previewBefore;
    QString _previewTrack;
    // Inside an edit, undo, redo or save of ours: the document's songChanged is our own.
    int _ownChanges = 0;
    bool _startingOver = false;
};
