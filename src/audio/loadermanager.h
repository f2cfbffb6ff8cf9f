#pragma once

#include "base/types.h"

#include <QCoreApplication>
#include <QString>

#include <map>
#include <utility>
#include <vector>

class LoaderCallback;
class Song;
class Track;

// Decodes one track's encoded stream into interleaved stereo float frames (left, right;
// full scale +-1.0) at any frame position. Made and bound on the GUI thread; afterwards
// used only by the render path under the Player's lock. Holds no lock of its own.
//
// Threads: readFrames runs on the audio callback thread, where nothing may throw, allocate or
// log: a read reports its failure as a status, and the message is built afterwards, on the
// thread that reports it, from what the loader kept.
class Loader
{
public:
    virtual ~Loader() = default;

    // Binds the loader to the track and opens its decoder; throws a message on failure.
    virtual void addTrack(Track *track) = 0;
    // Writes exactly length frames (length × 2 floats) to buffer, starting at frame position of
    // the track's stream; frames beyond the stream's end are 0.0. False when the stream cannot
    // be read there: the buffer then holds silence and failure() says why. A read never
    // depends on where the previous one ended.
    virtual bool readFrames(U32 position, U32 length, float *buffer) = 0;
    // The message of the last failed read; not for the audio callback thread (it allocates).
    virtual QString failure() const
    {
        return QCoreApplication::translate("Loader", "Failure reading audio data");
    }
    // A read is about to jump to position (a loop coming round): makes it cheap where the
    // loader can, without changing what any read returns. Same threads as readFrames.
    virtual void prime(U32 position) { (void)position; }
    // Whether a read at position needs no seek (true for a loader that has no use for prime).
    virtual bool isReadyAt(U32 position) const
    {
        (void)position;
        return true;
    }
};

// One loader per encoded stream of a song, found by the name of the track it serves. Belongs
// to one Player.
class LoaderManager
{
public:
    LoaderManager() = default;
    // Destroys every loader it made or adopted.
    virtual ~LoaderManager();
    LoaderManager(const LoaderManager &) = delete;
    LoaderManager &operator=(const LoaderManager &) = delete;

    // GUI thread, under the Player's lock. Builds and binds the loader of every track of the
    // song (opening the streams on one thread per core), in track order, stepping callback
    // (may be null) once after each. Throws the first failure in track order; the loaders
    // built so far stay owned here, and only the tracks before it are bound.
    void init(Song *song, LoaderCallback *callback);

    // The loader of the track, or null. Allocates nothing: called on the audio callback thread.
    Loader *loaderFor(const QString &trackName) const;

    // Serves trackName with a loader made elsewhere (a test signal, a tool's own decoder);
    // takes ownership. Replaces the track's entry but keeps the replaced loader owned.
    void adopt(const QString &trackName, Loader *loader);

private:
    // The file and the byte offset of a stream, kept apart so that "take1" at 23 and "take"
    // at 123 are different streams.
    using SourceKey = std::pair<QString, U32>;
    struct Binding
    {
        Track *track;
        Loader *loader;
    };

    // The loader for track's stream, made on first use. Throws for a type without a loader
    // and for a stream that a bound or pending track already takes.
    Loader *loaderOf(Track *track, const std::vector<Binding> &pending);

    Song *_song = nullptr;
    std::map<SourceKey, Loader *> _loadersBySource;
    // Not a QHash: hashing a QString runs Qt's 256-bit vector code, which leaves the upper
    // register halves in use, and the decoder's SSE code that follows on the render path
    // then ran at half speed (measured on an AVX-512 processor).
    std::map<QString, Loader *> _loadersByTrack;
    // Loaders given by adopt, which have no source key.
    std::vector<Loader *> _adopted;
};
