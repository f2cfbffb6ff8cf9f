#pragma once

#include "audio/peakenvelope.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Song;

// The waveform overviews of the song on screen. setSong queues one job per track for worker
// threads of its own (as many as the machine has cores): a job reads the track's envelope from
// the disk cache, or decodes the track with a decoder of its own and stores the result
// there. envelopeReady(track) announces each one as it arrives, so blocks fill in while the
// grid stays responsive.
//
// The disk cache (one file per track, under directory()) is keyed by the song's identifier
// and the track's audio region, the file's identity included (path, size, modification
// time), so a changed file is never shown with an old waveform. Files are replaced
// atomically; a file that does not read back exactly (torn, altered, another version) is
// ignored and its envelope computed again.
//
// Threads: everything but the jobs runs on the GUI thread. The jobs hold copies of the
// tracks' names and regions, never the song, and never run on the audio callback. A new
// song cancels the jobs of the previous one (they stop within one decoded chunk) and drops
// whatever they still deliver. Jobs and results pass through _lock, a standard mutex, so
// that ThreadSanitizer sees every hand-over (the toolkit's own locks are invisible to it).
class EnvelopeCache : public QObject
{
    Q_OBJECT

public:
    // $XDG_CACHE_HOME/Zelk/envelopes (~/.cache/Zelk/envelopes when unset).
    static QString defaultDirectory();

    explicit EnvelopeCache(const QString &directory = defaultDirectory(), QObject *parent = nullptr);
    // Cancels and waits for the jobs.
    ~EnvelopeCache() override;

    const QString &directory() const { return _directory; }

    // Forgets the previous song's envelopes and starts the jobs for song (none for null).
    // A song with the same identifier, tracks and audio (regions and files unchanged) keeps
    // what it has: the document reports the same song again after many edits.
    void setSong(const Song *song);
    // The envelope of a track of the current song, or null until it has arrived (or when it
    // could not be made: the track's audio is unreadable).
    std::shared_ptr<const PeakEnvelope> envelope(const QString &track) const;

    // How the current song's envelopes were made so far.
    struct Counts
    {
        int fromDisk = 0;
        int computed = 0;
        int failed = 0;
    };
    Counts counts() const { return _counts; }
    // Blocks until every job has ended (tests, benchmarks, shutdown). Results still arrive
    // through the event loop.
    void waitForJobs();

signals:
    void envelopeReady(const QString &track);

private slots:
    // Posted by a worker that finished a job: takes the finished results.
    void slotTakeResults();

private:
    struct Job
    {
        unsigned generation = 0;
        std::shared_ptr<std::atomic<bool>> cancel;
        QString track;
        AudioRegion region;
        QByteArray key;
    };
    struct Result
    {
        unsigned generation = 0;
        QString track;
        std::shared_ptr<const PeakEnvelope> envelope; // null when it could not be made
        bool fromDisk = false;
        QString error;
    };
    void work();
    // Reads or makes one envelope; nothing when the job was cancelled.
    std::optional<Result> run(const Job &job) const;
    void cancelJobs();

    QString _directory;
    std::mutex _lock;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Job> _queue;
    std::vector<Result> _results;
    int _running = 0;
    bool _stopping = false;
    std::vector<std::thread> _workers;
    // Each track's name and cache key: what the current envelopes were made from.
    QStringList _fingerprint;
    unsigned _generation = 0;
    std::shared_ptr<std::atomic<bool>> _cancel;
    QHash<QString, std::shared_ptr<const PeakEnvelope>> _envelopes;
    Counts _counts;
};
