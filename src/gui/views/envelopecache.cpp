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

#ifdef __linux__
#include <sys/resource.h>
#endif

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

// The jobs yield to the audio callback and the GUI thread when the cores are busy (on Linux
// the nice value is per thread); on idle cores they run at full speed.
void lowerThisThreadsPriority()
{
#ifdef __linux__
    if (getpriority(PRIO_PROCESS, 0) < 10)
        setpriority(PRIO_PROCESS, 0, 10);
#endif
}

// A cache file larger than this is not one of ours (2^32 frames make 67 MB of peaks).
constexpr qint64 MAX_CACHE_FILE = 80 * 1024 * 1024;

} // namespace

struct EnvelopeCache::Job
{
    // Outlives every job: its destructor waits for them.
    EnvelopeCache *owner;
    unsigned generation;
    std::shared_ptr<std::atomic<bool>> cancel;
    QString directory;
    QString track;
    AudioRegion region;
    QByteArray key;
};

QString EnvelopeCache::defaultDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Zelk/envelopes";
}

EnvelopeCache::EnvelopeCache(const QString &directory, QObject *parent) : QObject(parent), _directory(directory)
{
    _pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    logger();
}

EnvelopeCache::~EnvelopeCache()
{
    cancelJobs();
    _pool.waitForDone();
}

void EnvelopeCache::cancelJobs()
{
    if (_cancel)
        _cancel->store(true, std::memory_order_relaxed);
    _cancel.reset();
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
            jobs.push_back({this, 0, nullptr, _directory, track->name(), region, cacheKey(uuid, region)});
            fingerprint << track->name() << QString::fromUtf8(jobs.back().key);
        }
    }
    if (fingerprint == _fingerprint)
        return;
    cancelJobs();
    _fingerprint = fingerprint;
    _envelopes.clear();
    _counts = {};
    if (jobs.empty())
        return;
    _cancel = std::make_shared<std::atomic<bool>>(false);
    for (Job &job : jobs) {
        job.generation = _generation;
        job.cancel = _cancel;
        _pool.start([job] { run(job); });
    }
}

void EnvelopeCache::run(const Job &job)
{
    if (job.cancel->load(std::memory_order_relaxed))
        return;
    lowerThisThreadsPriority();
    std::shared_ptr<const PeakEnvelope> envelope;
    bool fromDisk = false;
    QString error;
    const QByteArray &key = job.key;
    const QString path =
        job.directory + "/" + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex() + ".envelope";
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly) && stored.size() <= MAX_CACHE_FILE) {
        if (std::optional<PeakEnvelope> read = PeakEnvelope::fromBytes(stored.readAll(), key)) {
            envelope = std::make_shared<const PeakEnvelope>(std::move(*read));
            fromDisk = true;
        } else {
            logger().debug("Ignoring unreadable cache file " + path);
        }
    }
    stored.close();
    if (!envelope) {
        try {
            std::optional<PeakEnvelope> made = PeakEnvelope::compute(job.region, job.cancel.get());
            if (!made)
                return;
            envelope = std::make_shared<const PeakEnvelope>(std::move(*made));
            QSaveFile out(path);
            if (!QDir().mkpath(job.directory) || !out.open(QIODevice::WriteOnly) ||
                out.write(envelope->toBytes(key)) < 0 || !out.commit())
                logger().debug("Could not store " + path + ": " + out.errorString());
        } catch (const ZelkError &e) {
            error = e.message();
        }
    }
    // Queued to the cache's thread; dropped if the cache is gone by then.
    QMetaObject::invokeMethod(
        job.owner,
        [owner = job.owner, generation = job.generation, track = job.track, envelope, fromDisk, error] {
            owner->deliver(generation, track, envelope, fromDisk, error);
        },
        Qt::QueuedConnection);
}

void EnvelopeCache::deliver(unsigned generation, const QString &track, std::shared_ptr<const PeakEnvelope> envelope,
                            bool fromDisk, const QString &error)
{
    if (generation != _generation)
        return;
    if (!envelope) {
        ++_counts.failed;
        logger().warn("No waveform for track " + track + ": " + error);
        return;
    }
    ++(fromDisk ? _counts.fromDisk : _counts.computed);
    _envelopes.insert(track, std::move(envelope));
    emit envelopeReady(track);
}

std::shared_ptr<const PeakEnvelope> EnvelopeCache::envelope(const QString &track) const
{
    return _envelopes.value(track);
}

void EnvelopeCache::waitForJobs()
{
    _pool.waitForDone();
}
