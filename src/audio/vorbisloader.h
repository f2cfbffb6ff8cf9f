#pragma once

#include "audio/loadermanager.h"
#include "base/types.h"

#include <QString>

#include <vorbis/vorbisfile.h>

#include <atomic>
#include <memory>

class PrefaultedBuffer;
class Track;
class VirtualFile;

// Decodes one track's Ogg Vorbis stream, which lies in the byte region [offset, offset +
// length) of a file, with libvorbisfile. A stream on disk is copied into memory when the
// track is added, so that playback never waits on the disk; a file already in memory is
// decoded in place. The decoder only ever sees the region.
//
// It keeps two decoders over the same bytes. A read goes to whichever stands at its frame; the
// other one can be primed (positioned ahead of time) where a jump will land, such as the start
// of a loop, so that the jump costs no seek when it comes.
class VorbisLoader : public Loader
{
public:
    static constexpr long SAMPLE_RATE = 44100;

    VorbisLoader();
    ~VorbisLoader() override;
    VorbisLoader(const VorbisLoader &) = delete;
    VorbisLoader &operator=(const VorbisLoader &) = delete;

    // GUI thread. Throws a message when the loader already serves a track, the track has no
    // "file_length" option, the region does not fit in the file, the data is not an Ogg
    // Vorbis stream, or a link of it is not at 44,100 Hz. A failed call leaves the track
    // remembered and no file open, so the loader cannot be given another.
    void addTrack(Track *track) override;
    // Called on the audio callback thread (or the export loop) under the Player's lock. A
    // one-channel stream plays its channel on both sides. Allocates nothing and throws
    // nothing: a failed read or seek is kept for failure().
    bool readFrames(U32 position, U32 length, float *buffer) override;
    // "Failure reading data from file: FILE" or "Failure seeking in file: FILE -> REASON".
    QString failure() const override;
    // Render path, under the Player's lock (or the GUI thread holding it). Seeks the decoder
    // that the last read did not use to position; a failed seek leaves it unprimed (the read
    // that comes there seeks and reports).
    void prime(U32 position) override;
    bool isReadyAt(U32 position) const override;

    // Byte offset of the stream within the file the decoder reads (0 once copied to memory).
    U32 offset() const { return _offset; }
    // The stream's length in frames, as the decoder reported it when opened; below 0 when
    // it finds no end (the stream is cut short).
    qint64 totalFrames() const { return _totalFrames; }
    // The frames the stream holds up to its last whole page, counted from its pages: where a
    // stream cut short falls silent. GUI thread; the decoder's place is kept.
    qint64 framesInWholePages();

    // Seeks made by reads so far (priming not counted); for tests and the benchmark.
    U32 readSeeks() const { return _readSeeks; }

    // Whether readFrames may leave out the seek when the decoder already stands at the
    // requested frame (on by default). The output is the same either way; tests compare.
    static void setSkipRedundantSeeks(bool skip)
    {
        _skipRedundantSeeks.store(skip, std::memory_order_relaxed);
    }

private:
    // One decoder with its own reading place in the region.
    struct Decoder
    {
        VorbisLoader *owner = nullptr;
        VirtualFile *file = nullptr;
        // Read position of the decoder, in bytes from the start of the region.
        U32 position = 0;
        OggVorbis_File vf;
        bool open = false;
        // The last read or priming ended normally, so the decoder's place can be trusted.
        bool continuing = false;

        // Whether a read at frame may go on from here without a seek.
        bool standsAt(U32 frame) const;
    };

    static size_t readCallback(void *ptr, size_t size, size_t count, void *source);
    static int seekCallback(void *source, ogg_int64_t offset, int whence);
    static int closeCallback(void *source);
    static long tellCallback(void *source);

    void closeAll();
    static void close(Decoder &d);
    // Opens d over the region of file (taking it); throws as addTrack does.
    void open(Decoder &d, VirtualFile *file);
    // Decodes the first WARM_UP_FRAMES of d and goes back to the start.
    static constexpr long WARM_UP_FRAMES = 16384;
    static void warmUp(Decoder &d);
    // Silences the buffer and keeps the failure (seekResult 0: a failed read); false.
    bool failed(float *buffer, U32 length, int seekResult);

    static std::atomic<bool> _skipRedundantSeeks;

    QString _fileName;
    Track *_track = nullptr;
    U32 _offset = 0;
    U32 _length = 0;
    qint64 _totalFrames = 0;
    std::unique_ptr<PrefaultedBuffer> _data;
    Decoder _decoders[2];
    // The decoder the last read used; the other is the one primed.
    Decoder *_active = &_decoders[0];
    U32 _readSeeks = 0;
    // The last failure of a read, for failure(): the seek's result, or 0 for the decoding.
    bool _failed = false;
    int _failedSeek = 0;
};
