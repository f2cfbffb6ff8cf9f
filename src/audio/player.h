#pragma once

#include "base/types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Loader;
class LoaderCallback;
class LoaderManager;
class Mix;
class MixSection;
class Part;
class RefCountBuffer;
class Section;
class Song;

// Renders the active mix of a song into interleaved 16-bit stereo, one buffer of a fixed
// number of frames at a time: each track from its loader, laid out along the arrangement,
// with switched-off parts silent, a short crossfade where a track's audio overlaps a section
// boundary, and its volume line applied; then the sum through the master volume and a peak
// limiter. Positions are frames of the mix timeline.
//
// Threads: render runs on the audio callback thread (or the export loop on the GUI thread);
// everything else is for the GUI thread. The Player's lock is held for a whole render, init
// or position change. The song is rendered live: part switches and volume line replacements
// may happen at any time, but an edit that removes or replaces what a render may be holding
// (an arrangement entry, a whole mix, the active mix) must be made under lock().
class Player
{
public:
    // Frames over which a track is crossfaded into the next section; longer overlaps are cut.
    static constexpr U32 CROSSFADE_FRAMES = 400;

    // song is not owned; bufferSize is the number of frames of every render.
    Player(Song *song, U32 bufferSize);
    virtual ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // GUI thread. Builds the loaders of every track, stepping callback (may be null) once per
    // track; throws the loaders' messages. The Player may render only after this succeeded.
    void init(LoaderCallback *callback);

    // GUI thread; waits for a render in progress to end.
    void setPosition(U32 frame);
    U32 position() const;
    U32 bufferSize() const { return _bufferSize; }
    Song *song() const { return _song; }
    // The loaders; GUI thread, before rendering starts.
    LoaderManager *loaders() const { return _loaders; }

    // Called on the audio callback thread (or by the export). Renders bufferSize() frames at
    // the position into buffer (bufferSize() × 2 samples, left then right), with the master
    // volume (0 to 1), stores the output's peak levels (0 to 1) through leftLevel and
    // rightLevel where they are not null, and moves the position on. True when the position
    // has reached the end of the mix. A loader's failure is thrown as its message.
    bool render(std::int16_t *buffer, float volume, float *leftLevel, float *rightLevel);

    // Makes a structural edit of the song exclusive with rendering: hold the returned guard
    // around the edit (GUI thread). Recursive, so the Player's own operations still work.
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(_lock); }
    // GUI thread, after an edit that lengthened the active mix's arrangement: makes room for
    // it here, so that the next render does not allocate.
    void reserveArrangement();

private:
    struct Cursor;
    // An arrangement entry with its section and the timeline frame where the section starts.
    struct Placed
    {
        const MixSection *entry;
        const Section *section;
        U32 start;
    };

    // Lays the arrangement of m out on the timeline into _placed, once per render for all
    // tracks.
    void layOut(const Mix *m, U32 leadIn);
    // A pooled buffer of bufferSize() float frames holding the track's audio from frame t on.
    RefCountBuffer *renderTrack(U32 t, const QString &track);
    // Arrangement entry k's share of renderTrack; true when the buffer is full.
    bool renderSection(Cursor &c, const QString &track, size_t k);
    enum class Ringing { NoOverlap, Played, BufferFull };
    // Where p, the last part of entry k (timeline [H, J)), overlaps the first part of entry
    // k + 1: plays p, the crossfade and that part on to its end. NoOverlap (nothing played)
    // when they do not overlap.
    Ringing ringInto(Cursor &c, const QString &track, size_t k, const Part *p, U32 H, U32 J);
    // The frame of entry k's recording that plays at timeline frame t.
    U32 sourceFrame(size_t k, U32 t) const;
    // Plays p as entry k plays it from the cursor up to timeline frame until (or the end of
    // the buffer); true when the buffer is full.
    bool playUntil(Cursor &c, U32 until, size_t k, const QString &track, const Part *p);
    // Writes n frames of part p as arrangement entry ms plays it (silence when switched off).
    void readPart(Loader *l, const MixSection *ms, const QString &track, const Part *p, U32 source, U32 n,
                  float *o);
    // Scales the frames [from, to) of b by the track's volume line.
    void applyVolume(const Mix *m, const QString &track, U32 from, U32 to, RefCountBuffer *b);
    // Master volume, limiter and conversion of the accumulator into out.
    void limitAndConvert(std::int16_t *out, float vol);
    void measureLevels(const std::int16_t *out, float *leftLevel, float *rightLevel) const;

    Song *const _song;
    LoaderManager *const _loaders;
    const U32 _bufferSize;
    U32 _position = 0;
    mutable std::recursive_mutex _lock;
    // Sum of the tracks of the current render, interleaved left, right.
    std::unique_ptr<float[]> _mix;
    // The next section's audio during a crossfade.
    float _crossfade[CROSSFADE_FRAMES * 2];
    // The current render's arrangement laid out; reserved by init().
    std::vector<Placed> _placed;
    // Limiter gain and its per-frame recovery; carried from one render to the next.
    float _ratio = 1.0f;
    float _step = 1.0f;
};
