#pragma once

#include "base/types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Loader;
class LoaderCallback;
class LoaderManager;
class Mix;
class MixSection;
class OfflineRenderer;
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
// Threads: tryRender runs on the audio callback thread, render on the export's (an
// OfflineRenderer renders the tracks of a buffer on its workers while it holds the lock).
// Everything else is for the GUI thread. The Player's lock is held for a whole render, init or
// position change. The song is rendered live: part switches and volume line replacements may
// happen at any time, but an edit that removes or replaces what a render may be holding (an
// arrangement entry, a whole mix, the active mix) must be made under lock().
//
// The audio callback never waits for the GUI: tryRender only tries the Player's lock and the
// song's (the outermost model lock, which the GUI holds across a whole song operation such as
// a clone), and when the GUI holds either it plays a buffer of silence and leaves the position
// where it was, so that what follows is still exactly the mix. The model's inner locks are held
// by the GUI for single accessor calls only. It also throws nothing: a loader's failure is a
// status, and failureMessage() gives the message on the GUI thread. The position is an atomic
// that position() reads without the lock.
//
// The arrangement's layout on the timeline is kept from one render to the next and made again
// after every lock(), so that a render finds its place in a long arrangement by binary search;
// each track also remembers the part where its previous render stopped.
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
    // Any thread; never waits.
    U32 position() const { return _position.load(std::memory_order_acquire); }
    U32 bufferSize() const { return _bufferSize; }
    // The mix's length in frames as the last render found it; for the thread that renders.
    U32 renderedLength() const { return _length; }
    Song *song() const { return _song; }
    // The loaders; GUI thread, before rendering starts.
    LoaderManager *loaders() const { return _loaders; }

    // Called on the audio callback thread (or by the export). Renders bufferSize() frames at
    // the position into buffer (bufferSize() × 2 samples, left then right), with the master
    // volume (0 to 1), stores the output's peak levels (0 to 1) through leftLevel and
    // rightLevel where they are not null, and moves the position on. True when the position
    // has reached the end of the mix. A loader's failure is thrown as its message.
    bool render(std::int16_t *buffer, float volume, float *leftLevel, float *rightLevel);

    enum class Status {
        Played,  // a buffer of the mix; the position moved on
        End,     // as Played, and the position has reached the end of the mix
        Failed,  // a loader failed: the failed reads are silent, the position stays
        Skipped, // the GUI held a lock: silence (levels 0), the position stays
    };
    // render for the audio callback thread: waits on no lock the GUI thread holds, throws,
    // allocates and frees nothing once warm.
    Status tryRender(std::int16_t *buffer, float volume, float *leftLevel, float *rightLevel);
    // The failure of the last render that failed (the first failing track's loader's
    // message), or empty. Not on the audio callback thread.
    QString failureMessage() const;

    // Makes a structural edit of the song exclusive with rendering: hold the returned guard
    // around the edit (GUI thread). Recursive, so the Player's own operations still work.
    // The next render lays the arrangement out again.
    std::unique_lock<std::recursive_mutex> lock() const
    {
        std::unique_lock guard(_lock);
        ++_edits;
        return guard;
    }
    // GUI thread, after an edit that lengthened the active mix's arrangement: makes room for
    // it here, so that the next render does not allocate.
    void reserveArrangement();

private:
    friend class OfflineRenderer;
    struct Cursor;
    // An arrangement entry with its section and the timeline frame where the section starts.
    // reach: past this timeline frame no part of this entry or of any before it does
    // anything, so a render starting there may begin after them.
    struct Placed
    {
        const MixSection *entry;
        const Section *section;
        U32 start;
        U32 reach;
    };
    // Where a track's previous render stopped: at timeline frame t, in part `part` of
    // arrangement entry k of layout number `layout`.
    struct Resume
    {
        U32 layout = 0;
        U32 t = 0;
        size_t k = 0;
        U32 part = 0;
    };

    // Under the lock, before rendering the tracks of a buffer: lays the arrangement of m out
    // again when it may have changed.
    void prepare(const Mix *m);
    // Lays the arrangement of m out on the timeline into _placed.
    void layOut(const Mix *m, U32 leadIn);
    // render and tryRender under the lock.
    Status renderLocked(std::int16_t *buffer, float volume, float *leftLevel, float *rightLevel);
    // Track number index (named track) from frame t with its volume line applied, as a pooled
    // buffer of bufferSize() float frames; crossfade is room for CROSSFADE_FRAMES frames.
    // Tracks may be rendered at once on different threads, each track on one at a time.
    // *failed is set when the track's loader failed (its reads are then silent).
    RefCountBuffer *renderTrack(const Mix *m, U32 index, const QString &track, U32 t, float *crossfade,
                                bool *failed);
    // The message of track's loader's last failure. Not on the audio callback thread.
    QString trackFailure(const QString &track) const;
    // A buffer's mix: cleared, then every track added in track order (the same sums in the
    // same order whoever rendered the tracks), then master volume, limiter, conversion into
    // out and levels; the last moves the position on and is true at the end of the mix.
    void clearMix();
    void addToMix(const RefCountBuffer *track);
    bool finishBuffer(std::int16_t *out, float volume, float *leftLevel, float *rightLevel);
    // The first arrangement entry that may play at frame t.
    size_t firstEntryAt(U32 t) const;
    // Arrangement entry k's share of renderTrack from its part firstPart on; true when the
    // buffer is full.
    bool renderSection(Cursor &c, const QString &track, size_t k, U32 firstPart);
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
    // Whether arrangement entry ms plays part p of track.
    static bool isOn(const MixSection *ms, const QString &track, const Part *p);
    // Writes n frames of part p as arrangement entry ms plays it (silence when switched off);
    // true when they came from the loader. A failed read is silent and sets failed.
    static bool readPart(Loader *l, const MixSection *ms, const QString &track, const Part *p, U32 source,
                         U32 n, float *o, bool &failed);
    // Scales the frames [from, to) of b by the track's volume line.
    void applyVolume(const Mix *m, const QString &track, U32 from, U32 to, RefCountBuffer *b);
    // Master volume, limiter and conversion of the accumulator into out.
    void limitAndConvert(std::int16_t *out, float vol);
    void measureLevels(const std::int16_t *out, float *leftLevel, float *rightLevel) const;

    Song *const _song;
    LoaderManager *const _loaders;
    const U32 _bufferSize;
    // Written under _lock.
    std::atomic<U32> _position{0};
    mutable std::recursive_mutex _lock;
    // The loader whose failure stopped the last render that failed; written under _lock.
    std::atomic<Loader *> _failedLoader{nullptr};
    // Counts lock() calls; changed and read under _lock.
    mutable U32 _edits = 0;
    // Sum of the tracks of the current render, interleaved left, right.
    std::unique_ptr<float[]> _mix;
    // The next section's audio during a crossfade.
    float _crossfade[CROSSFADE_FRAMES * 2];
    // The arrangement laid out; reserved by init(). What it was made from: the mix, its
    // lead-in and _edits then; its number, and the mix's length.
    std::vector<Placed> _placed;
    const Mix *_laidOutMix = nullptr;
    U32 _laidOutLeadIn = 0;
    U32 _laidOutEdits = 0;
    U32 _layout = 0;
    U32 _length = 0;
    // One per track, in track order.
    std::vector<Resume> _resume;
    // Limiter gain and its per-frame recovery; carried from one render to the next.
    float _ratio = 1.0f;
    float _step = 1.0f;
};
