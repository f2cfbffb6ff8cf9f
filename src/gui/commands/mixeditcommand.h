#pragma once

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>

class Mix;
class ZelkDoc;

// One undoable edit of the active mix. The first redo makes the edit through the document;
// later ones, and undo, put back a copy of the mix as it was after or before it, so that an
// edit whose effects reach further than its arguments (a group switching another part, a
// delete moving volume points) comes back exactly. An edit that changed nothing marks itself
// obsolete, and the stack drops it.
//
// Threads: GUI thread, like the document's edits.
class MixEditCommand : public QUndoCommand
{
public:
    using Edit = std::function<void(ZelkDoc &)>;

    // The document must have a song with an active mix, and outlive the command. While the
    // command changes the document, *ownChanges (when given) is one higher: the document's
    // songChanged then comes from the history, not from a newly loaded song.
    MixEditCommand(ZelkDoc &doc, const QString &text, Edit edit, int *ownChanges = nullptr);
    // As above, for an edit whose effect was previewed in the document before it is made:
    // before (taken over) is the mix as it was before the preview began.
    MixEditCommand(ZelkDoc &doc, const QString &text, Edit edit, int *ownChanges,
                   std::unique_ptr<Mix> before);
    ~MixEditCommand() override;

    void redo() override;
    void undo() override;

private:
    ZelkDoc &_doc;
    Edit _edit;
    int *_ownChanges;
    std::unique_ptr<Mix> _before;
    std::unique_ptr<Mix> _after;
};

// Counts a stretch of changes that the history makes, also when it ends in an exception.
class OwnChanges
{
public:
    explicit OwnChanges(int *count) : _count(count)
    {
        if (_count)
            ++*_count;
    }
    ~OwnChanges()
    {
        if (_count)
            --*_count;
    }
    OwnChanges(const OwnChanges &) = delete;
    OwnChanges &operator=(const OwnChanges &) = delete;

private:
    int *_count;
};

// True when both mixes arrange the same sections with the same part states and the same
// volume lines and options: what an edit can change.
bool sameMixContent(const Mix &a, const Mix &b);
