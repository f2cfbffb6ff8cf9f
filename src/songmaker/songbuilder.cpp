/*
 * Turns a manifest and its stems into a finished song file, or only checks that the stems and
 * sections fit. Both routes go through prepare(), which opens the stems, settles one common length
 * and tests the sections. A build then works on two sides at once: the workers of ParallelEncoder
 * encode stems into memory, while the calling thread takes the stems in track order and appends
 * them to one scratch file. The song's tracks point into that file by offset and byte count, so it
 * has to last until the song is written. The result is read back before it is committed.
 */
#include "songmaker/songbuilder.h"

#include "base/virtualfile.h"
#include "songfile/songbinary.h"
#include "songmaker/manifestreader.h"
#include "songmaker/outputfile.h"
#include "songmaker/progress.h"
#include "songmaker/stem.h"
#include "songmaker/timeformat.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Positions in a song file are signed 32-bit byte counts.
constexpr qint64 MAX_AUDIO_BYTES = 0x7fffffff - (64 << 20);

// The result runs parallel to manifest.tracks: stem i belongs to track i, and checkLengths() and
// build() index both with the same number. The first stem that cannot be opened ends the loop and
// is reported under its track's field.
std::vector<std::unique_ptr<Stem>> openStems(const Manifest &manifest)
{
    std::vector<std::unique_ptr<Stem>> stems;
    for (const ManifestTrack &track : manifest.tracks) {
        try {
            stems.push_back(std::make_unique<Stem>(track.stem, track.copy, track.name, track.stream));
        } catch (const ZelkError &error) {
            throw manifest.error(track.field + ".stem", error.message());
        }
    }
    return stems;
}

// Every track is one recording of the whole song: the stems must agree in length.
U32 checkLengths(const Manifest &manifest, const std::vector<std::unique_ptr<Stem>> &stems)
{
    // The starting values give way to the stems' own: lengths of 441000 and 396900 frames end as
    // longest and shortest. With pad set the longest is returned, and Stem::encode() then fills
    // the shorter stem with 44100 frames of silence.
    U32 longest = 0, shortest = 0xffffffff;
    for (const auto &stem : stems) {
        longest = std::max(longest, stem->frames());
        shortest = std::min(shortest, stem->frames());
    }
    if (longest == shortest || manifest.pad)
        return longest;
    QStringList lengths;
    for (std::size_t i = 0; i < stems.size(); ++i)
        lengths << QString("  %1 (track \"%2\"): %3")
                       .arg(stems[i]->path(), manifest.tracks[i].name,
                            TimeFormat::frames(stems[i]->frames()));
    throw ZelkError(manifest.file +
                    ": the stems differ in length; every stem must be a recording of the whole "
                    "song (set \"pad\": true to pad shorter stems with silence):\n" +
                    lengths.join("\n"));
}

void checkSections(const Manifest &manifest, U32 recording)
{
    for (Section *section : manifest.song->sections()->items()) {
        // Added in 64 bits, because a late position plus a long length can pass 4294967295 and
        // would wrap round to a small, acceptable number in 32 bits. A section ending exactly at
        // the recording's end passes.
        const quint64 end = static_cast<quint64>(section->position()) + section->length();
        if (end > recording)
            throw manifest.error("sections", QString("section \"%1\" ends at %2, beyond the end of the "
                                                     "recordings at %3")
                                                 .arg(section->name(), TimeFormat::frames(U32(end)),
                                                      TimeFormat::frames(recording)));
    }
}

// "1 mix", "2 mixes"
QString plural(qsizetype count, const QString &noun)
{
    return QString("%1 %2%3").arg(count).arg(noun, count == 1 ? "" : noun.endsWith("x") ? "es" : "s");
}

// A manifest read and checked, with its stems open and measured.
struct Prepared
{
    Manifest manifest;
    std::vector<std::unique_ptr<Stem>> stems;
    // The length of every track's recording.
    U32 frames = 0;
};

// Shared by check() and build(), so both apply the same tests up front. Warnings reach the
// caller's list only after the other checks have passed and when strict is off; in strict mode
// they are joined into the one error instead.
Prepared prepare(Manifest manifest, const SongBuilder::Settings &settings, QStringList *warnings)
{
    Prepared p{std::move(manifest), {}, 0};
    p.stems = openStems(p.manifest);
    p.frames = checkLengths(p.manifest, p.stems);
    checkSections(p.manifest, p.frames);
    if (settings.strict && !p.manifest.warnings.isEmpty())
        throw ZelkError(p.manifest.warnings.join("\n") + "\n" +
                        plural(p.manifest.warnings.size(), "warning") + ", which --strict makes errors");
    *warnings << p.manifest.warnings;
    return p;
}

// Encodes the stems that are not copied on a bounded pool of workers. Results are taken in
// track order, so the song's bytes are those of a serial build; a worker runs at most a few
// stems ahead of the one being written, which bounds the encoded streams held in memory.
class ParallelEncoder
{
public:
    ParallelEncoder(const std::vector<std::unique_ptr<Stem>> &stems, U32 frames, float quality,
                    unsigned workers)
        : _stems(stems), _frames(frames), _quality(quality), _jobs(stems.size())
    {
        std::size_t toEncode = 0;
        for (const auto &stem : stems)
            toEncode += stem->copiesBytes() ? 0 : 1;
        // hardware_concurrency() may return 0 when the number is not known. Workers never
        // outnumber the stems to encode: a setting of 0 on 8 cores with 5 such stems starts 5
        // threads, and a song of copied stems starts none.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const std::size_t count = std::min<std::size_t>(workers ? workers : cores, toEncode);
        // How many stems may be started, counted from the one being written. With 4 workers it is
        // 8: while stem 0 is being taken, stems 0 to 7 may be encoded and stem 8 waits. The stem
        // being taken is always inside the window, so take() cannot wait for one that no worker
        // may start.
        _window = std::max<std::size_t>(2 * count, 2);
        try {
            for (std::size_t i = 0; i < count; ++i)
                _threads.emplace_back([this] { work(); });
        } catch (const std::system_error &error) {
            // A destructor does not run when its constructor throws, and destroying a thread that
            // was not joined terminates the program, so the workers already started are joined
            // here first.
            stop();
            throw ZelkError(QString("Unable to start the encoding workers: ") + error.what());
        }
    }

    ~ParallelEncoder() { stop(); }

    ParallelEncoder(const ParallelEncoder &) = delete;
    ParallelEncoder &operator=(const ParallelEncoder &) = delete;

    double fraction(std::size_t i) const { return _jobs[i].fraction.load(std::memory_order_relaxed); }

    // The encoded stream of stem i (empty for a copied stem), once it is ready; calls tick
    // every tenth of a second while it waits. Throws the stem's failure.
    QByteArray take(std::size_t i, const std::function<void()> &tick)
    {
        std::unique_lock lock(_mutex);
        // Moving _taken forward moves the window, so workers waiting for room are woken. This
        // comes before the return for copied stems, so that encoding further on can start while a
        // copy is being made.
        _taken = i;
        _changed.notify_all();
        if (_stems[i]->copiesBytes())
            return QByteArray();
        // The flag is tested and not the wake-up, since other stems finishing wake this thread
        // too. The lock is dropped around tick so that workers can store results in the meantime.
        while (!_jobs[i].finished) {
            if (_changed.wait_for(lock, std::chrono::milliseconds(100)) == std::cv_status::timeout) {
                lock.unlock();
                tick();
                lock.lock();
            }
        }
        if (_jobs[i].failed)
            throw ZelkError(_jobs[i].error);
        // Moved out so that the job no longer holds the bytes once the caller is done with them; a
        // stem's stream can therefore be taken only once.
        return std::move(_jobs[i].result);
    }

private:
    struct Cancelled
    {};

    // Abandons the stems not yet encoded and waits for the workers.
    void stop()
    {
        {
            // Set under the mutex so that a worker cannot find _cancelled false and then miss the
            // notification before it starts to wait. The atomic flag below is for workers busy in
            // encode(), which do not hold the mutex.
            std::lock_guard lock(_mutex);
            _cancelled = true;
        }
        _cancelledFlag = true;
        _changed.notify_all();
        for (std::thread &thread : _threads)
            thread.join();
        _threads.clear();
    }

    struct Job
    {
        // Atomic because it is written and read without the mutex. Relaxed order is enough: it
        // only feeds the progress display, and the other fields are handed over under the mutex.
        std::atomic<double> fraction{0};
        bool finished = false;
        bool failed = false;
        QByteArray result;
        QString error;
    };

    // The loop of one worker: claim the next stem under the mutex, encode it without the mutex,
    // store the outcome under the mutex again. It ends when the build is cancelled or no stem is
    // left.
    void work()
    {
        while (true) {
            std::size_t i;
            {
                std::unique_lock lock(_mutex);
                while (true) {
                    while (_next < _stems.size() && _stems[_next]->copiesBytes())
                        ++_next;
                    if (_cancelled || _next >= _stems.size())
                        return;
                    if (_next < _taken + _window)
                        break;
                    _changed.wait(lock);
                }
                // Claimed while the mutex is still held, so two workers never get the same stem.
                i = _next++;
            }
            QByteArray result;
            QString error;
            // Stays true unless encode() returns normally, so a cancelled stem also counts as
            // failed and its empty result is not mistaken for audio.
            bool failed = true;
            try {
                // The progress callback doubles as the way to stop: throwing Cancelled from it
                // unwinds a running encode, so stop() need not wait for the whole stem.
                result = _stems[i]->encode(_frames, _quality, [&](double f) {
                    _jobs[i].fraction.store(f, std::memory_order_relaxed);
                    if (_cancelledFlag.load(std::memory_order_relaxed))
                        throw Cancelled();
                });
                failed = false;
            } catch (const ZelkError &e) {
                error = e.message();
            } catch (const Cancelled &) {
                error = "cancelled";
            } catch (const std::bad_alloc &) {
                error = _stems[i]->path() + ": not enough memory to encode it";
            }
            {
                std::lock_guard lock(_mutex);
                _jobs[i].result = std::move(result);
                _jobs[i].error = error;
                _jobs[i].failed = failed;
                _jobs[i].finished = true;
            }
            // Workers and take() wait on the same condition variable. Waking just one thread could
            // pick a worker with no room in its window and leave take() to its timeout.
            _changed.notify_all();
        }
    }

    const std::vector<std::unique_ptr<Stem>> &_stems;
    const U32 _frames;
    const float _quality;
    // Sized once in the constructor and never grown: a Job holds an atomic, which can be neither
    // copied nor moved.
    std::vector<Job> _jobs;
    // The workers use members declared further down, so they are started in the constructor's
    // body, when all members exist, and joined by stop() before any is destroyed.
    std::vector<std::thread> _threads;
    std::size_t _window = 2;

    std::mutex _mutex;
    std::condition_variable _changed;
    // Under _mutex: the next stem a worker takes, and the stem being written.
    std::size_t _next = 0;
    std::size_t _taken = 0;
    bool _cancelled = false;
    // Read by the workers between chunks: the build is abandoned. (A failed stem stops nothing:
    // the failure reported is the first in track order, as in a serial build.)
    std::atomic<bool> _cancelledFlag{false};
};

} // namespace

QString SongBuilder::check(const QString &manifestPath, const Settings &settings, QStringList *warnings)
{
    const Prepared p = prepare(ManifestReader::read(manifestPath), settings, warnings);
    // Whether a stem is copied was settled when it was opened, so nothing is encoded here. With 8
    // stems of which 3 are copied the summary says 5 to encode, 3 to copy.
    std::size_t copied = 0;
    for (const auto &stem : p.stems)
        copied += stem->copiesBytes() ? 1 : 0;
    const Song *song = p.manifest.song.get();
    return QString("%1 is ready to build: %2 (%3 to encode, %4 to copy), %5, %6, %7, %8")
        .arg(manifestPath, plural(static_cast<qsizetype>(p.stems.size()), "track"))
        .arg(p.stems.size() - copied)
        .arg(copied)
        .arg(plural(song->sections()->size(), "section"), plural(song->mixes()->size(), "mix"),
             plural(song->images()->size(), "image"), TimeFormat::frames(p.frames));
}

QString SongBuilder::build(const QString &manifestPath, const QString &output, const Settings &settings,
                           Progress &progress, QStringList *warnings)
{
    return build(ManifestReader::read(manifestPath), output, settings, progress, warnings);
}

QString SongBuilder::build(Manifest manifest_, const QString &output, const Settings &settings,
                           Progress &progress, QStringList *warnings)
{
    Prepared p = prepare(std::move(manifest_), settings, warnings);
    Manifest &manifest = p.manifest;
    const std::vector<std::unique_ptr<Stem>> &stems = p.stems;
    const U32 frames = p.frames;
    const float quality = settings.quality.value_or(manifest.quality);
    OutputFile::refuseInputs(output, manifest.inputs);

    // The scratch audio lies beside the output, not in a shared temporary directory: it goes
    // with the output's temporary file when the build fails or is stopped.
    OutputFile out(output);
    OutputFile scratch(output);
    const QString audioPath = scratch.temporaryPath();
    QFile audio(audioPath);
    if (!audio.open(QIODevice::WriteOnly))
        throw ZelkError("Unable to write " + audioPath + ": " + audio.errorString());

    Song *song = manifest.song.get();
    // Declared after p, so it is destroyed first: when anything below throws, the workers are
    // joined before the stems they read from go away.
    ParallelEncoder encoder(stems, frames, quality, settings.jobs);
    const std::size_t n = stems.size();
    for (std::size_t i = 0; i < n; ++i) {
        ManifestTrack &track = manifest.tracks[i];
        Stem &stem = *stems[i];
        // The streams lie end to end in the scratch file. If the first track takes 3000000 bytes,
        // the second starts at offset 3000000, and file_length tells where it stops.
        const qint64 offset = audio.pos();
        progress.begin(QString("%1 track %2 of %3: %4 (%5)")
                           .arg(stem.copiesBytes() ? "Copying" : "Encoding")
                           .arg(i + 1)
                           .arg(n)
                           .arg(track.name, stem.description()));
        qint64 bytes;
        try {
            if (stem.copiesBytes()) {
                // There is no result to wait for; the call only moves the workers' window on to
                // this stem before the copying starts on this thread.
                encoder.take(i, [] {});
                bytes = stem.write(audio, frames, quality, [&](double f) { progress.update(f); });
            } else {
                const QByteArray ogg = encoder.take(i, [&] { progress.update(encoder.fraction(i)); });
                if (audio.write(ogg) != ogg.size())
                    throw ZelkError("Unable to write " + audioPath + ": " + audio.errorString());
                bytes = ogg.size();
                progress.update(1.0);
            }
        } catch (const ZelkError &error) {
            progress.end();
            throw manifest.error(track.field + ".stem", error.message());
        }
        progress.end();
        if (bytes == 0)
            throw manifest.error(track.field + ".stem", stem.path() + ": holds no audio data");
        // The sum is made in 64 bits and cannot wrap, and the offset passed to the track below
        // fits its 32 bits. The limit is 2147483647 - 67108864 = 2080374783 bytes.
        if (offset + bytes > MAX_AUDIO_BYTES)
            throw ZelkError(manifest.file + ": the audio of the song exceeds the 2 GB a song file can hold");
        auto *made = new Track(track.name, audioPath, "vorbis", static_cast<U32>(offset), track.order);
        // release() gives up the manifest's hold on the options. The length is set afterwards, so
        // that it lands in the options the track now has.
        made->setOptions(track.options.release());
        made->options()->set("file_length", QString::number(bytes));
        song->tracks()->add(made);
    }
    // Writes are buffered, so a full disk may show only here; close() would not report it.
    if (!audio.flush())
        throw ZelkError("Unable to write " + audioPath + ": " + audio.errorString());
    audio.close();
    song->complete();

    writeSong(out.temporaryPath(), song, SAVE_CHAINED);
    // What the player will read: refuse to put a file in place that does not read back.
    std::unique_ptr<Song> check(readSong(out.temporaryPath()));
    out.commit();

    // The counts come from the song as read back, not from the model that was written, and the
    // size is that of the committed file.
    return QString("Wrote %1: %2, %3, %4, %5, %6, %7 bytes")
        .arg(output, plural(check->tracks()->size(), "track"), plural(check->sections()->size(), "section"),
             plural(check->mixes()->size(), "mix"), plural(check->images()->size(), "image"),
             TimeFormat::frames(frames))
        .arg(QFileInfo(output).size());
}
