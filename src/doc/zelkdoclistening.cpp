/*
 * Forwards the document's mute, solo, loop and compare-mix calls to _listening, which holds that
 * state. Nothing is checked or locked here and results are passed back unchanged, so _listening
 * must exist before any of these calls. The document relies on them too: selectMix() drops the
 * loop and a compare mix that has become the active one, and an export reads which tracks are
 * audible.
 */
#include "doc/zelkdoc.h"

#include "doc/listeningstate.h"

// The document's listening calls, kept for the views that use them.

void ZelkDoc::setTrackMuted(const QString &track, bool muted)
{
    _listening->setTrackMuted(track, muted);
}

void ZelkDoc::setTrackSoloed(const QString &track, bool soloed)
{
    _listening->setTrackSoloed(track, soloed);
}

bool ZelkDoc::isTrackMuted(const QString &track) const
{
    return _listening->isTrackMuted(track);
}

bool ZelkDoc::isTrackSoloed(const QString &track) const
{
    return _listening->isTrackSoloed(track);
}

// Hands on a reference, not a copy: a caller that changes mutes while walking the set should copy
// it first.
const QSet<QString> &ZelkDoc::mutedTracks() const
{
    return _listening->mutedTracks();
}

const QSet<QString> &ZelkDoc::soloedTracks() const
{
    return _listening->soloedTracks();
}

bool ZelkDoc::isTrackAudible(const QString &track) const
{
    return _listening->isTrackAudible(track);
}

// An export sets the tracks' audibility directly on the Player, and calls this when it ends to
// bring the listener's choice back.
void ZelkDoc::updateAudibleTracks()
{
    _listening->updateAudibleTracks();
}

bool ZelkDoc::setLoop(U32 first, U32 last)
{
    return _listening->setLoop(first, last);
}

void ZelkDoc::clearLoop()
{
    _listening->clearLoop();
}

bool ZelkDoc::hasLoop() const
{
    return _listening->hasLoop();
}

U32 ZelkDoc::loopFirst() const
{
    return _listening->loopFirst();
}

U32 ZelkDoc::loopLast() const
{
    return _listening->loopLast();
}

bool ZelkDoc::setCompareMix(const QString &name, bool builtIn)
{
    return _listening->setCompareMix(name, builtIn);
}

void ZelkDoc::clearCompareMix()
{
    _listening->clearCompareMix();
}

const Mix *ZelkDoc::compareMix() const
{
    return _listening->compareMix();
}

void ZelkDoc::setPlayingCompareMix(bool b)
{
    _listening->setPlayingCompareMix(b);
}

void ZelkDoc::flipMix()
{
    _listening->flipMix();
}

bool ZelkDoc::isPlayingCompareMix() const
{
    return _listening->isPlayingCompareMix();
}

const Mix *ZelkDoc::heardMix() const
{
    return _listening->heardMix();
}
