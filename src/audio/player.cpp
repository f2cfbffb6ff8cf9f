#include "audio/player.h"

#include "audio/loadermanager.h"
#include "audio/vectorstate.h"
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "model/mix.h"
#include "model/song.h"

#include <algorithm>
#include <cmath>

namespace {

Logger &logger()
{
    static Logger &playerLogger = Logger::getLogger("zelk.player");
    return playerLogger;
}

constexpr U32 BYTES_PER_FRAME = 2 * sizeof(float);
// The largest sample of 16 and of 24 bits.
template <typename Sample> constexpr float FULL_SCALE = sizeof(Sample) == 2 ? 32767.0f : 8388607.0f;
// Frames over which the limiter's gain climbs back to unity.
constexpr float RECOVERY_FRAMES = 2000.0f;
// The volume line's value for a track without points.
constexpr float DEFAULT_LEVEL = 0.8f;
constexpr U32 HALF_CROSSFADE = Player::CROSSFADE_FRAMES / 2;

void fillSilence(float *o, U32 frames)
{
    std::fill(o, o + static_cast<size_t>(frames) * 2, 0.0f);
}

// Truncates toward zero; anything outside full scale (and a NaN from a corrupt stream) is
// kept to a valid sample.
template <typename Sample> Sample toSample(float v)
{
    if (v >= FULL_SCALE<Sample>)
        return Sample(FULL_SCALE<Sample>);
    if (v <= -FULL_SCALE<Sample>)
        return Sample(-FULL_SCALE<Sample>);
    if (!(v == v))
        return 0;
    return static_cast<Sample>(static_cast<int>(v));
}

// True when no sample lies outside [-1, 1] and none is a NaN.
bool withinFullScale(const float *samples, size_t count)
{
    // Counted rather than and-ed together: the compiler turns a count into vector code.
    std::uint32_t outside = 0;
    for (size_t i = 0; i < count; ++i)
        outside += !(std::fabs(samples[i]) <= 1.0f);
    return outside == 0;
}

// Gives a pooled buffer back however renderTrack or applyVolume leaves.
class BufferHold
{
public:
    explicit BufferHold(RefCountBuffer *b) : _b(b) {}
    ~BufferHold() { _b->unref(); }
    BufferHold(const BufferHold &) = delete;
    BufferHold &operator=(const BufferHold &) = delete;
    RefCountBuffer *get() const { return _b; }

private:
    RefCountBuffer *_b;
};

} // namespace

// Where renderTrack writes next: o at timeline frame t, with remaining frames left to fill.
struct Player::Cursor
{
    float *o;
    U32 t;
    U32 remaining;
    Loader *l;
    float *crossfade;
    // A read of the loader failed.
    bool failed = false;
    // Where the buffer filled up: arrangement entry and part.
    size_t stopEntry = 0;
    U32 stopPart = 0;

    void advance(U32 n)
    {
        o += static_cast<size_t>(n) * 2;
        t += n;
        remaining -= n;
    }
    bool full() const { return remaining == 0; }
};

Player::Player(Song *song, U32 bufferSize)
    : _song(song), _loaders(new LoaderManager), _bufferSize(bufferSize),
      _listeningCount(song->tracks()->size()), _listening(new Listening[_listeningCount])
{
    ZELK_ASSERT(song);
    ZELK_ASSERT(bufferSize);
    // Each track's buffer must be describable in 32-bit bytes.
    ZELK_ASSERT(bufferSize <= UINT32_MAX / BYTES_PER_FRAME);
    logger().debug("Creating player for song: " + song->name());
    _mix.reset(new float[static_cast<size_t>(bufferSize) * 2]);
    _fadeMix.reset(new float[static_cast<size_t>(bufferSize) * 2]);
    _savedGains.reset(new float[_listeningCount]);
    _resume.resize(song->tracks()->size());
    _primeAt.assign(song->tracks()->size(), NO_PRIME);
}

Player::~Player()
{
    logger().warn("Deleting player");
    delete _loaders;
}

void Player::init(LoaderCallback *callback)
{
    logger().debug("Initialising player for song: " + _song->name());
    std::lock_guard guard(_lock);
    _loaders->init(_song, callback);
    // Room for any of the song's arrangements and then some, so that rendering does not
    // allocate; an edit beyond that makes more room through reserveArrangement.
    U32 longest = 0;
    const ZelkMap<Mix> *mixes = _song->mixes();
    for (U32 i = 0; i < mixes->size(); ++i)
        longest = std::max(longest, mixes->at(i)->mixSections()->size());
    _placed.reserve(size_t(longest) * 2 + 16);
    _resume.assign(_song->tracks()->size(), Resume{});
    _primeAt.assign(_song->tracks()->size(), NO_PRIME);
    _primeNext = 0;
}

void Player::reserveArrangement()
{
    std::lock_guard guard(_lock);
    for (const Mix *m : {static_cast<const Mix *>(_song->activeMix()), _alternate}) {
        if (!m)
            continue;
        size_t entries = m->mixSections()->size();
        U32 first = 0;
        U32 last = 0;
        if (_loop && loopRun(m, &first, &last))
            entries = std::max(entries, loopedEntries(m, first, last, nullptr, nullptr));
        if (entries > _placed.capacity())
            _placed.reserve(entries * 2);
    }
}

void Player::setPosition(U32 frame)
{
    std::lock_guard guard(_lock);
    _position.store(frame, std::memory_order_release);
    _wrapped = false;
    _heardAlternate = _alternate && _playAlternate.load(std::memory_order_acquire);
    _flipFaded = RAMP_FRAMES;
    for (U32 i = 0; i < _listeningCount; ++i)
        _listening[i].gain = _listening[i].audible.load(std::memory_order_acquire) ? 1.0f : 0.0f;
}

void Player::setTrackAudible(U32 index, bool audible)
{
    if (index < _listeningCount)
        _listening[index].audible.store(audible, std::memory_order_release);
}

bool Player::isTrackAudible(U32 index) const
{
    return index >= _listeningCount || _listening[index].audible.load(std::memory_order_acquire);
}

bool Player::setLoop(U32 first, U32 last)
{
    auto guard = lock();
    _wrapped = false;
    if (loopedEntries(_song->activeMix(), first, last, nullptr, nullptr) == 0) {
        _loop = false;
        return false;
    }
    _loop = true;
    _loopFirst = first;
    _loopLast = last;
    reserveArrangement();
    return true;
}

void Player::clearLoop()
{
    auto guard = lock();
    _loop = false;
    _wrapped = false;
}

void Player::setAlternateMix(const Mix *mix)
{
    auto guard = lock();
    _alternate = mix;
    reserveArrangement();
}

const Mix *Player::mixToRender() const
{
    if (_alternate && _playAlternate.load(std::memory_order_acquire))
        return _alternate;
    return _song->activeMix();
}

bool Player::loopRun(const Mix *m, U32 *first, U32 *last) const
{
    const Mix *active = _song->activeMix();
    if (!m || !active)
        return false;
    if (m == active) {
        *first = _loopFirst;
        *last = _loopLast;
        return true;
    }
    // The run's frames on the active mix's timeline, then the entries of m that cover them.
    const ZelkList<MixSection> *entries = active->mixSections();
    if (_loopLast >= entries->size())
        return false;
    std::uint64_t from = _song->mixLeadIn(active);
    std::uint64_t to = from;
    for (U32 i = 0; i <= _loopLast; ++i) {
        const Section *s = _song->sections()->find(entries->at(i)->name());
        if (!s)
            return false;
        (i < _loopFirst ? from : to) += s->length();
        if (i < _loopFirst)
            to = from;
    }
    if (to <= from)
        return false;
    const ZelkList<MixSection> *other = m->mixSections();
    std::uint64_t start = _song->mixLeadIn(m);
    bool found = false;
    for (U32 i = 0; i < other->size(); ++i) {
        const Section *s = _song->sections()->find(other->at(i)->name());
        if (!s)
            return false;
        const std::uint64_t end = start + s->length();
        if (!found && end > from) {
            *first = i;
            found = true;
        }
        if (found && (end >= to || i + 1 == other->size())) {
            *last = i;
            return true;
        }
        start = end;
    }
    // The run's frames lie past the end of m: it plays on there without a loop.
    return false;
}

size_t Player::loopedEntries(const Mix *m, U32 first, U32 last, U32 *copies, U32 *runLength) const
{
    if (!m)
        return 0;
    const ZelkList<MixSection> *arrangement = m->mixSections();
    const U32 entries = arrangement->size();
    if (first > last || last >= entries)
        return 0;
    std::uint64_t length = 0;
    for (U32 i = first; i <= last; ++i) {
        const Section *s = _song->sections()->find(arrangement->at(i)->name());
        if (!s)
            return 0;
        length += s->length();
    }
    if (length == 0)
        return 0;
    // Two copies to play, the first after what comes before the run and the second after
    // the run itself; then as many as a buffer may reach into, and one more so that what
    // follows the run cannot reach back into what is played.
    const std::uint64_t n = 3 + (_bufferSize + length - 1) / length;
    const std::uint64_t added = (n - 1) * (std::uint64_t(last) - first + 1);
    if (added > MAX_LOOP_ENTRIES || std::uint64_t(_song->mixLength(m)) + (n - 1) * length > Song::MAX_LENGTH)
        return 0;
    if (copies)
        *copies = U32(n);
    if (runLength)
        *runLength = U32(length);
    return entries + size_t(added);
}

U32 Player::layoutFrame(U32 p) const
{
    if (_loopLength == 0)
        return p;
    if (p >= _loopStart + _loopLength)
        return p + (_loopCopies - 1) * _loopLength;
    if (_wrapped && p >= _loopStart)
        return p + _loopLength;
    return p;
}

U32 Player::positionAfter(U32 v)
{
    const U32 next = v + _bufferSize;
    if (_loopLength == 0)
        return next;
    if (v >= _loopStart + _loopCopies * _loopLength)
        return next - (_loopCopies - 1) * _loopLength;
    if (next < _loopStart + _loopLength)
        return next;
    _wrapped = true;
    return _loopStart + (next - _loopStart) % _loopLength;
}

void Player::applyListening(U32 index, RefCountBuffer *b)
{
    if (index >= _listeningCount)
        return;
    Listening &l = _listening[index];
    const float target = l.audible.load(std::memory_order_acquire) ? 1.0f : 0.0f;
    float *o = reinterpret_cast<float *>(b->data());
    float g = l.gain;
    U32 f = 0;
    // The step is a power of two: the gain lands exactly on 0 or 1.
    constexpr float STEP = 1.0f / float(RAMP_FRAMES);
    for (; f < _bufferSize && g != target; ++f) {
        g = target > g ? std::min(target, g + STEP) : std::max(target, g - STEP);
        o[2 * f] *= g;
        o[2 * f + 1] *= g;
    }
    l.gain = g;
    if (target == 0.0f)
        fillSilence(o + size_t(f) * 2, _bufferSize - f);
}

bool Player::render(std::int16_t *buffer, float volume, float *leftLevel, float *rightLevel)
{
    std::lock_guard guard(_lock);
    const Status status = renderLocked(buffer, volume, leftLevel, rightLevel);
    if (status == Status::Failed)
        throw ZelkError(failureMessage());
    return status == Status::End;
}

Player::Status Player::tryRender(std::int16_t *buffer, float volume, float *leftLevel, float *rightLevel)
{
    ZELK_ASSERT(buffer);
    std::unique_lock guard(_lock, std::try_to_lock);
    // The song's lock is taken by the GUI before any of the model's inner ones: held here for
    // the render, they are free or held only for a single accessor call.
    std::unique_lock<std::recursive_mutex> songGuard;
    if (guard.owns_lock())
        songGuard = _song->tryLock();
    if (!songGuard.owns_lock()) {
        std::fill(buffer, buffer + static_cast<size_t>(_bufferSize) * 2, std::int16_t(0));
        measureLevels(buffer, leftLevel, rightLevel);
        return Status::Skipped;
    }
    return renderLocked(buffer, volume, leftLevel, rightLevel);
}

Player::Status Player::renderLocked(std::int16_t *buffer, float volume, float *leftLevel, float *rightLevel)
{
    ZELK_ASSERT(buffer);
    clearUpperVectorState();
    _failedLoader.store(nullptr, std::memory_order_relaxed);
    const Mix *m = mixToRender();
    clearMix();
    // A song file may hold no mix at all: nothing to play, and the (empty) mix is over.
    if (!m) {
        std::fill(buffer, buffer + static_cast<size_t>(_bufferSize) * 2, std::int16_t(0));
        measureLevels(buffer, leftLevel, rightLevel);
        _position.store(_position.load(std::memory_order_relaxed) + _bufferSize, std::memory_order_release);
        return Status::End;
    }
    // A flip crossfades from the mix heard so far: over RAMP_FRAMES both are rendered from the
    // same position, the tracks' listening ramps taken alike in each.
    const bool alternate = m == _alternate && m != _song->activeMix();
    if (alternate != _heardAlternate) {
        _heardAlternate = alternate;
        _flipFaded = 0;
    }
    const Mix *fadingOut = alternate ? _song->activeMix() : _alternate;
    if (!fadingOut)
        _flipFaded = RAMP_FRAMES;
    Loader *failed = nullptr;
    bool inRun = false;
    if (_flipFaded < RAMP_FRAMES) {
        prepare(fadingOut);
        const U32 p = _position.load(std::memory_order_relaxed);
        inRun = _loopLength > 0 && p >= _loopStart && p < _loopStart + _loopLength;
        for (U32 i = 0; i < _listeningCount; ++i)
            _savedGains[i] = _listening[i].gain;
        failed = renderTracks(fadingOut, layoutFrame(p));
        std::copy_n(_mix.get(), static_cast<size_t>(_bufferSize) * 2, _fadeMix.get());
        for (U32 i = 0; i < _listeningCount; ++i)
            _listening[i].gain = _savedGains[i];
        clearMix();
    }
    prepare(m);
    // Flipped inside the loop: the loop holds in the mix now heard. Past its run there (the
    // mixes' runs may differ in length) playback goes on as at a wrap.
    if (inRun && _flipFaded == 0 && _loopLength > 0) {
        const U32 p = _position.load(std::memory_order_relaxed);
        if (p >= _loopStart + _loopLength) {
            _position.store(_loopStart + (p - _loopStart) % _loopLength, std::memory_order_release);
            _wrapped = true;
        }
    }
    const U32 position = layoutFrame(_position.load(std::memory_order_relaxed));
    if (Loader *l = renderTracks(m, position); !failed)
        failed = l;
    if (_flipFaded < RAMP_FRAMES) {
        const U32 n = std::min(_bufferSize, RAMP_FRAMES - _flipFaded);
        float *mix = _mix.get();
        const float *old = _fadeMix.get();
        for (U32 f = 0; f < n; ++f) {
            const float w = float(_flipFaded + f + 1) / float(RAMP_FRAMES);
            mix[2 * f] = w * mix[2 * f] + (1.0f - w) * old[2 * f];
            mix[2 * f + 1] = w * mix[2 * f + 1] + (1.0f - w) * old[2 * f + 1];
        }
        _flipFaded += n;
    }
    // Loaders are primed for the next wrap in the buffers before it, spread over them.
    if (_loopLength > 0)
        primeLoop(primesDue(position));
    if (failed) {
        limitAndConvert(buffer, volume);
        measureLevels(buffer, leftLevel, rightLevel);
        _failedLoader.store(failed, std::memory_order_release);
        return Status::Failed;
    }
    return finishBuffer(buffer, volume, leftLevel, rightLevel) ? Status::End : Status::Played;
}

Loader *Player::renderTracks(const Mix *m, U32 position)
{
    const ZelkMap<Track> *tracks = _song->tracks();
    const U32 trackCount = tracks->size();
    Loader *failed = nullptr;
    for (U32 i = 0; i < trackCount; ++i) {
        const QString track = tracks->at(i)->name();
        bool trackFailed = false;
        BufferHold b(renderTrack(m, i, track, position, _crossfade, &trackFailed));
        addToMix(b.get());
        // The first failing track in track order is the one reported.
        if (trackFailed && !failed)
            failed = _loaders->loaderFor(track);
    }
    return failed;
}

QString Player::failureMessage() const
{
    const Loader *l = _failedLoader.load(std::memory_order_acquire);
    return l ? l->failure() : QString();
}

QString Player::trackFailure(const QString &track) const
{
    const Loader *l = _loaders->loaderFor(track);
    return l ? l->failure() : QString();
}

void Player::clearMix()
{
    std::fill(_mix.get(), _mix.get() + static_cast<size_t>(_bufferSize) * 2, 0.0f);
}

void Player::addToMix(const RefCountBuffer *track)
{
    float *__restrict mix = _mix.get();
    const float *__restrict frames = reinterpret_cast<const float *>(track->data());
    const size_t samples = static_cast<size_t>(_bufferSize) * 2;
    for (size_t j = 0; j < samples; ++j)
        mix[j] += frames[j];
}

bool Player::finishBuffer(std::int16_t *out, float volume, float *leftLevel, float *rightLevel)
{
    limitAndConvert(out, volume);
    measureLevels(out, leftLevel, rightLevel);
    return moveOn();
}

bool Player::finishBuffer(std::int32_t *out, float volume)
{
    limitAndConvert(out, volume);
    return moveOn();
}

bool Player::moveOn()
{
    const U32 position = positionAfter(layoutFrame(_position.load(std::memory_order_relaxed)));
    _position.store(position, std::memory_order_release);
    return position >= _length;
}

template <typename Sample>
void Player::convertTrack(const RefCountBuffer *track, float volume, Sample *out) const
{
    const float scale = volume * FULL_SCALE<Sample>;
    const float *frames = reinterpret_cast<const float *>(track->data());
    for (size_t i = 0; i < static_cast<size_t>(_bufferSize) * 2; ++i)
        out[i] = toSample<Sample>(scale * frames[i]);
}

template void Player::convertTrack(const RefCountBuffer *, float, std::int16_t *) const;
template void Player::convertTrack(const RefCountBuffer *, float, std::int32_t *) const;

void Player::prepare(const Mix *m)
{
    const U32 leadIn = U32(_song->mixLeadIn(m));
    if (m == _laidOutMix && leadIn == _laidOutLeadIn && _edits == _laidOutEdits &&
        m->mixSections()->size() == _laidOutEntries)
        return;
    layOut(m, leadIn);
    _laidOutEntries = m->mixSections()->size();
    _laidOutMix = m;
    _laidOutLeadIn = leadIn;
    _laidOutEdits = _edits;
    _length = _song->mixLength(m);
}

void Player::layOut(const Mix *m, U32 leadIn)
{
    ++_layout;
    _placed.clear();
    _loopLength = 0;
    _loopCopies = 0;
    U32 copies = 0;
    U32 runLength = 0;
    // Without the room reserved (the GUI thread makes it) the run plays without looping
    // rather than allocate here.
    U32 first = 0;
    U32 last = 0;
    const size_t needed =
        _loop && loopRun(m, &first, &last) ? loopedEntries(m, first, last, &copies, &runLength) : 0;
    const bool looping = needed > 0 && needed <= _placed.capacity();
    const ZelkList<MixSection> *arrangement = m->mixSections();
    const ZelkMap<Section> *sections = _song->sections();
    U32 S = leadIn;
    U32 reach = 0;
    auto place = [&](const MixSection *entry) {
        const Section *s = sections->find(entry->name());
        ZELK_ASSERT(s);
        // Past the latest start or end of any of its parts, an entry plays nothing; a part
        // starting before frame 0 wraps around the unsigned timeline and keeps it in play.
        std::int64_t earliest = 0;
        std::int64_t latest = 0;
        s->parts()->forEach([&](const ZelkMap<Part> *trackParts) {
            trackParts->forEach([&](const Part *p) {
                earliest = std::min<std::int64_t>({earliest, p->start(), p->end()});
                latest = std::max<std::int64_t>({latest, p->start(), p->end()});
            });
        });
        const std::int64_t last = std::int64_t(S) + latest;
        if (std::int64_t(S) + earliest < 0 || last >= std::int64_t(UINT32_MAX))
            reach = UINT32_MAX;
        else
            reach = std::max(reach, U32(last));
        _placed.push_back({entry, s, S, reach});
        S += s->length();
    };
    const U32 entries = arrangement->size();
    for (U32 i = 0; i < entries; ++i) {
        if (looping && i == first)
            _loopStart = S;
        place(arrangement->at(i));
        if (looping && i == last) {
            for (U32 c = 1; c < copies; ++c) {
                for (U32 j = first; j <= last; ++j)
                    place(arrangement->at(j));
            }
        }
    }
    if (looping) {
        _loopLength = runLength;
        _loopCopies = copies;
        _runLast = last;
    }
    findPrimes();
}

void Player::findPrimes()
{
    std::fill(_primeAt.begin(), _primeAt.end(), NO_PRIME);
    // The reads at the wrap are those between the last entry of a copy of the run and the
    // first of the next; copy 1 ends at the run's last entry and copy 2 starts after it.
    const size_t k = size_t(_runLast) + 1;
    if (_loopLength == 0 || k >= _placed.size())
        return;
    const ZelkMap<Track> *tracks = _song->tracks();
    const U32 count = std::min<U32>(tracks->size(), U32(_primeAt.size()));
    for (U32 i = 0; i < count; ++i) {
        const QString track = tracks->at(i)->name();
        const ZelkMap<Part> *nextParts = _placed[k].section->parts()->find(track);
        const Part *q = nextParts ? nextParts->first() : nullptr;
        if (!q || !isOn(_placed[k].entry, track, q))
            continue;
        // q plays from its start, or from where the crossfade into it starts.
        const U32 B = _placed[k].start;
        U32 t = B + U32(q->start());
        const ZelkMap<Part> *parts = _placed[k - 1].section->parts()->find(track);
        if (parts && parts->size() > 0) {
            const Part *p = parts->at(parts->size() - 1);
            const U32 S = _placed[k - 1].start;
            U32 frames = 0;
            crossfadeOf(k - 1, q, S + U32(p->start()), S + U32(p->end()), &t, &frames);
        }
        const std::int64_t source = std::int64_t(_placed[k].section->position()) + std::int64_t(t) - B;
        if (source >= 0 && source < std::int64_t(NO_PRIME))
            _primeAt[i] = U32(source);
    }
}

void Player::primeLoop(U32 most)
{
    const ZelkMap<Track> *tracks = _song->tracks();
    const U32 count = std::min<U32>(tracks->size(), U32(_primeAt.size()));
    for (U32 n = 0; n < count && most > 0; ++n) {
        const U32 i = _primeNext < count ? _primeNext : 0;
        _primeNext = i + 1;
        if (_primeAt[i] == NO_PRIME)
            continue;
        Loader *l = _loaders->loaderFor(tracks->at(i)->name());
        if (l && !l->isReadyAt(_primeAt[i])) {
            l->prime(_primeAt[i]);
            --most;
        }
    }
}

U32 Player::primesDue(U32 v) const
{
    // The reads at a wrap start up to a crossfade before the start of copy 2 (first pass) or
    // copy 3 (after wrapping), and the buffer after may still read there: no priming in
    // those buffers, where it would undo what the wrap uses.
    const std::uint64_t from = v;
    const std::uint64_t end = from + _bufferSize;
    for (const std::uint64_t w :
         {std::uint64_t(_loopStart) + _loopLength, std::uint64_t(_loopStart) + 2 * _loopLength}) {
        if (end + CROSSFADE_FRAMES > w && from < w + _bufferSize)
            return 0;
    }
    const std::uint64_t wrap = std::uint64_t(_loopStart) + (_wrapped ? 2 : 1) * std::uint64_t(_loopLength);
    U32 unready = 0;
    const ZelkMap<Track> *tracks = _song->tracks();
    const U32 count = std::min<U32>(tracks->size(), U32(_primeAt.size()));
    for (U32 i = 0; i < count; ++i) {
        if (_primeAt[i] == NO_PRIME)
            continue;
        const Loader *l = _loaders->loaderFor(tracks->at(i)->name());
        unready += l && !l->isReadyAt(_primeAt[i]) ? 1 : 0;
    }
    if (unready == 0 || from >= wrap)
        return std::min<U32>(unready, 1);
    // This buffer and those after it that end before the wrap's reads share the work.
    const std::uint64_t buffers = 1 + (wrap - end - CROSSFADE_FRAMES) / _bufferSize;
    return U32((unready + buffers - 1) / buffers);
}

size_t Player::firstEntryAt(U32 t) const
{
    return size_t(
        std::partition_point(_placed.begin(), _placed.end(), [t](const Placed &p) { return p.reach <= t; }) -
        _placed.begin());
}

RefCountBuffer *Player::renderTrack(const Mix *m, U32 index, const QString &track, U32 t, float *crossfade,
                                    bool *failed)
{
    const U32 bytes = _bufferSize * BYTES_PER_FRAME;
    RefCountBuffer *b = _buffers.getBuffer(bytes);
    b->setSize(bytes);
    Loader *l = _loaders->loaderFor(track);
    ZELK_ASSERT(l);
    Cursor c{reinterpret_cast<float *>(b->data()), t, _bufferSize, l, crossfade};
    // Where the previous render of the track stopped when this one goes on from there; else
    // the first entry that plays at t.
    Resume *resume = index < _resume.size() ? &_resume[index] : nullptr;
    size_t k = firstEntryAt(t);
    U32 firstPart = 0;
    if (resume && resume->layout == _layout && resume->t == t && resume->k < _placed.size()) {
        k = resume->k;
        firstPart = resume->part;
    }
    bool full = false;
    for (; k < _placed.size() && !full; ++k) {
        full = renderSection(c, track, k, firstPart);
        firstPart = 0;
    }
    if (!full)
        fillSilence(c.o, c.remaining);
    else if (resume)
        *resume = Resume{_layout, t + _bufferSize, c.stopEntry, c.stopPart};
    // The volume line is read at the frames of the mix that each stretch of the layout plays.
    float *o = reinterpret_cast<float *>(b->data());
    for (U32 v = t; v < t + _bufferSize;) {
        U32 until = 0;
        const U32 frame = mixFrame(v, &until);
        const U32 n = std::min(until, t + _bufferSize) - v;
        applyVolume(m, track, frame, frame + n, o + size_t(v - t) * 2);
        v += n;
    }
    applyListening(index, b);
    if (failed)
        *failed = c.failed;
    return b;
}

// The timeline comparisons are unsigned, as the timeline is.
bool Player::renderSection(Cursor &c, const QString &track, size_t k, U32 firstPart)
{
    const U32 S = _placed[k].start;
    const ZelkMap<Part> *P = _placed[k].section->parts()->find(track);
    // A section may hold no parts of a track: nothing of that track plays in it.
    if (!P)
        return false;
    const U32 partCount = P->size();
    for (U32 i = firstPart; i < partCount; ++i) {
        c.stopEntry = k;
        c.stopPart = i;
        const Part *p = P->at(i);
        const U32 H = S + U32(p->start());
        const U32 J = S + U32(p->end());

        if (c.t < H) {
            const U32 g = H - c.t;
            if (g >= c.remaining) {
                fillSilence(c.o, c.remaining);
                c.advance(c.remaining);
                return true;
            }
            fillSilence(c.o, g);
            c.advance(g);
        }
        if (c.t >= J)
            continue;

        // The last part of a section may ring on into the first part of the next one.
        if (i + 1 == partCount && k + 1 < _placed.size()) {
            const Ringing ringing = ringInto(c, track, k, p, H, J);
            if (ringing == Ringing::BufferFull)
                return true;
            if (ringing == Ringing::Played)
                continue;
        }
        if (playUntil(c, J, k, track, p))
            return true;
    }
    return false;
}

// The crossfade placement is worked out in signed arithmetic so that a boundary near frame 0
// cannot wrap.
bool Player::crossfadeOf(size_t k, const Part *q, U32 H, U32 J, U32 *start, U32 *frames) const
{
    const U32 B = _placed[k + 1].start;
    const U32 QS = B + U32(q->start());
    const U32 QE = B + U32(q->end());
    const U32 a = std::max(QS, H);
    const U32 b = std::min(J, QE);
    // Only a real overlap is crossfaded: q may end before p even starts.
    if (J <= QS || a >= b)
        return false;

    const U32 V = b - a;
    const U32 X = std::min(V, CROSSFADE_FRAMES);
    const qint64 boundary = B;
    U32 C;
    if (V <= CROSSFADE_FRAMES)
        C = a;
    else if (a > B)
        C = a;
    else if (b < B)
        C = b - CROSSFADE_FRAMES;
    else if (boundary - HALF_CROSSFADE < qint64(a))
        C = a;
    else if (boundary + HALF_CROSSFADE > qint64(b))
        C = b - CROSSFADE_FRAMES;
    else
        C = B - HALF_CROSSFADE;
    *start = C;
    *frames = X;
    return true;
}

Player::Ringing Player::ringInto(Cursor &c, const QString &track, size_t k, const Part *p, U32 H, U32 J)
{
    const ZelkMap<Part> *nextParts = _placed[k + 1].section->parts()->find(track);
    const Part *q = nextParts ? nextParts->first() : nullptr;
    if (!q)
        return Ringing::NoOverlap;
    U32 C = 0;
    U32 X = 0;
    if (!crossfadeOf(k, q, H, J, &C, &X))
        return Ringing::NoOverlap;
    if (c.t < C && playUntil(c, C, k, track, p))
        return Ringing::BufferFull;
    if (c.t < C + X) {
        const U32 n = std::min(c.remaining, C + X - c.t);
        const U32 source = sourceFrame(k, c.t);
        const bool read = readPart(c.l, _placed[k].entry, track, p, source, n, c.o, c.failed);
        // Sections that follow each other in the recording give both parts the same frames
        // here: copying them spares a seek back and decoding them twice (same samples).
        if (read && sourceFrame(k + 1, c.t) == source && isOn(_placed[k + 1].entry, track, q))
            std::copy_n(c.o, size_t(n) * 2, c.crossfade);
        else
            readPart(c.l, _placed[k + 1].entry, track, q, sourceFrame(k + 1, c.t), n, c.crossfade, c.failed);
        float w = 1.0f - float(c.t - C) / float(X);
        const float d = 1.0f / float(X);
        float *o = c.o;
        const float *in = c.crossfade;
        for (U32 f = 0; f < n; ++f) {
            o[0] = (1.0f - w) * in[0] + w * o[0];
            o[1] = (1.0f - w) * in[1] + w * o[1];
            o += 2;
            in += 2;
            w -= d;
        }
        c.advance(n);
        if (c.full())
            return Ringing::BufferFull;
    }
    // After the crossfade entry k + 1 plays q on, as it plays its own parts: q may itself ring
    // into the entry after it, and that crossfade must not depend on where a buffer started.
    return Ringing::Played;
}

U32 Player::sourceFrame(size_t k, U32 t) const
{
    return _placed[k].section->position() + t - _placed[k].start;
}

bool Player::playUntil(Cursor &c, U32 until, size_t k, const QString &track, const Part *p)
{
    const U32 n = std::min(c.remaining, until - c.t);
    readPart(c.l, _placed[k].entry, track, p, sourceFrame(k, c.t), n, c.o, c.failed);
    c.advance(n);
    return c.full();
}

bool Player::isOn(const MixSection *ms, const QString &track, const Part *p)
{
    if (const ZelkMap<MixPart> *states = ms->parts()->find(track)) {
        if (const MixPart *state = states->find(p->name()))
            return state->isOn();
    }
    return false;
}

bool Player::readPart(Loader *l, const MixSection *ms, const QString &track, const Part *p, U32 source, U32 n,
                      float *o, bool &failed)
{
    if (n == 0)
        return false;
    if (!isOn(ms, track, p)) {
        fillSilence(o, n);
        return false;
    }
    if (l->readFrames(source, n, o))
        return true;
    failed = true;
    return false;
}

U32 Player::mixFrame(U32 v, U32 *until) const
{
    if (_loopLength == 0) {
        *until = UINT32_MAX;
        return v;
    }
    const U32 firstCopyEnd = _loopStart + _loopLength;
    if (v < firstCopyEnd) {
        *until = firstCopyEnd;
        return v;
    }
    const U32 copiesEnd = _loopStart + _loopCopies * _loopLength;
    if (v >= copiesEnd) {
        *until = UINT32_MAX;
        return v - (_loopCopies - 1) * _loopLength;
    }
    const U32 copy = (v - _loopStart) / _loopLength;
    *until = _loopStart + (copy + 1) * _loopLength;
    return v - copy * _loopLength;
}

void Player::applyVolume(const Mix *m, const QString &track, U32 from, U32 to, float *o)
{
    static const QString VOLUME = QStringLiteral("Volume");
    const MixTrack *t = m->mixTracks()->find(track);
    ZELK_ASSERT(t);
    const Automation *a = t->automations()->find(VOLUME);
    ZELK_ASSERT(a);
    // Keeps the points alive and unchanged for this buffer even if the GUI replaces them.
    const std::shared_ptr<Levels> l = a->sharedLevels();
    ZELK_ASSERT(l);
    const float floor = _song->minimumLevel();
    const U32 points = l->size();
    U32 frame = from;
    while (frame < to) {
        const std::int32_t i = l->indexAt(frame);
        U32 p0;
        float x0;
        if (i == -1) {
            p0 = 0;
            x0 = points > 0 ? l->value(0) : DEFAULT_LEVEL;
        } else {
            p0 = l->position(U32(i));
            x0 = l->value(U32(i));
        }
        U32 j = U32(i + 1);
        while (j < points && l->position(j) <= p0)
            ++j;
        U32 p1 = UINT32_MAX;
        float x1 = x0;
        if (j < points) {
            p1 = l->position(j);
            x1 = l->value(j);
        }
        const float g0 = x0 * (1.0f - floor) + floor;
        const float g1 = x1 * (1.0f - floor) + floor;
        // A sloping stretch is taken in pieces of the buffer grid from frame 0, each from its
        // piece's start, as a render from the start takes it: a frame's gain (float rounding
        // included) is then the same whatever buffer it falls in, in a loop's every pass, after
        // a seek and in the export.
        const std::uint64_t piece = std::uint64_t(frame) / _bufferSize * _bufferSize;
        const U32 start = U32(std::max<std::uint64_t>(piece, p0));
        const U32 e = U32(std::min<std::uint64_t>({p1, to, piece + _bufferSize}));
        const U32 count = e - frame;
        ZELK_ASSERT(count);
        const float slope = (g1 - g0) / float(p1 - p0);
        const float g = g0 + slope * float(start - p0);
        const std::int32_t into = std::int32_t(frame - start);
        const size_t samples = static_cast<size_t>(count) * 2;
        if (slope == 0.0f) {
            // Most of a song lies between points of equal value or past the last point.
            for (size_t f = 0; f < samples; ++f)
                o[f] *= g;
        } else {
            // Each frame's gain from the start of the stretch rather than by adding the slope
            // frame after frame: no error builds up, and the frames need not wait on each other.
            // (A signed count converts to float in vector code; the buffer size keeps it small.)
            const std::int32_t frames = std::int32_t(count);
            for (std::int32_t f = 0; f < frames; ++f) {
                const float gain = g + slope * float(into + f);
                o[2 * f] *= gain;
                o[2 * f + 1] *= gain;
            }
        }
        o += samples;
        frame = e;
    }
}

template <typename Sample> void Player::limitAndConvert(Sample *out, float vol)
{
    ZELK_ASSERT(vol >= 0.0f);
    ZELK_ASSERT(vol <= 1.0f);
    const float scale = vol * FULL_SCALE<Sample>;
    const float *mix = _mix.get();
    // Most buffers need no limiting: the gain is then 1 throughout and every sample converts
    // on its own, a loop the compiler turns into vector code.
    if (_ratio >= 1.0f && withinFullScale(mix, static_cast<size_t>(_bufferSize) * 2)) {
        for (size_t i = 0; i < static_cast<size_t>(_bufferSize) * 2; ++i)
            out[i] = static_cast<Sample>(static_cast<int>(scale * mix[i]));
        return;
    }
    for (U32 i = 0; i < _bufferSize; ++i) {
        const float left = mix[2 * i];
        const float right = mix[2 * i + 1];
        const float peak = std::max(std::fabs(left), std::fabs(right));
        if (peak > 1.0f) {
            _ratio = 1.0f / peak;
            ZELK_ASSERT(_ratio <= 1.0f);
            _step = (1.0f - _ratio) / RECOVERY_FRAMES;
        } else if (_ratio < 1.0f) {
            _ratio += _step;
            if (_ratio > 1.0f)
                _ratio = 1.0f;
        }
        out[2 * i] = toSample<Sample>(scale * (_ratio * left));
        out[2 * i + 1] = toSample<Sample>(scale * (_ratio * right));
    }
}

void Player::measureLevels(const std::int16_t *out, float *leftLevel, float *rightLevel) const
{
    if (!leftLevel && !rightLevel)
        return;
    int left = 0;
    int right = 0;
    for (U32 i = 0; i < _bufferSize; ++i) {
        left = std::max(left, std::abs(int(out[2 * i])));
        right = std::max(right, std::abs(int(out[2 * i + 1])));
    }
    if (leftLevel)
        *leftLevel = float(left) / FULL_SCALE<std::int16_t>;
    if (rightLevel)
        *rightLevel = float(right) / FULL_SCALE<std::int16_t>;
}
