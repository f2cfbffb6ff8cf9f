#pragma once

#include "base/types.h"

#include <QByteArray>

#include <memory>

// Encodes interleaved float PCM (full scale +-1.0) into one Ogg Vorbis stream held in memory.
// Used by the producer tool, the benchmarks and the tests to make real song audio.
class VorbisEncoder
{
public:
    // quality is libvorbisenc's VBR quality, -0.1 to 1.0 (0.4 is near 128 kbit/s for stereo).
    // Throws a message when libvorbisenc refuses the parameters.
    VorbisEncoder(int channels, long rate, float quality);
    ~VorbisEncoder();
    VorbisEncoder(const VorbisEncoder &) = delete;
    VorbisEncoder &operator=(const VorbisEncoder &) = delete;

    // May be called any number of times; frames of `channels` samples each.
    void write(const float *interleaved, U32 frames);
    // Ends the stream and returns all encoded bytes. The encoder cannot be written to afterwards.
    QByteArray finish();

    static QByteArray encode(const float *interleaved, U32 frames, int channels, long rate, float quality);

private:
    void drain();

    struct State;
    std::unique_ptr<State> _state;
    int _channels;
    QByteArray _output;
    bool _finished = false;
};
