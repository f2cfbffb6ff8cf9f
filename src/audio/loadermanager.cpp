#include "audio/loadermanager.h"

#include "audio/vorbisloader.h"
#include "base/loadercallback.h"
#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "model/song.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <thread>
#include <vector>

namespace {

Logger &logger()
{
    static Logger &managerLogger = Logger::getLogger("zelk.loadermanager");
    return managerLogger;
}

// A stream cut short (a file cut mid-packet) plays silence after its last whole page. Said
// here, on the GUI thread, since the render path may not log.
void warnIfCutShort(const Song *song, const Track *track, Loader *loader)
{
    auto *vorbis = dynamic_cast<VorbisLoader *>(loader);
    if (!vorbis)
        return;
    qint64 needed = 0;
    const QString name = track->name();
    for (const Section *section : song->sections()->items()) {
        if (const ZelkMap<Part> *parts = section->parts()->find(name)) {
            for (const Part *part : parts->items())
                needed = std::max<qint64>(needed, qint64(section->position()) + part->end());
        }
    }
    if (vorbis->totalFrames() <= 0 && needed > 0) {
        // The decoder finds no last page to count frames from: the stream was cut.
        logger().warn(QString("The audio of track %1 has no end that can be read; it is cut short "
                              "after frame %2, and plays silence from there")
                          .arg(name)
                          .arg(vorbis->framesInWholePages()));
    } else if (vorbis->totalFrames() < needed) {
        logger().warn(QString("The audio of track %1 ends at frame %2, before frame %3 where its parts end; "
                              "it plays silence from there")
                          .arg(name)
                          .arg(vorbis->totalFrames())
                          .arg(needed));
    }
}

} // namespace

LoaderManager::~LoaderManager()
{
    for (auto &entry : _loadersBySource)
        delete entry.second;
    for (Loader *loader : _adopted)
        delete loader;
}

Loader *LoaderManager::loaderOf(Track *track, const std::vector<Binding> &pending)
{
    const SourceKey key(track->audioFile(), track->offset());
    auto found = _loadersBySource.find(key);
    if (found == _loadersBySource.end()) {
        const QString type = track->audioType();
        if (type != "vorbis")
            throw ZelkError(
                QCoreApplication::translate("LoaderManager", "Loader for type %1 not found").arg(type));
        logger().debug("Creating VorbisLoader for file: " + track->audioFile());
        found = _loadersBySource.emplace(key, new VorbisLoader).first;
    }
    Loader *loader = found->second;
    auto sharedWith = [&](const QString &name) {
        return ZelkError(QCoreApplication::translate(
                             "LoaderManager",
                             "Tracks %1 and %2 both take their audio from %3 at byte %4; each track "
                             "needs a stream of its own")
                             .arg(name, track->name(), track->audioFile(), QString::number(track->offset())));
    };
    for (const auto &[name, bound] : _loadersByTrack) {
        if (bound == loader)
            throw sharedWith(name);
    }
    for (const Binding &earlier : pending) {
        if (earlier.loader == loader)
            throw sharedWith(earlier.track->name());
    }
    return loader;
}

void LoaderManager::init(Song *song, LoaderCallback *callback)
{
    logger().debug("init");
    ZELK_ASSERT(song);
    _song = song;
    // Every track's loader is found first: the checks are cheap, opening the streams is not.
    // A track that fails them ends the list; its failure is thrown after the tracks before it
    // are opened, as if they were taken one at a time.
    std::vector<Binding> bindings;
    std::exception_ptr refused;
    try {
        for (Track *track : song->tracks()->items())
            bindings.push_back({track, loaderOf(track, bindings)});
    } catch (const ZelkError &) {
        refused = std::current_exception();
    }

    // Opening a stream (reading it into memory, the decoder reading its headers and finding
    // its end) is independent work: done on one thread per core, while this thread takes the
    // tracks in order as they are ready, and stops at the first that failed.
    const size_t count = bindings.size();
    std::vector<std::promise<void>> opened(count);
    std::vector<std::future<void>> ready;
    for (std::promise<void> &p : opened)
        ready.push_back(p.get_future());
    std::atomic<size_t> next{0};
    auto open = [&] {
        for (size_t i = next++; i < count; i = next++) {
            try {
                bindings[i].loader->addTrack(bindings[i].track);
                opened[i].set_value();
            } catch (...) {
                opened[i].set_exception(std::current_exception());
            }
        }
    };
    // Last, so that leaving this function by any road joins the threads before the state
    // they share goes.
    std::vector<std::jthread> threads;
    const size_t threadCount = std::min<size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    for (size_t t = 0; t < threadCount; ++t)
        threads.emplace_back(open);

    for (size_t i = 0; i < count; ++i) {
        try {
            ready[i].get();
        } catch (...) {
            next = count;
            throw;
        }
        const Binding &b = bindings[i];
        _loadersByTrack.insert_or_assign(b.track->name(), b.loader);
        warnIfCutShort(song, b.track, b.loader);
        if (callback)
            callback->step();
    }
    if (refused)
        std::rethrow_exception(refused);
}

Loader *LoaderManager::loaderFor(const QString &trackName) const
{
    const auto found = _loadersByTrack.find(trackName);
    return found == _loadersByTrack.end() ? nullptr : found->second;
}

void LoaderManager::adopt(const QString &trackName, Loader *loader)
{
    ZELK_ASSERT(loader);
    _adopted.push_back(loader);
    _loadersByTrack.insert_or_assign(trackName, loader);
}
