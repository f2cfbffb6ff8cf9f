/*
 * Loads or computes one waveform envelope per track on worker threads and keeps the finished ones
 * for the GUI thread. setSong turns the tracks into jobs on _queue, work takes them off and calls
 * run without the lock, and the results travel back through _results and a queued call to
 * slotTakeResults. Two things retire old work: a cancel flag shared by the jobs of one song, and a
 * generation number that is compared when results arrive. _envelopes, _counts and _fingerprint are
 * touched outside the lock because the workers never use them.
 */
#include "gui/views/envelopecache.h"

#include "base/logger.h"
#include "model/song.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

namespace {

Logger &logger()
{
    static Logger &envelopeLogger = Logger::getLogger("zelk.gui.envelopecache");
    return envelopeLogger;
}

// What an envelope was made from; a file that changes in any of these is another file.
QByteArray cacheKey(const QString &songUuid, const AudioRegion &region)
{
    const QFileInfo info(region.file);
    const QString identity = QStringLiteral("%1\n%2\n%3\n%4\n%5\n%6")
                                 .arg(songUuid, info.absoluteFilePath())
                                 .arg(info.size())
                                 .arg(info.lastModified().toMSecsSinceEpoch())
                                 .arg(region.offset)
                                 .arg(region.length);
    return identity.toUtf8();
}

// A cache file larger than this is not one of ours (2^32 frames make 67 MB of peaks).
constexpr qint64 MAX_CACHE_FILE = 80 * 1024 * 1024;

} // namespace

QString EnvelopeCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Zelk/envelopes";
}

EnvelopeCache::EnvelopeCache(const QString &directory, QObject *parent)
    : QObject(parent), _directory(directory)
{
    // Creates the function's static logger now, before a worker thread can ask for it.
    logger();
}

EnvelopeCache::~EnvelopeCache()
{
    // Cancelling comes first, so that the joins below wait for the job in hand to notice its flag
    // and not for the whole queue.
    cancelJobs();
    {
        std::lock_guard guard(_lock);
        // Set under the lock: a worker that has just tested its wait condition and is about to
        // sleep would otherwise miss the wake-up and never be joined.
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread &worker : _workers)
        worker.join();
}

void EnvelopeCache::cancelJobs()
{
    std::lock_guard guard(_lock);
    if (_cancel)
        _cancel->store(true, std::memory_order_relaxed);
    // Running jobs hold their own reference to the flag, so it outlives this reset and they still
    // see it set.
    _cancel.reset();
    _queue.clear();
    // A job that finished before it saw the flag carries the old number, and slotTakeResults drops
    // its result.
    ++_generation;
}

void EnvelopeCache::setSong(const Song *song)
{
    std::vector<Job> jobs;
    QStringList fingerprint;
    if (song) {
        const QString uuid = song->uuid();
        for (const Track *track : song->tracks()->items()) {
            const AudioRegion region = AudioRegion::of(track);
            jobs.push_back({0, nullptr, track->name(), region, cacheKey(uuid, region)});
            fingerprint << track->name() << QString::fromUtf8(jobs.back().key);
        }
    }
    // Compared before anything is cancelled, so that reporting an unchanged song does not
    // interrupt jobs still under way. Track order counts as well, since the list is compared in
    // order.
    if (fingerprint == _fingerprint)
        return;
    cancelJobs();
    _fingerprint = fingerprint;
    _envelopes.clear();
    _counts = {};
    if (jobs.empty())
        return;
    {
        std::lock_guard guard(_lock);
        _cancel = std::make_shared<std::atomic<bool>>(false);
        for (Job &job : jobs) {
            job.generation = _generation;
            job.cancel = _cancel;
            _queue.push_back(std::move(job));
        }
        const size_t wanted = size_t(std::max(1, QThread::idealThreadCount()));
        // Workers are started by the first song that has tracks and then reused. A new one blocks
        // on _lock until this block ends, so it finds the queue filled.
        while (_workers.size() < wanted)
            _workers.emplace_back([this] { work(); });
    }
    _wake.notify_all();
}

void EnvelopeCache::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock guard(_lock);
            _wake.wait(guard, [this] { return _stopping || !_queue.empty(); });
            if (_stopping)
                return;
            job = std::move(_queue.front());
            _queue.pop_front();
            // Counted under the same lock as the removal; in between, waitForJobs would see an
            // empty queue with nothing running and return too early.
            ++_running;
        }
        std::optional<Result> result = run(job);
        std::lock_guard guard(_lock);
        --_running;
        if (result) {
            _results.push_back(std::move(*result));
            // Posted under the lock that slotTakeResults takes, so the hand-over is visible.
            QMetaObject::invokeMethod(this, "slotTakeResults", Qt::QueuedConnection);
        }
        // Signalled for cancelled jobs too, as they also bring _running down.
        _idle.notify_all();
    }
}

std::optional<EnvelopeCache::Result> EnvelopeCache::run(const Job &job) const
{
    if (job.cancel->load(std::memory_order_relaxed))
        return std::nullopt;
    Result result{job.generation, job.track, nullptr, false, QString()};
    // Hashing gives a name of fixed length without path separators, whatever the song identifier
    // and the file path contain.
    const QString path = _directory + "/" +
                         QCryptographicHash::hash(job.key, QCryptographicHash::Sha256).toHex() + ".envelope";
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly) && stored.size() <= MAX_CACHE_FILE) {
        if (std::optional<PeakEnvelope> read = PeakEnvelope::fromBytes(stored.readAll(), job.key)) {
            result.envelope = std::make_shared<const PeakEnvelope>(std::move(*read));
            result.fromDisk = true;
            return result;
        }
        logger().debug("Ignoring unreadable cache file " + path);
    }
    stored.close();
    try {
        std::optional<PeakEnvelope> made = PeakEnvelope::compute(job.region, job.cancel.get());
        if (!made)
            return std::nullopt;
        result.envelope = std::make_shared<const PeakEnvelope>(std::move(*made));
        QSaveFile out(path);
        // A failure to store is merely logged: the envelope is already in the result and is
        // delivered, and the next run computes it again. QSaveFile puts the file under its final
        // name on commit.
        if (!QDir().mkpath(_directory) || !out.open(QIODevice::WriteOnly) ||
            out.write(result.envelope->toBytes(job.key)) < 0 || !out.commit())
            logger().debug("Could not store " + path + ": " + out.errorString());
    } catch (const ZelkError &e) {
        result.error = e.message();
    }
    return result;
}

void EnvelopeCache::slotTakeResults()
{
    std::vector<Result> results;
    {
        std::lock_guard guard(_lock);
        // One call takes all that has gathered, so a later queued call may find the list empty and
        // do nothing. Swapping keeps the lock short and leaves it free while envelopeReady runs
        // its slots.
        results.swap(_results);
    }
    for (Result &result : results) {
        if (result.generation != _generation)
            continue;
        if (!result.envelope) {
            ++_counts.failed;
            logger().warn("No waveform for track " + result.track + ": " + result.error);
            continue;
        }
        ++(result.fromDisk ? _counts.fromDisk : _counts.computed);
        _envelopes.insert(result.track, std::move(result.envelope));
        emit envelopeReady(result.track);
    }
}

std::shared_ptr<const PeakEnvelope> EnvelopeCache::envelope(const QString &track) const
{
    return _envelopes.value(track);
}

void EnvelopeCache::waitForJobs()
{
    std::unique_lock guard(_lock);
    // The envelopes may not be in _envelopes yet when this returns, since slotTakeResults runs
    // from the event loop.
    _idle.wait(guard, [this] { return _queue.empty() && _running == 0; });
}
