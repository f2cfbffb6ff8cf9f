#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// One decoded audio stream of a stem file, interleaved float frames at the file's own rate, one
// or two channels (a file with more is refused, except an MP4 stream, which is mixed down to
// two). WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3 are read through libsndfile; MP4 and M4A
// files (AAC, ALAC; the stem files of DJ software) through libavformat and libavcodec.
// Everything read is untrusted: failures are ZelkError messages naming the file.
class AudioStream
{
public:
    virtual ~AudioStream() = default;

    int channels() const { return _channels; }
    long rate() const { return _rate; }
    // "FLAC, 48000 Hz, mono" and the like.
    const QString &description() const { return _description; }

    // Up to `frames` frames into out (frames × channels floats); 0 at the end. Throws on damage.
    virtual long read(float *out, long frames) = 0;
    // The length in frames at the stream's rate. May decode the whole stream once (MP4), then
    // starts it again; throws when it is longer than maxFrames.
    virtual long long measure(long long maxFrames) = 0;

    // Whether the file is one for libavformat (by its name: .mp4, .m4a and the like).
    static bool isContainer(const QString &path);
    // The audio streams of a container file, in file order, named from the file's stem
    // metadata where it has any (an empty name where not). Throws when the file cannot be
    // read or holds no audio.
    static QStringList containerStreams(const QString &path);
    // Opens the file; stream is the audio stream (counted among the audio streams only) of a
    // container and must be 0 for other files.
    static std::unique_ptr<AudioStream> open(const QString &path, int stream = 0);

protected:
    int _channels = 2;
    long _rate = 44100;
    QString _description;
};
