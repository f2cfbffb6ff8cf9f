/*
 * Opens one audio file as a stem and delivers it as Ogg Vorbis, either by copying its bytes or by
 * decoding and encoding it again. The constructor tries a container first, then Ogg Vorbis, then
 * libsndfile, and settles the rate, the channels, the length at the song's rate and whether the
 * file is copied. For a stem that is not copied it keeps a PcmSource, from which encode() pulls
 * chunks, makes them stereo, resamples them if needed and feeds the encoder. The source is read
 * forwards and not rewound, so a stem can be encoded once.
 */
#include "songmaker/stem.h"

#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "encode/vorbisencoder.h"
#include "stems/audiostream.h"

#include <QFile>
#include <QIODevice>

#include <samplerate.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Decoded frames of a stem, interleaved, at the stem's own rate and channel count.
class PcmSource
{
public:
    virtual ~PcmSource() = default;
    // Up to `frames` frames into out (frames × channels floats); 0 at the end.
    virtual long read(float *out, long frames) = 0;
};

namespace {

// The song file addresses its audio with signed 32-bit byte positions.
constexpr qint64 MAX_STREAM_BYTES = 0x7fffffff;
constexpr long CHUNK = 4096;

// Also serves as the test for Ogg Vorbis: a file that does not open is no error here but leaves
// opened() false, so that the Stem constructor can go on to libsndfile.
class VorbisSource : public PcmSource
{
public:
    VorbisSource(const QString &path) : _path(path)
    {
        _opened = ov_fopen(QFile::encodeName(path).constData(), &_file) == 0;
    }
    ~VorbisSource() override
    {
        // ov_clear() closes the file as well. After a failed ov_fopen() there is nothing to
        // release.
        if (_opened)
            ov_clear(&_file);
    }
    bool opened() const { return _opened; }
    OggVorbis_File *file() { return &_file; }

    long read(float *out, long frames) override
    {
        float **pcm = nullptr;
        int link = 0;
        // May give fewer frames than asked for, as a read stops at a packet or stream boundary. A
        // gap in the data also comes back as a negative value, so it fails the stem and is not
        // skipped.
        const long got = ov_read_float(&_file, &pcm, static_cast<int>(frames), &link);
        if (got < 0)
            throw ZelkError("Unable to decode " + _path + ": the Ogg Vorbis data is damaged");
        // The library gives one array per channel, and this interleaves them: L0 L1 and R0 R1
        // become L0 R0 L1 R1. The Stem constructor has made sure that chained streams agree in
        // channels before a stem is decoded, so out is large enough throughout.
        const vorbis_info *info = ov_info(&_file, link);
        for (long i = 0; i < got; ++i) {
            for (int c = 0; c < info->channels; ++c)
                out[i * info->channels + c] = pcm[c][i];
        }
        return got;
    }

private:
    QString _path;
    OggVorbis_File _file;
    bool _opened = false;
};

class SndfileSource : public PcmSource
{
public:
    SndfileSource(const QString &path, SF_INFO *info)
    {
        // sf_open() fills the caller's info with the rate, channels, frames and format, which the
        // Stem constructor checks afterwards.
        _file = sf_open(QFile::encodeName(path).constData(), SFM_READ, info);
        if (!_file)
            throw ZelkError(path + ": not an audio file that can be read (" + sf_strerror(nullptr) + ")");
    }
    ~SndfileSource() override { sf_close(_file); }

    long read(float *out, long frames) override
    {
        return static_cast<long>(sf_readf_float(_file, out, frames));
    }

private:
    SNDFILE *_file;
};

// A stream of an MP4 or M4A file, through the stems library.
class ContainerSource : public PcmSource
{
public:
    explicit ContainerSource(std::unique_ptr<AudioStream> audio) : _audio(std::move(audio)) {}
    long read(float *out, long frames) override { return _audio->read(out, frames); }

private:
    std::unique_ptr<AudioStream> _audio;
};

QString formatName(int format)
{
    // The mask leaves only the container type, dropping the sample encoding. libsndfile's name is
    // cut at the first space, so "WAV (Microsoft)" becomes "WAV".
    SF_FORMAT_INFO info;
    info.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof(info)) == 0 && info.name)
        return QString(info.name).section(' ', 0, 0);
    return "audio";
}

QString channelText(int channels)
{
    return channels == 1   ? QString("mono")
           : channels == 2 ? QString("stereo")
                           : QString("%1 channels").arg(channels);
}

U32 framesAtSongRate(const QString &path, double frames, long rate)
{
    // Worked out in floating point, since the product can pass 32 bits: 480000 frames at 48000 Hz
    // give 480000 × 44100 / 48000 = 441000. The range is tested before the cast, because
    // converting a double that does not fit is undefined.
    const double result = std::round(frames * Stem::RATE / rate);
    if (result > 4294967295.0)
        throw ZelkError(path + ": too long for a song");
    return static_cast<U32>(result);
}

} // namespace

Stem::Stem(const QString &path, bool forceCopy, const QString &trackName, int stream) : _path(path)
{
    if (!QFile::exists(path))
        throw FileNotFoundException("Stem not found: " + path, path);

    // Only a container can hold a stream other than the first, so a stream number sends any file
    // this way.
    if (AudioStream::isContainer(path) || stream != 0) {
        if (forceCopy)
            throw ZelkError(path + ": \"copy\" needs an Ogg Vorbis file");
        // The limit given to measure() is the largest 32-bit count turned back into the file's own
        // rate: at 48000 Hz, 4294967295 × 48000 / 44100, about 4674794334 frames.
        auto audio = AudioStream::open(path, stream);
        // The song file counts frames in 32 bits.
        const long long frames = audio->measure(static_cast<long long>(4294967295.0 * audio->rate() / RATE));
        _rate = audio->rate();
        _channels = audio->channels();
        // Streams are numbered from 0 in the code and from 1 in the text: stream 1 reads ", stream
        // 2", and the first is not mentioned.
        _description = audio->description() + (stream ? QString(", stream %1").arg(stream + 1) : QString());
        _frames = framesAtSongRate(path, static_cast<double>(frames), _rate);
        _source = std::make_unique<ContainerSource>(std::move(audio));
        return;
    }

    auto vorbis = std::make_unique<VorbisSource>(path);
    if (vorbis->opened()) {
        OggVorbis_File *file = vorbis->file();
        const vorbis_info *first = ov_info(file, 0);
        const long links = ov_streams(file);
        for (long i = 1; i < links; ++i) {
            const vorbis_info *info = ov_info(file, static_cast<int>(i));
            // An Ogg file may chain several streams. encode() uses one resampling ratio and one
            // channel count for the whole stem, so a change in the middle could not be followed.
            if (info->rate != first->rate || info->channels != first->channels)
                throw ZelkError(path + ": the Ogg Vorbis streams in this file differ in rate or channels");
        }
        const ogg_int64_t total = ov_pcm_total(file, -1);
        if (total < 0)
            throw ZelkError(path + ": the length of the Ogg Vorbis data cannot be found");
        _rate = first->rate;
        _channels = first->channels;
        _description = QString("Ogg Vorbis, %1 Hz, %2").arg(_rate).arg(channelText(_channels));
        // Without being asked, only a single stereo stream at the song's rate is copied. With
        // "copy" set, chained or mono files are copied too, but the rate is still checked below.
        _copy = forceCopy || (links == 1 && _rate == RATE && _channels == 2);
        if (_copy) {
            // The player decodes at the song's rate and does not resample.
            for (long i = 0; i < links; ++i) {
                const vorbis_info *info = ov_info(file, static_cast<int>(i));
                if (info->rate != RATE)
                    throw ZelkError(
                        QString("%1%2: \"copy\" asks for this stream unchanged, but it is Ogg Vorbis "
                                "at %3 Hz, %4 and the player plays 44100 Hz streams only; leave out "
                                "\"copy\" to have it resampled")
                            .arg(trackName.isEmpty() ? QString() : "track \"" + trackName + "\", ", path)
                            .arg(info->rate)
                            .arg(channelText(info->channels)));
            }
            _frames = static_cast<U32>(std::min<ogg_int64_t>(total, 0xffffffff));
            if (total > 0xffffffff)
                throw ZelkError(path + ": too long for a song");
            if (QFile(path).size() > MAX_STREAM_BYTES)
                throw ZelkError(path + ": larger than a song can hold (2 GB)");
            // A copied stem returns without a _source, which is why encode() asserts that it is
            // not called for one.
            return;
        }
        if (_channels > 2)
            throw ZelkError(path + ": has " + channelText(_channels) + "; a stem must be mono or stereo");
        _frames = framesAtSongRate(path, static_cast<double>(total), _rate);
        _source = std::move(vorbis);
        return;
    }
    if (forceCopy)
        throw ZelkError(path + ": \"copy\" needs an Ogg Vorbis file");

    // Zeroed because libsndfile expects the format field to be 0 when it opens a file for reading.
    SF_INFO info = {};
    auto source = std::make_unique<SndfileSource>(path, &info);
    // Within these bounds the resampling ratio runs from 44100 / 768000, about 0.057, to 44.1,
    // which the resampler accepts. It also keeps a rate of 0 out of the divisions.
    if (info.samplerate < 1000 || info.samplerate > 768000)
        throw ZelkError(path + QString(": the sample rate %1 Hz is not supported").arg(info.samplerate));
    if (info.channels < 1 || info.channels > 2)
        throw ZelkError(path + ": has " + channelText(info.channels) + "; a stem must be mono or stereo");
    if (info.frames < 0)
        throw ZelkError(path + ": the length of the audio cannot be found");
    _rate = info.samplerate;
    _channels = info.channels;
    _description =
        QString("%1, %2 Hz, %3").arg(formatName(info.format)).arg(_rate).arg(channelText(_channels));
    _frames = framesAtSongRate(path, static_cast<double>(info.frames), _rate);
    _source = std::move(source);
}

// Defined here, where PcmSource is a complete type, so that the source a stem owns can be deleted.
Stem::~Stem() = default;

void Stem::copyTo(QIODevice &out, const std::function<void(double)> &progress)
{
    QFile in(_path);
    if (!in.open(QIODevice::ReadOnly))
        throw ZelkError("Unable to open " + _path + ": " + in.errorString());
    const qint64 size = in.size();
    std::vector<char> chunk(1 << 16);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = in.read(chunk.data(), std::min<qint64>(chunk.size(), size - done));
        // The loop runs only while bytes are still due, so a read of 0 means the file became
        // shorter. Without this check it would loop for ever.
        if (got <= 0)
            throw ZelkError("Unable to read " + _path + ": " + in.errorString());
        if (out.write(chunk.data(), got) != got)
            throw ZelkError("Unable to write the audio of " + _path + ": " + out.errorString());
        done += got;
        progress(static_cast<double>(done) / size);
    }
}

qint64 Stem::write(QIODevice &out, U32 frames, float quality, const std::function<void(double)> &progress)
{
    if (_copy) {
        // The device may already hold earlier tracks, so the bytes added are the difference in
        // position. A copied stem makes no use of frames and quality.
        const qint64 before = out.pos();
        copyTo(out, progress);
        return out.pos() - before;
    }
    const QByteArray ogg = encode(frames, quality, progress);
    if (out.write(ogg) != ogg.size())
        throw ZelkError("Unable to write the audio of " + _path + ": " + out.errorString());
    return ogg.size();
}

// Produces exactly the given number of stereo frames: what the stem has beyond that is cut off,
// and what it lacks is filled with silence.
QByteArray Stem::encode(U32 frames, float quality, const std::function<void(double)> &progress)
{
    ZELK_ASSERT(!_copy);
    VorbisEncoder encoder(2, RATE, quality);
    U32 written = 0;
    std::vector<float> silence;
    // Encodes stereo frames at the song's rate, keeping to the target length.
    auto encodeFrames = [&](const float *stereo, long count) {
        // With a target of 10000, two chunks of 4096 leave 1808, so a third is cut to 1808 and
        // later ones to 0. The written count thus never passes the target, and the subtraction
        // cannot go negative.
        const U32 n = static_cast<U32>(std::min<qint64>(count, static_cast<qint64>(frames) - written));
        if (n > 0)
            encoder.write(stereo, n);
        written += n;
    };

    std::vector<float> input(static_cast<std::size_t>(CHUNK) * _channels);
    std::vector<float> stereo(static_cast<std::size_t>(CHUNK) * 2);
    const double ratio = static_cast<double>(RATE) / _rate;
    // Room for one resampled chunk and some spare: at 48000 Hz, 4096 × 0.91875 is 3763.2, giving
    // 3764 + 64 = 3828 frames. Output beyond that is fetched by another turn of the loop in
    // resample.
    const long resampledCapacity = static_cast<long>(std::ceil(CHUNK * ratio)) + 64;
    std::vector<float> resampled(static_cast<std::size_t>(resampledCapacity) * 2);

    SRC_STATE *resampler = nullptr;
    if (_rate != RATE) {
        int error = 0;
        resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
        if (!resampler)
            throw ZelkError(QString("Unable to set up the resampler: ") + src_strerror(error));
    }
    // Frees the resampler on every way out, including an exception thrown by the progress
    // callback. At the song's own rate the pointer is null and nothing is deleted.
    std::unique_ptr<SRC_STATE, SRC_STATE *(*)(SRC_STATE *)> resamplerOwner(resampler, src_delete);

    auto resample = [&](const float *in, long count, bool last) {
        SRC_DATA data = {};
        data.data_in = in;
        data.input_frames = count;
        data.src_ratio = ratio;
        data.end_of_input = last ? 1 : 0;
        while (true) {
            data.data_out = resampled.data();
            data.output_frames = resampledCapacity;
            if (const int error = src_process(resampler, &data))
                throw ZelkError("Unable to resample " + _path + ": " + src_strerror(error));
            encodeFrames(resampled.data(), data.output_frames_gen);
            // Neither input taken nor output given would repeat for ever, so it is treated as a
            // failure.
            if (!last && data.input_frames_used == 0 && data.output_frames_gen == 0)
                throw ZelkError("Unable to resample " + _path + ": the resampler made no progress");
            data.data_in += data.input_frames_used * 2;
            data.input_frames -= data.input_frames_used;
            // An ordinary chunk is done when its input is used up. The last call goes on until no
            // output comes, because the filter still holds back frames from earlier chunks.
            if (data.input_frames == 0 && (!last || data.output_frames_gen == 0))
                break;
        }
    };

    // The stem's length back at its own rate, to match consumed: 441000 / 0.91875 = 480000. The
    // minimum of 1 avoids dividing by zero for an empty stem.
    const double expected = std::max(1.0, static_cast<double>(_frames) / ratio);
    qint64 consumed = 0;
    while (true) {
        const long got = _source->read(input.data(), CHUNK);
        if (got <= 0)
            break;
        for (long i = 0; i < got; ++i) {
            for (int c = 0; c < 2; ++c) {
                // Mono puts its one sample on both sides, since the resampler and the encoder are
                // set up for two channels.
                const float v = input[static_cast<std::size_t>(i) * _channels + (_channels == 1 ? 0 : c)];
                // A damaged float file must not reach the encoder's analysis.
                stereo[static_cast<std::size_t>(i) * 2 + c] = std::isfinite(v) ? v : 0.0f;
            }
        }
        if (resampler)
            resample(stereo.data(), got, false);
        else
            encodeFrames(stereo.data(), got);
        consumed += got;
        // Capped because more frames may be decoded than were expected. The callback may throw to
        // abandon the encoding, as the builder's workers do.
        progress(std::min(1.0, consumed / expected));
    }
    // Passes no new input; it only drains the frames the resampler still holds, which would
    // otherwise be missing from the end of the stem.
    if (resampler)
        resample(stereo.data(), 0, true);

    silence.assign(static_cast<std::size_t>(CHUNK) * 2, 0.0f);
    // Also makes up a frame or so lost to rounding in the resampler. For 44100 missing frames it
    // runs 11 times: ten full chunks make 40960, and encodeFrames cuts the last to 3140.
    while (written < frames)
        encodeFrames(silence.data(), CHUNK);
    progress(1.0);

    QByteArray ogg = encoder.finish();
    if (ogg.size() > MAX_STREAM_BYTES)
        throw ZelkError(_path + ": the encoded audio is larger than a song can hold (2 GB)");
    return ogg;
}
