#include "audio/loadermanager.h"

#include "audio/vorbisloader.h"
#include "base/loadercallback.h"
#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "model/song.h"

namespace {

Logger &logger()
{
    static Logger &managerLogger = Logger::getLogger("zelk.loadermanager");
    return managerLogger;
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
        loader->addTrack(track);
        _loadersByTrack.insert_or_assign(track->name(), loader);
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
