#include "doc/zelkdoc.h"

#include "doc/zelkdocguards.h"

#include "audio/player.h"
#include "model/mix.h"
#include "model/song.h"

bool ZelkDoc::isTrackAudible(const QString &track) const
{
    return !_muted.contains(track) && (_soloed.isEmpty() || _soloed.contains(track));
}

namespace {

// Puts track into set or takes it out; false when it was so already.
bool place(QSet<QString> &set, const QString &track, bool in)
{
    if (set.contains(track) == in)
        return false;
    if (in)
        set.insert(track);
    else
        set.remove(track);
    return true;
}

} // namespace

void ZelkDoc::setTrackMuted(const QString &track, bool muted)
{
    if (!_song || !_song->tracks()->find(track) || !place(_muted, track, muted))
        return;
    updateAudibleTracks();
    emit listeningChanged();
}

void ZelkDoc::setTrackSoloed(const QString &track, bool soloed)
{
    if (!_song || !_song->tracks()->find(track) || !place(_soloed, track, soloed))
        return;
    updateAudibleTracks();
    emit listeningChanged();
}

void ZelkDoc::updateAudibleTracks()
{
    // An export renders what it chose at its start; its end applies the changes made meanwhile.
    if (!_player || _exporting)
        return;
    const ZelkMap<Track> *tracks = _song->tracks();
    for (U32 i = 0; i < tracks->size(); ++i)
        _player->setTrackAudible(i, isTrackAudible(tracks->at(i)->name()));
}

bool ZelkDoc::setLoop(U32 first, U32 last)
{
    // An export takes the loop away for its length and puts it back at its end.
    if (!_player || _exporting)
        return false;
    const bool looped = _player->setLoop(first, last);
    emit listeningChanged();
    return looped;
}

void ZelkDoc::clearLoop()
{
    if (!_player || !_player->hasLoop() || _exporting)
        return;
    _player->clearLoop();
    emit listeningChanged();
}

bool ZelkDoc::hasLoop() const
{
    return _player && _player->hasLoop();
}

U32 ZelkDoc::loopFirst() const
{
    return _player ? _player->loopFirst() : 0;
}

U32 ZelkDoc::loopLast() const
{
    return _player ? _player->loopLast() : 0;
}

bool ZelkDoc::setCompareMix(const QString &name, bool builtIn)
{
    if (!_song)
        return false;
    const Mix *found = nullptr;
    for (const Mix *m : _song->mixes()->items()) {
        if (m->name() == name && (!found || m->isBuiltIn() == builtIn))
            found = m;
    }
    if (!found || found == _song->activeMix()) {
        clearCompareMix();
        return false;
    }
    _compareMix = found;
    _player->setAlternateMix(found);
    emit listeningChanged();
    return true;
}

void ZelkDoc::clearCompareMix()
{
    if (!_compareMix)
        return;
    _compareMix = nullptr;
    if (_player) {
        _player->setPlayingAlternate(false);
        _player->setAlternateMix(nullptr);
    }
    emit listeningChanged();
}

void ZelkDoc::setPlayingCompareMix(bool b)
{
    if (!_player || (b && !_compareMix) || b == isPlayingCompareMix() || _exporting)
        return;
    _player->setPlayingAlternate(b);
    emit listeningChanged();
}

bool ZelkDoc::isPlayingCompareMix() const
{
    return _player && _compareMix && _player->isPlayingAlternate();
}

void ZelkDoc::resetListening()
{
    const bool any = !_muted.isEmpty() || !_soloed.isEmpty() || _compareMix;
    _muted.clear();
    _soloed.clear();
    _compareMix = nullptr;
    if (any)
        emit listeningChanged();
}
