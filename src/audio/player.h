#pragma once

#include "base/refcountbuffer.h"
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
//
// Listening state, which is never part of the mix: tracks may be made inaudible (mute and
// solo, worked out by the caller), ramped over RAMP_FRAMES so that a change never clicks; a
// run of arrangement entries may loop; and another mix of the song may be rendered in place
// of the active one (A/B), from the same position, crossfaded over RAMP_FRAMES. A loop is laid
// out as the arrangement with the run repeated (enough copies for a buffer to wrap within),
// and playback moves back one run whenever it passes the second copy, so that every pass
// after the first plays exactly what the repeated arrangement plays there, ring-outs and
// pick-ups included; each copy reads the volume lines at the run's own frames, so that away
// from the wraps every pass is the run as the plain mix plays it. The loop holds in the other
// mix too, over its entries that cover the run's frames. position() stays a frame of the
// arrangement as it is: inside the run while looping. Each track's loader
// is primed at the frame its first read after a wrap asks for, by the renders before the wrap
// (shared out over them), so that a wrap costs no seek.
class Player
{
public:
    // Frames over which a track is crossfaded into the next section; longer overlaps are cut.
    static constexpr U32 CROSSFADE_FRAMES = 400;
    // Frames over which a track fades in or out when it is made audible or inaudible (5.8 ms).
    static constexpr U32 RAMP_FRAMES = 256;
    // The most arrangement entries a loop's copies may add to the layout.
    static constexpr size_t MAX_LOOP_ENTRIES = 1u << 16;

    // song is not owned; bufferSize is the number of frames of every render.
    Player(Song *song, U32 bufferSize);
    virtual ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // GUI thread. Builds the loaders of every track, stepping callback (may be null) once per
    // track; throws the loaders' messages. The Player may render only after this succeeded.
    void init(LoaderCallback *callback);

    // GUI thread; waits for a render in progress to end. Tracks made audible or inaudible
    // since the last render take their new level at once (no ramp across a jump).
    void setPosition(U32 frame);
    // Any thread; never waits.
    U32 position() const { return _position.load(std::memory_order_acquire); }
    U32 bufferSize() const { return _bufferSize; }
    // The mix's length in frames as the last render found it; for the thread that renders.
    U32 renderedLength() const { return _length; }
    Song *song() const { return _song; }
    // The loaders; GUI thread, before rendering starts.
    LoaderManager *loaders() const { return _loaders; }
    // Where the tracks' buffers come from.
    const RefCountBufferFactory &bufferPool() const { return _buffers; }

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

    // Listening state; GUI thread.
    // Whether track number index (in track order) is heard; the next render ramps to it.
    // Never waits. Tracks beyond the song's are always heard.
    void setTrackAudible(U32 index, bool audible);
    bool isTrackAudible(U32 index) const;
    // Loops arrangement entries first to last (inclusive) of the mix being rendered; waits
    // for a render in progress. False, and no loop, when the run is not in the arrangement,
    // plays no frames or would need more than MAX_LOOP_ENTRIES copied entries. An edit that
    // leaves the run outside the arrangement stops the loop until the run fits again.
    bool setLoop(U32 first, U32 last);
    void clearLoop();
    bool hasLoop() const { return _loop; }
    U32 loopFirst() const { return _loopFirst; }
    U32 loopLast() const { return _loopLast; }
    // The other mix to compare with (a mix of the song, not owned; null for none); waits for
    // a render in progress. It must be set to null before that mix is destroyed.
    void setAlternateMix(const Mix *mix);
    const Mix *alternateMix() const { return _alternate; }
    // Renders the alternate mix instead of the active one from the next buffer on, at the
    // same position. Never waits.
    void setPlayingAlternate(bool alternate) { _playAlternate.store(alternate, std::memory_order_release); }
    bool isPlayingAlternate() const { return _playAlternate.load(std::memory_order_acquire); }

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
    // Lays the arrangement of m out on the timeline into _placed, with the loop's copies.
    void layOut(const Mix *m, U32 leadIn);
    // Under the lock: the mix a render plays (the alternate one or the active one), or null.
    const Mix *mixToRender() const;
    // The loop's run in m: the entries asked for in the active mix, or in another mix the
    // entries that cover the same frames. False when there is none.
    bool loopRun(const Mix *m, U32 *first, U32 *last) const;
    // Renders every track of m at layout frame position into the mix; the first track's
    // loader that failed, or null.
    Loader *renderTracks(const Mix *m, U32 position);
    // The entries m's layout needs with the loop [first, last] (its copies included); 0 when
    // the run cannot loop in m. Sets copies and runLength when they are not null.
    size_t loopedEntries(const Mix *m, U32 first, U32 last, U32 *copies, U32 *runLength) const;
    // Timeline frame of the layout where a render from arrangement position p starts, and the
    // arrangement position after a buffer that started at layout frame v.
    U32 layoutFrame(U32 p) const;
    U32 positionAfter(U32 v);
    // Under the lock, after layOut: the source frame of each track's first read of the loop's
    // next copy, where its loader is primed (NO_PRIME for none).
    void findPrimes();
    // Primes up to most tracks' loaders that do not stand at their frame, taking the tracks
    // in turn from where the last call stopped.
    void primeLoop(U32 most);
    // How many loaders the buffer at layout frame v primes: none near a wrap (where it reads
    // the primed frames or goes on from them), else those not ready shared out over the
    // buffers left before the next wrap.
    U32 primesDue(U32 v) const;
    // Where the last part of entry k (timeline [H, J)) overlaps q, the first part of entry
    // k + 1: the crossfade runs over [*start, *start + *frames). False when they do not overlap.
    bool crossfadeOf(size_t k, const Part *q, U32 H, U32 J, U32 *start, U32 *frames) const;
    // Fades track index's buffer towards its audible state.
    void applyListening(U32 index, RefCountBuffer *b);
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
    // As finishBuffer, into 24-bit samples (up to ±8,388,607 in 32-bit integers), without levels.
    bool finishBuffer(std::int32_t *out, float volume);
    // Moves the position on by a buffer; true at the end of the mix.
    bool moveOn();
    // A track's buffer (renderTrack's) as finishBuffer would convert it were it the only
    // track, but without the limiter: samples beyond full scale are clipped. Sample is
    // std::int16_t or std::int32_t (24 bits).
    template <typename Sample>
    void convertTrack(const RefCountBuffer *track, float volume, Sample *out) const;
    // The first arrangement entry that may play at frame t.
    size_t firstEntryAt(U32 t) const;
    // Arrangement entry k's share of renderTrack from its part firstPart on; true when the
    // buffer is full.
    bool renderSection(Cursor &c, const QString &track, size_t k, U32 firstPart);
    enum class Ringing { NoOverlap, Played, BufferFull };
    // Where p, the last part of entry k (timeline [H, J)), overlaps the first part of entry
    // k + 1: plays p and the crossfade into that part (entry k + 1 plays the rest of it).
    // NoOverlap (nothing played) when they do not overlap.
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
    // The frame of the mix timeline that layout frame v plays, and through until the layout
    // frame where that stretch ends: each copy of the loop's run plays the run's own frames
    // (its parts and its stretch of every volume line), what follows the copies the frames
    // after the run.
    U32 mixFrame(U32 v, U32 *until) const;
    // Scales to - from frames at o by the track's volume line over mix frames [from, to).
    void applyVolume(const Mix *m, const QString &track, U32 from, U32 to, float *o);
    // Master volume, limiter and conversion of the accumulator into out (16 or 24 bits).
    template <typename Sample> void limitAndConvert(Sample *out, float vol);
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
    // The tracks' buffers: a pool of the renders' own, so that a render never waits for a
    // GUI-thread reader's use of the shared one.
    RefCountBufferFactory _buffers;
    // Sum of the tracks of the current render, interleaved left, right; during a flip's
    // crossfade, the sum of the mix faded out.
    std::unique_ptr<float[]> _mix;
    std::unique_ptr<float[]> _fadeMix;
    // The tracks' listening gains before the mix faded out was rendered.
    std::unique_ptr<float[]> _savedGains;
    // The next section's audio during a crossfade.
    float _crossfade[CROSSFADE_FRAMES * 2];
    // The arrangement laid out; reserved by init(). What it was made from: the mix, its
    // lead-in, _edits and its entries then; its number, and the mix's length.
    std::vector<Placed> _placed;
    const Mix *_laidOutMix = nullptr;
    U32 _laidOutLeadIn = 0;
    U32 _laidOutEdits = 0;
    // Entries of the arrangement laid out (the layout may hold more: the loop's copies).
    U32 _laidOutEntries = 0;
    U32 _layout = 0;
    U32 _length = 0;
    // One per track, in track order.
    std::vector<Resume> _resume;
    // Limiter gain and its per-frame recovery; carried from one render to the next.
    float _ratio = 1.0f;
    float _step = 1.0f;

    // Per track: whether it is to be heard (any thread) and the gain it has reached (the
    // rendering thread's, or under _lock).
    struct Listening
    {
        std::atomic<bool> audible{true};
        float gain = 1.0f;
    };
    const U32 _listeningCount;
    std::unique_ptr<Listening[]> _listening;
    // The loop asked for; written under _lock.
    bool _loop = false;
    U32 _loopFirst = 0;
    U32 _loopLast = 0;
    // The loop as laid out: the layout frame where the first copy of the run starts, the
    // run's length (0: no loop in this layout) and the number of copies.
    U32 _loopStart = 0;
    U32 _loopLength = 0;
    U32 _loopCopies = 0;
    // The run's last entry in the arrangement laid out.
    U32 _runLast = 0;
    // Playback has come round the loop at least once: the run now plays after itself.
    bool _wrapped = false;
    // Per track (in track order): the frame its loader is primed at for the loop's wraps.
    static constexpr U32 NO_PRIME = UINT32_MAX;
    std::vector<U32> _primeAt;
    U32 _primeNext = 0;
    const Mix *_alternate = nullptr;
    std::atomic<bool> _playAlternate{false};
    // The side the output plays or fades into, and the frames of its flip's crossfade done
    // (RAMP_FRAMES: none under way); the rendering thread's, or under _lock.
    bool _heardAlternate = false;
    U32 _flipFaded = RAMP_FRAMES;
};
