/*
 * Mutes, solos and the mix to compare with are kept in fields here, while the loop and the side
 * heard are read back from the Player on each query. A setter first checks that the call applies,
 * then changes the state and the Player, and emits last, so that slots see the new state. During
 * an export mutes and solos are still recorded but not passed on until updateAudibleTracks runs
 * after it. Song and Player are borrowed, so reset must run before a replaced one is destroyed.
 */
#include "doc/listeningstate.h"

#include "audio/player.h"
#include "model/mix.h"
#include "model/song.h"

namespace {

// Puts track into set or takes it out; false when it was so already.
bool place(QSet<QString> &set, const QString &track, bool in)
{
    // Equal means that the set is already as asked, so a repeated mute or solo emits nothing.
    if (set.contains(track) == in)
        return false;
    if (in)
        set.insert(track);
    else
        set.remove(track);
    return true;
}

} // namespace

ListeningState::ListeningState(const bool &exporting, QObject *parent)
    : QObject(parent), _exporting(exporting)
{}

void ListeningState::reset(Song *song, Player *player)
{
    const bool any = !_muted.isEmpty() || !_soloed.isEmpty() || _compareMix;
    // Asked before the fields change: the answer comes from the old Player, which must still be
    // alive here.
    const bool wasB = isPlayingCompareMix();
    _song = song;
    _player = player;
    _muted.clear();
    _soloed.clear();
    _compareMix = nullptr;
    if (any)
        emit listeningChanged();
    if (wasB)
        emit heardMixChanged();
}

bool ListeningState::isTrackAudible(const QString &track) const
{
    // Mute wins over solo: with A and B soloed and A muted, only B is heard.
    return !_muted.contains(track) && (_soloed.isEmpty() || _soloed.contains(track));
}

void ListeningState::setTrackMuted(const QString &track, bool muted)
{
    if (!_song || !_song->tracks()->find(track) || !place(_muted, track, muted))
        return;
    updateAudibleTracks();
    emit listeningChanged();
}

void ListeningState::setTrackSoloed(const QString &track, bool soloed)
{
    if (!_song || !_song->tracks()->find(track) || !place(_soloed, track, soloed))
        return;
    updateAudibleTracks();
    emit listeningChanged();
}

void ListeningState::updateAudibleTracks()
{
    if (!_player || !_song || _exporting)
        return;
    const ZelkMap<Track> *tracks = _song->tracks();
    for (U32 i = 0; i < tracks->size(); ++i)
        _player->setTrackAudible(i, isTrackAudible(tracks->at(i)->name()));
}

bool ListeningState::setLoop(U32 first, U32 last)
{
    // An export takes the loop away for its length and puts it back at its end.
    if (!_player || _exporting)
        return false;
    const bool looped = _player->setLoop(first, last);
    emit listeningChanged();
    return looped;
}

void ListeningState::clearLoop()
{
    if (!_player || !_player->hasLoop() || _exporting)
        return;
    _player->clearLoop();
    emit listeningChanged();
}

bool ListeningState::hasLoop() const
{
    return _player && _player->hasLoop();
}

U32 ListeningState::loopFirst() const
{
    return _player ? _player->loopFirst() : 0;
}

U32 ListeningState::loopLast() const
{
    return _player ? _player->loopLast() : 0;
}

void ListeningState::seeking(U32 frame)
{
    if (!hasLoop() || !_song || !_song->activeMix() ||
        loopLast() >= _song->activeMix()->mixSections()->size())
        return;
    // The second call overwrites end; only start and runEnd count, and runEnd is exclusive. With
    // entries of 1000 frames and a loop over entries 1 to 2, they are 1000 and 3000: a seek to
    // 2999 keeps the loop, one to 3000 ends it.
    U32 start = 0;
    U32 end = 0;
    U32 runEnd = 0;
    _song->sectionRange(loopFirst(), &start, &end);
    _song->sectionRange(loopLast(), &end, &runEnd);
    if (frame < start || frame >= runEnd)
        clearLoop();
}

bool ListeningState::setCompareMix(const QString &name, bool builtIn)
{
    if (!_song || !_player)
        return false;
    const Mix *found = nullptr;
    for (const Mix *m : _song->mixes()->items()) {
        // The first mix of the name is taken, and a later one replaces it only if its kind matches
        // builtIn. A name that exists in just one kind is thus found whatever builtIn says.
        if (m->name() == name && (!found || m->isBuiltIn() == builtIn))
            found = m;
    }
    if (!found || found == _song->activeMix()) {
        clearCompareMix();
        return false;
    }
    const bool heardChanges = isPlayingCompareMix() && found != _compareMix;
    _compareMix = found;
    _player->setAlternateMix(found);
    emit listeningChanged();
    if (heardChanges)
        emit heardMixChanged();
    return true;
}

void ListeningState::clearCompareMix()
{
    if (!_compareMix)
        return;
    // Read before _compareMix is nulled, after which isPlayingCompareMix() returns false.
    const bool wasB = isPlayingCompareMix();
    _compareMix = nullptr;
    if (_player) {
        _player->setPlayingAlternate(false);
        _player->setAlternateMix(nullptr);
    }
    emit listeningChanged();
    if (wasB)
        emit heardMixChanged();
}

void ListeningState::setPlayingCompareMix(bool b)
{
    if (!_player || (b && !_compareMix) || b == isPlayingCompareMix() || _exporting)
        return;
    _player->setPlayingAlternate(b);
    emit listeningChanged();
    emit heardMixChanged();
}

bool ListeningState::isPlayingCompareMix() const
{
    return _player && _compareMix && _player->isPlayingAlternate();
}

const Mix *ListeningState::heardMix() const
{
    if (!_song)
        return nullptr;
    return isPlayingCompareMix() ? _compareMix : _song->activeMix();
}
