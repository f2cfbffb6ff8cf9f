#pragma once

#include "base/types.h"

#include <QObject>
#include <QSet>
#include <QString>

class Mix;
class Player;
class Song;

// How the listener hears the song: tracks muted and soloed, a loop of arrangement entries, and
// the other mix of an A/B comparison with the side heard. Never part of the mix: no modified
// flag, no undo step, never saved; a new song starts without any. It tells the document's
// Player what to render. Each change emits listeningChanged; a change of the mix heard also
// heardMixChanged. Tempo and pitch stay with the document, which runs the stretcher.
//
// Threads: GUI thread only. The Player takes a change from its next buffer on (setting the
// loop or the compare mix waits for a render in progress; the rest never waits).
class ListeningState : public QObject
{
    Q_OBJECT
public:
    // exporting is the document's flag: while it is set an export renders what it chose at its
    // start, the loop and the side heard are left as they are, and its end applies the mute
    // and solo changes made meanwhile (updateAudibleTracks).
    explicit ListeningState(const bool &exporting, QObject *parent = nullptr);

    // A new song and the Player that renders it (either may be null): every state dropped.
    // Both borrowed.
    void reset(Song *song, Player *player);

    // Mute silences a track; when any track is soloed only the soloed ones play. Unknown
    // track names are ignored. A change ramps in over a few milliseconds.
    void setTrackMuted(const QString &track, bool muted);
    void setTrackSoloed(const QString &track, bool soloed);
    bool isTrackMuted(const QString &track) const { return _muted.contains(track); }
    bool isTrackSoloed(const QString &track) const { return _soloed.contains(track); }
    const QSet<QString> &mutedTracks() const { return _muted; }
    const QSet<QString> &soloedTracks() const { return _soloed; }
    // Whether the track is heard: not muted, and soloed when any track is.
    bool isTrackAudible(const QString &track) const;
    // Tells the Player which tracks are heard.
    void updateAudibleTracks();

    // Loops arrangement entries first to last (inclusive) of the active mix while playing;
    // false, and no loop, when they are not a run of the arrangement that plays. The position
    // wraps inside it; while the other mix is heard it wraps inside that mix's entries that
    // cover the same frames.
    bool setLoop(U32 first, U32 last);
    void clearLoop();
    bool hasLoop() const;
    U32 loopFirst() const;
    U32 loopLast() const;
    // A seek to frame: outside the loop's frames the loop ends, so that what is drawn and what
    // plays agree.
    void seeking(U32 frame);

    // A/B: another mix of the song (builtIn chooses between a built-in and a saved mix of the
    // name) to compare the active one with; the active mix, modified or not, is side A. False
    // when there is no such mix other than the active one.
    bool setCompareMix(const QString &name, bool builtIn);
    void clearCompareMix();
    // The other mix, or null.
    const Mix *compareMix() const { return _compareMix; }
    // Plays side B (true) or A from the next buffer on, at the same position, crossfaded;
    // B needs a compare mix. flipMix swaps sides.
    void setPlayingCompareMix(bool b);
    void flipMix() { setPlayingCompareMix(!isPlayingCompareMix()); }
    bool isPlayingCompareMix() const;
    // The mix heard: the compare mix on side B, else the active mix; null without a song.
    const Mix *heardMix() const;

signals:
    // Mute, solo, the loop or the A/B side changed.
    void listeningChanged();
    // The mix heard is another one (see heardMix).
    void heardMixChanged();

private:
    const bool &_exporting;
    Song *_song = nullptr;
    Player *_player = nullptr;
    QSet<QString> _muted;
    QSet<QString> _soloed;
    const Mix *_compareMix = nullptr;
};
