#pragma once

#include "base/types.h"

#include <QString>

#include <functional>
#include <memory>

class QIODevice;
class PcmSource;

// A track's recording as the producer delivers it. An Ogg Vorbis file that is already what a
// song holds (one stream, 44,100 Hz, stereo) is copied byte for byte; anything else that
// libsndfile or libvorbisfile reads (WAV, FLAC, AIFF, Vorbis at another rate or channel
// count; MP3, Opus; a stream of an MP4 or M4A file) is decoded, turned into stereo,
// resampled to 44,100 Hz and encoded afresh.
class Stem
{
public:
    static constexpr long RATE = 44100;

    // Opens and measures the file. forceCopy copies any Ogg Vorbis file at 44,100 Hz unchanged
    // whatever its channels (so that an unpacked song rebuilds with the same bytes); a stream
    // at another rate, which the player would refuse, is refused. Throws a message naming the
    // file (and trackName, when given).
    // stream: the audio stream of an MP4 or M4A file (0 for other files).
    Stem(const QString &path, bool forceCopy, const QString &trackName = QString(), int stream = 0);
    ~Stem();
    Stem(const Stem &) = delete;
    Stem &operator=(const Stem &) = delete;

    const QString &path() const { return _path; }
    bool copiesBytes() const { return _copy; }
    // Length in frames at 44,100 Hz (after resampling).
    U32 frames() const { return _frames; }
    // "FLAC, 48000 Hz, mono" and the like.
    const QString &description() const { return _description; }

    // Writes the track's Ogg Vorbis stream to out and returns its length in bytes. An encoded
    // stem is cut or padded with silence to exactly `frames` frames; a copied one is written
    // as it is. progress receives the fraction done, 0 to 1. Throws a message on failure.
    qint64 write(QIODevice &out, U32 frames, float quality, const std::function<void(double)> &progress);
    // The encoded stream of a stem that is not copied, as write() makes it. Stems are
    // independent: different stems may encode on different threads at once.
    QByteArray encode(U32 frames, float quality, const std::function<void(double)> &progress);

private:
    void copyTo(QIODevice &out, const std::function<void(double)> &progress);

    QString _path;
    bool _copy = false;
    U32 _frames = 0;
    long _rate = RATE;
    int _channels = 2;
    QString _description;
    std::unique_ptr<PcmSource> _source;
};
