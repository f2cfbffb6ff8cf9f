#include "audio/loadermanager.h"

#include "audio/vorbisloader.h"
#include "base/loadercallback.h"
#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "model/song.h"

#include <algorithm>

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

void LoaderManager::init(Song *song, LoaderCallback *callback)
{
    logger().debug("init");
    ZELK_ASSERT(song);
    _song = song;
    for (Track *track : song->tracks()->items()) {
        const SourceKey key(track->audioFile(), track->offset());
        auto found = _loadersBySource.find(key);
        if (found == _loadersBySource.end()) {
            const QString type = track->audioType();
            if (type != "vorbis")
                throw ZelkError("Loader for type " + type + " not found");
            logger().debug("Creating VorbisLoader for file: " + track->audioFile());
            found = _loadersBySource.emplace(key, new VorbisLoader).first;
        }
        Loader *loader = found->second;
        for (const auto &[name, bound] : _loadersByTrack) {
            if (bound == loader) {
                throw ZelkError(
                    QString("Tracks %1 and %2 both take their audio from %3 at byte %4; each track "
                            "needs a stream of its own")
                        .arg(name, track->name(), track->audioFile())
                        .arg(track->offset()));
            }
        }
        loader->addTrack(track);
        _loadersByTrack.insert_or_assign(track->name(), loader);
        warnIfCutShort(song, track, loader);
        if (callback)
            callback->step();
    }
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
