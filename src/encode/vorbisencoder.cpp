/*
 * Turns interleaved float frames into Ogg pages that gather in one output buffer. The constructor
 * sets up libvorbis and puts the three header packets out first; write() then feeds samples in
 * slices, and drain() moves finished blocks through packets into pages. finish() has to come last
 * and only once, because it marks the end of the signal and moves the buffer out to the caller.
 */
#include "encode/vorbisencoder.h"

#include "base/zelkassert.h"
#include "base/zelkerror.h"

#include <vorbis/vorbisenc.h>

#include <QCoreApplication>
#include <QString>

#include <algorithm>

struct VorbisEncoder::State
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
};

VorbisEncoder::VorbisEncoder(int channels, long rate, float quality)
    : _state(std::make_unique<State>()), _channels(channels)
{
    ZELK_ASSERT(channels > 0);
    vorbis_info_init(&_state->info);
    if (vorbis_encode_init_vbr(&_state->info, channels, rate, quality) != 0) {
        // The destructor does not run when the constructor throws, so the info is cleared here;
        // nothing else has been initialised yet.
        vorbis_info_clear(&_state->info);
        throw ZelkError(QCoreApplication::translate(
                            "VorbisEncoder",
                            "Unable to set up the Ogg Vorbis encoder for %1 channels at %2 Hz, quality %3")
                            .arg(channels)
                            .arg(rate)
                            .arg(quality));
    }
    vorbis_comment_init(&_state->comment);
    vorbis_analysis_init(&_state->dsp, &_state->info);
    vorbis_block_init(&_state->dsp, &_state->block);
    // A fixed serial keeps encodes of the same signal byte-identical.
    ogg_stream_init(&_state->stream, 0x5a454c4b);

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&_state->dsp, &_state->comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&_state->stream, &header);
    ogg_stream_packetin(&_state->stream, &commentHeader);
    ogg_stream_packetin(&_state->stream, &codeHeader);
    ogg_page page;
    // Flushing forces the headers out even if the last page is not full, because Vorbis requires
    // audio data to begin on a fresh page.
    while (ogg_stream_flush(&_state->stream, &page) != 0) {
        _output.append(reinterpret_cast<const char *>(page.header), page.header_len);
        _output.append(reinterpret_cast<const char *>(page.body), page.body_len);
    }
}

VorbisEncoder::~VorbisEncoder()
{
    // Teardown runs in reverse order of setup: the block refers to the dsp state, and that to the
    // info, so the info goes last.
    ogg_stream_clear(&_state->stream);
    vorbis_block_clear(&_state->block);
    vorbis_dsp_clear(&_state->dsp);
    vorbis_comment_clear(&_state->comment);
    vorbis_info_clear(&_state->info);
}

void VorbisEncoder::write(const float *interleaved, U32 frames)
{
    ZELK_ASSERT(!_finished);
    // libvorbisenc takes at most a few thousand frames per call comfortably; feed in slices.
    const U32 slice = 4096;
    // For example, 10000 frames go in as 4096, 4096 and 1808. Zero frames skip the loop, which
    // matters because telling libvorbis that 0 frames were written would end the stream.
    for (U32 done = 0; done < frames; done += slice) {
        const U32 n = std::min(slice, frames - done);
        float **channels = vorbis_analysis_buffer(&_state->dsp, static_cast<int>(n));
        const float *source = interleaved + static_cast<std::size_t>(done) * _channels;
        for (U32 i = 0; i < n; ++i) {
            // libvorbis wants one array per channel: in stereo, frame 3 of channel 1 comes from
            // source[7].
            for (int c = 0; c < _channels; ++c)
                channels[c][i] = source[static_cast<std::size_t>(i) * _channels + c];
        }
        vorbis_analysis_wrote(&_state->dsp, static_cast<int>(n));
        drain();
    }
}

QByteArray VorbisEncoder::finish()
{
    ZELK_ASSERT(!_finished);
    // A count of 0 marks the end of the signal, so that the drain after it also gets the last
    // blocks.
    vorbis_analysis_wrote(&_state->dsp, 0);
    drain();
    ogg_page page;
    // Pageout in drain() leaves a partly filled page behind; flush takes it out.
    while (ogg_stream_flush(&_state->stream, &page) != 0) {
        _output.append(reinterpret_cast<const char *>(page.header), page.header_len);
        _output.append(reinterpret_cast<const char *>(page.body), page.body_len);
    }
    _finished = true;
    return std::move(_output);
}

void VorbisEncoder::drain()
{
    ogg_packet packet;
    ogg_page page;
    // Takes out each block that the samples so far can complete; the rest wait in the dsp state
    // for the next call.
    while (vorbis_analysis_blockout(&_state->dsp, &_state->block) == 1) {
        vorbis_analysis(&_state->block, nullptr);
        vorbis_bitrate_addblock(&_state->block);
        while (vorbis_bitrate_flushpacket(&_state->dsp, &packet) != 0) {
            ogg_stream_packetin(&_state->stream, &packet);
            while (ogg_stream_pageout(&_state->stream, &page) != 0) {
                _output.append(reinterpret_cast<const char *>(page.header), page.header_len);
                _output.append(reinterpret_cast<const char *>(page.body), page.body_len);
            }
        }
    }
}

QByteArray VorbisEncoder::encode(const float *interleaved, U32 frames, int channels, long rate, float quality)
{
    VorbisEncoder encoder(channels, rate, quality);
    encoder.write(interleaved, frames);
    return encoder.finish();
}
