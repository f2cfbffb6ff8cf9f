/*
 * Reads audio files as interleaved float frames through one interface with two readers. open()
 * picks by suffix: MP4-family files go through libavformat, libavcodec and libswresample, the rest
 * through libsndfile. Each reader sets its rate, channel count and description while opening, and
 * read() then delivers frames until none are left. measure() gives the length and, called before
 * the first read(), leaves reading at the first frame. containerStreams() stands apart: it lists
 * one name per audio stream, and a name's position in that list is the stream number open()
 * expects.
 */
#include "stems/audiostream.h"

#include "base/zelkerror.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <sndfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

namespace {

QString channelText(int channels)
{
    return channels == 1   ? QString("mono")
           : channels == 2 ? QString("stereo")
                           : QString("%1 channels").arg(channels);
}

// Reads one mono or stereo file with libsndfile, which also supplies its length.
class SndfileStream : public AudioStream
{
public:
    // A destructor doesn't run when its constructor throws, so each check after the open closes
    // the file by hand.
    explicit SndfileStream(const QString &path) : _path(path)
    {
        SF_INFO info = {};
        _file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!_file)
            throw ZelkError(path + ": not an audio file that can be read (" + sf_strerror(nullptr) + ")");
        if (info.samplerate < 1000 || info.samplerate > 768000) {
            sf_close(_file);
            throw ZelkError(path + QString(": the sample rate %1 Hz is not supported").arg(info.samplerate));
        }
        if (info.channels < 1 || info.channels > 2) {
            sf_close(_file);
            throw ZelkError(path + ": has " + channelText(info.channels) + "; a stem must be mono or stereo");
        }
        _rate = info.samplerate;
        _channels = info.channels;
        _frames = info.frames;
        SF_FORMAT_INFO format;
        format.format = info.format & SF_FORMAT_TYPEMASK;
        QString name = "audio";
        // Keeps the first word of libsndfile's name for the container, such as "WAV" from "WAV
        // (Microsoft)"; if the lookup fails, "audio" stands.
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &format, sizeof(format)) == 0 && format.name)
            name = QString(format.name).section(' ', 0, 0);
        const int sub = info.format & SF_FORMAT_SUBMASK;
        // Vorbis and Opus can share the Ogg container, so the subtype has to decide their names.
        if (sub == SF_FORMAT_VORBIS)
            name = "Ogg Vorbis";
        else if (sub == SF_FORMAT_OPUS)
            name = "Opus";
        else if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
            name = "MP3";
        _description = QString("%1, %2 Hz, %3").arg(name).arg(_rate).arg(channelText(_channels));
    }
    ~SndfileStream() override { sf_close(_file); }

    long read(float *out, long frames) override
    {
        const sf_count_t got = sf_readf_float(_file, out, frames);
        // Zero frames is both the normal end and a possible failure; the error state tells them
        // apart. Frames, not samples, are counted, so out needs frames times channels floats.
        if (got <= 0 && sf_error(_file) != SF_ERR_NO_ERROR)
            throw ZelkError(_path + ": unable to decode (" + sf_strerror(_file) + ")");
        return static_cast<long>(std::max<sf_count_t>(got, 0));
    }

    long long measure(long long maxFrames) override
    {
        // The length comes from the open call and nothing is decoded, so the read position stays
        // put.
        if (_frames < 0)
            throw ZelkError(_path + ": the length of the audio cannot be found");
        if (_frames > maxFrames)
            throw ZelkError(_path + ": too long");
        return _frames;
    }

private:
    QString _path;
    SNDFILE *_file = nullptr;
    long long _frames = 0;
};

// Only the MP4 family is handed to libavformat: its many other demuxers are no stem format.
constexpr const char *CONTAINER_FORMATS = "mov,mp4,m4a,3gp,3g2,mj2";
// A moov box larger than this is not read for its names.
constexpr qint64 MAX_METADATA_BOX = 16 << 20;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Owns an opened libavformat context with its streams probed, and closes it on destruction.
struct FormatContext
{
    AVFormatContext *context = nullptr;

    explicit FormatContext(const QString &path)
    {
        AVDictionary *options = nullptr;
        av_dict_set(&options, "format_whitelist", CONTAINER_FORMATS, 0);
        // Sets libavutil's log level for the whole process, not just this file.
        av_log_set_level(AV_LOG_QUIET);
        const int error =
            avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, &options);
        // libavformat leaves unused options in the dictionary, so it is freed whether or not the
        // open worked. A failed open has already freed the context, hence no close before the
        // throw.
        av_dict_free(&options);
        if (error < 0)
            throw ZelkError(path + ": not an MP4 or M4A file that can be read (" + avError(error) + ")");
        const int info = avformat_find_stream_info(context, nullptr);
        if (info < 0) {
            avformat_close_input(&context);
            throw ZelkError(path + ": unable to read the streams (" + avError(info) + ")");
        }
    }
    ~FormatContext() { avformat_close_input(&context); }
    FormatContext(const FormatContext &) = delete;
    FormatContext &operator=(const FormatContext &) = delete;

    // Maps audio stream numbers to libavformat's indices: video at 0 and audio at 1 and 2 give {1,
    // 2}, so audio stream 0 is index 1.
    std::vector<int> audioStreams() const
    {
        std::vector<int> streams;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                streams.push_back(static_cast<int>(i));
        }
        return streams;
    }
};

// Box headers of an MP4 file: the stem files of DJ software name their streams in a JSON
// document in moov/udta/stem. Sizes come from the file and are checked against what holds them.
struct Box
{
    QByteArray type;
    qint64 start = 0; // of the payload
    qint64 size = 0;  // of the payload
};

// Reads the box header at `at` and moves `at` past the box. With a 24-byte box at 100, the payload
// starts at 108, holds 16 bytes and `at` becomes 124. Returns false at the end or on a size that
// doesn't fit, leaving `at` alone.
bool nextBox(const QByteArray &data, qint64 &at, qint64 end, Box &box)
{
    if (end - at < 8)
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + at);
    quint64 size = (quint64(p[0]) << 24) | (quint64(p[1]) << 16) | (quint64(p[2]) << 8) | p[3];
    box.type = data.mid(at + 4, 4);
    qint64 header = 8;
    // Size 1 means the real size follows the type as 64 bits, making the header 16 bytes; size 0
    // means the box runs to the end of its holder.
    if (size == 1) {
        if (end - at < 16)
            return false;
        size = 0;
        for (int i = 0; i < 8; ++i)
            size = (size << 8) | p[8 + i];
        header = 16;
    } else if (size == 0) {
        size = static_cast<quint64>(end - at);
    }
    // Compared unsigned, before the cast, so a huge 64-bit size can't turn negative. Refusing
    // sizes below the header also guarantees that `at` advances, which ends the callers' loops.
    if (size < static_cast<quint64>(header) || size > static_cast<quint64>(end - at))
        return false;
    box.start = at + header;
    box.size = static_cast<qint64>(size) - header;
    at += static_cast<qint64>(size);
    return true;
}

// Looks at direct children only and takes the first of that type; found is untouched when there is
// none.
bool findChild(const QByteArray &data, qint64 start, qint64 size, const char *type, Box &found)
{
    qint64 at = start;
    Box box;
    while (nextBox(data, at, start + size, box)) {
        if (box.type == type) {
            found = box;
            return true;
        }
    }
    return false;
}

// Returns the names in file order, or an empty list on trouble, so that bad metadata costs only
// the names and not the file.
QStringList stemMetadataNames(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 fileSize = file.size();
    qint64 at = 0;
    // The top-level boxes are walked by their headers alone; only moov is read.
    for (int boxes = 0; fileSize - at >= 8 && boxes < 10000; ++boxes) {
        if (!file.seek(at))
            return {};
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return {};
        const auto *p = reinterpret_cast<const unsigned char *>(header.constData());
        quint64 size = (quint64(p[0]) << 24) | (quint64(p[1]) << 16) | (quint64(p[2]) << 8) | p[3];
        qint64 headerSize = 8;
        if (size == 1) {
            if (header.size() < 16)
                return {};
            size = 0;
            for (int i = 0; i < 8; ++i)
                size = (size << 8) | p[8 + i];
            headerSize = 16;
        } else if (size == 0) {
            size = static_cast<quint64>(fileSize - at);
        }
        if (size < static_cast<quint64>(headerSize) || size > static_cast<quint64>(fileSize - at))
            return {};
        if (header.mid(4, 4) == "moov") {
            if (static_cast<qint64>(size) > MAX_METADATA_BOX)
                return {};
            // The header bytes were already consumed: a 1000-byte moov needs 984 more. Joining
            // them keeps offsets counted from the start of the box.
            const QByteArray moov = file.read(static_cast<qint64>(size) - header.size());
            const QByteArray whole = header + moov;
            if (whole.size() != static_cast<qint64>(size))
                return {};
            // Any udta of moov may hold it (a muxer writes its own beside the stem writer's).
            qint64 inside = headerSize;
            Box box, stem;
            while (nextBox(whole, inside, whole.size(), box)) {
                if (box.type != "udta" || !findChild(whole, box.start, box.size, "stem", stem))
                    continue;
                const QJsonDocument json = QJsonDocument::fromJson(whole.mid(stem.start, stem.size));
                QStringList names;
                // An entry without a name still adds an empty string, so later names keep their
                // position.
                for (const QJsonValue &entry : json.object().value("stems").toArray())
                    names << entry.toObject().value("name").toString().trimmed();
                return names;
            }
            return {};
        }
        at += static_cast<qint64>(size);
    }
    return {};
}

// Decodes one audio stream of a container. decodeMore() feeds packets to the decoder, convert()
// appends the frames it returns to _pending as interleaved floats, and read() takes them from
// there, so callers can ask for sizes unrelated to the codec's frame size.
class ContainerStream : public AudioStream
{
public:
    ContainerStream(const QString &path, int stream) : _path(path) { openAt(stream); }
    ~ContainerStream() override { close(); }

    long read(float *out, long frames) override
    {
        long done = 0;
        while (done < frames) {
            if (_pendingAt < _pending.size()) {
                // _pending counts samples, so dividing by the channels gives frames: 4096 stereo
                // samples serve 2048 frames of an 8192-frame request, and the loop decodes more
                // for the rest.
                const std::size_t take = std::min<std::size_t>((_pending.size() - _pendingAt) / _channels,
                                                               static_cast<std::size_t>(frames - done));
                std::memcpy(out + done * _channels, _pending.data() + _pendingAt,
                            take * _channels * sizeof(float));
                _pendingAt += take * _channels;
                done += static_cast<long>(take);
                continue;
            }
            if (!decodeMore())
                break;
        }
        return done;
    }

    // Finds the length by decoding everything, then reopens the stream so that reading starts at
    // the first frame again. It counts from the current position, so it has to run before any
    // read().
    long long measure(long long maxFrames) override
    {
        std::vector<float> buffer(static_cast<std::size_t>(8192) * _channels);
        long long total = 0;
        while (const long got = read(buffer.data(), 8192)) {
            total += got;
            if (total > maxFrames)
                throw ZelkError(_path + ": too long");
        }
        const int index = _index;
        close();
        openAt(index);
        return total;
    }

private:
    void openAt(int stream)
    {
        _index = stream;
        _format = std::make_unique<FormatContext>(_path);
        const std::vector<int> streams = _format->audioStreams();
        if (streams.empty())
            throw ZelkError(_path + ": holds no audio");
        if (stream < 0 || stream >= static_cast<int>(streams.size()))
            throw ZelkError(_path + QString(": has no audio stream %1").arg(stream + 1));
        _stream = streams[static_cast<std::size_t>(stream)];
        for (unsigned i = 0; i < _format->context->nb_streams; ++i) {
            if (static_cast<int>(i) != _stream)
                _format->context->streams[i]->discard = AVDISCARD_ALL;
        }
        const AVCodecParameters *parameters = _format->context->streams[_stream]->codecpar;
        const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
        if (!codec)
            throw ZelkError(_path + ": the audio's codec (" + avcodec_get_name(parameters->codec_id) +
                            ") cannot be decoded here");
        _codec = avcodec_alloc_context3(codec);
        if (!_codec || avcodec_parameters_to_context(_codec, parameters) < 0)
            throw ZelkError(_path + ": unable to set up the decoder");
        if (const int error = avcodec_open2(_codec, codec, nullptr); error < 0)
            throw ZelkError(_path + ": unable to open the decoder (" + avError(error) + ")");
        const int inChannels = _codec->ch_layout.nb_channels;
        if (inChannels < 1 || _codec->sample_rate < 1000 || _codec->sample_rate > 768000)
            throw ZelkError(_path + ": the audio stream has no usable rate or channels");
        // More than two channels are mixed down to stereo by the resampler, while the description
        // keeps the real count.
        _channels = inChannels == 1 ? 1 : 2;
        _rate = _codec->sample_rate;
        _description = QString("%1 in %2, %3 Hz, %4")
                           .arg(QString(codec->name).toUpper(),
                                QFileInfo(_path).suffix().toUpper() == "M4A" ? "M4A" : "MP4")
                           .arg(_rate)
                           .arg(channelText(inChannels));
        _packet = av_packet_alloc();
        _frame = av_frame_alloc();
        if (!_packet || !_frame)
            throw ZelkError(_path + ": not enough memory to decode it");
        // measure() comes through here again, so the end-of-stream state of the first pass must be
        // cleared.
        _pending.clear();
        _pendingAt = 0;
        _flushed = false;
    }

    void close()
    {
        // Each free function also nulls its pointer, so a second close() does nothing and
        // convert() builds a new resampler after a reopen.
        swr_free(&_resampler);
        av_frame_free(&_frame);
        av_packet_free(&_packet);
        avcodec_free_context(&_codec);
        _format.reset();
    }

    // Converts a decoded frame to interleaved float of the stream's channel count.
    void convert()
    {
        if (_frame->sample_rate != _rate || _frame->ch_layout.nb_channels != _codec->ch_layout.nb_channels)
            throw ZelkError(_path + ": the audio changes its rate or channels midway");
        // Made once, from the first decoded frame, which is why a later change of rate or channels
        // is refused above. Input and output rates are equal, so it changes only sample format and
        // channel layout.
        if (!_resampler) {
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, _channels);
            if (swr_alloc_set_opts2(&_resampler, &outLayout, AV_SAMPLE_FMT_FLT, _rate, &_frame->ch_layout,
                                    static_cast<AVSampleFormat>(_frame->format), _rate, 0, nullptr) < 0 ||
                swr_init(_resampler) < 0)
                throw ZelkError(_path + ": unable to convert the decoded audio");
        }
        const int count = _frame->nb_samples;
        if (count <= 0)
            return;
        // Drops what read() has already taken, so the buffer holds only unread audio instead of
        // growing with the stream.
        _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(_pendingAt));
        _pendingAt = 0;
        const std::size_t before = _pending.size();
        const int capacity = count + 256;
        _pending.resize(before + static_cast<std::size_t>(capacity) * _channels);
        auto *out = reinterpret_cast<uint8_t *>(_pending.data() + before);
        const int made = swr_convert(_resampler, &out, capacity,
                                     const_cast<const uint8_t **>(_frame->extended_data), count);
        if (made < 0)
            throw ZelkError(_path + ": unable to convert the decoded audio");
        // Cuts the reserved room back to what was made: 1024 stereo frames reserve 2560 samples
        // and, if all come out, keep 2048.
        _pending.resize(before + static_cast<std::size_t>(made) * _channels);
    }

    // Decodes until some frames are pending; false at the end of the stream.
    bool decodeMore()
    {
        // Drains the decoder before feeding it: a packet is sent only after the decoder has asked
        // for input. One packet may give no frame or several.
        while (true) {
            const int received = avcodec_receive_frame(_codec, _frame);
            if (received == 0) {
                convert();
                av_frame_unref(_frame);
                if (_pending.size() > _pendingAt)
                    return true;
                continue;
            }
            if (received == AVERROR_EOF)
                return false;
            if (received != AVERROR(EAGAIN))
                throw ZelkError(_path + ": unable to decode the audio (" + avError(received) + ")");
            // Nothing is left to send after the flush, so a decoder still asking for input is
            // treated as finished.
            if (_flushed)
                return false;
            const int error = av_read_frame(_format->context, _packet);
            if (error == AVERROR_EOF) {
                // A null packet makes the decoder release the frames it still holds; without it
                // the tail of the audio would be lost.
                avcodec_send_packet(_codec, nullptr);
                _flushed = true;
                continue;
            }
            if (error < 0)
                throw ZelkError(_path + ": unable to read the audio (" + avError(error) + ")");
            if (_packet->stream_index == _stream) {
                const int sent = avcodec_send_packet(_codec, _packet);
                // A damaged packet is skipped, as players do; a failing decoder is not.
                if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) {
                    av_packet_unref(_packet);
                    throw ZelkError(_path + ": unable to decode the audio (" + avError(sent) + ")");
                }
            }
            // Frees the packet's data in each round, including packets of other streams, before
            // the next read reuses it.
            av_packet_unref(_packet);
        }
    }

    QString _path;
    // Position among the audio streams, as the caller gives it; _stream is libavformat's index.
    int _index = 0;
    int _stream = 0;
    std::unique_ptr<FormatContext> _format;
    AVCodecContext *_codec = nullptr;
    AVPacket *_packet = nullptr;
    AVFrame *_frame = nullptr;
    SwrContext *_resampler = nullptr;
    std::vector<float> _pending;
    // First unread position in _pending, counted in samples rather than frames.
    std::size_t _pendingAt = 0;
    bool _flushed = false;
};

} // namespace

// Judges by suffix alone, without opening the file; case doesn't matter.
bool AudioStream::isContainer(const QString &path)
{
    static const QStringList suffixes = {"mp4", "m4a", "m4b", "mov", "3gp"};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

QStringList AudioStream::containerStreams(const QString &path)
{
    if (!QFileInfo::exists(path))
        throw ZelkError(path + ": not found");
    FormatContext format(path);
    const std::vector<int> streams = format.audioStreams();
    if (streams.empty())
        throw ZelkError(path + ": holds no audio");
    // The stem metadata names the tracks, not the mix in the first stream.
    const QStringList stemNames = stemMetadataNames(path);
    // Five streams and four names mean the first is the mix: shift is 1, stream 0 gets no stem
    // name and stream 1 takes stemNames[0]. Without that difference of one, names are matched from
    // stream 0.
    const qsizetype shift = stemNames.size() + 1 == static_cast<qsizetype>(streams.size()) ? 1 : 0;
    QStringList names;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const qsizetype named = static_cast<qsizetype>(i) - shift;
        QString name = named >= 0 && named < stemNames.size() ? stemNames[named] : QString();
        // Else the stream's title, or its handler's name unless that is a muxer's default
        // ("SoundHandler", "Core Media Audio").
        const AVDictionary *metadata = format.context->streams[streams[i]]->metadata;
        // The title comes first and a name once found is kept, so handler_name is a last resort.
        // Only handler names are tested against the generic pattern: a title "Sound FX" stays.
        for (const char *key : {"title", "handler_name"}) {
            const AVDictionaryEntry *entry = av_dict_get(metadata, key, nullptr, 0);
            const QString value = entry ? QString::fromUtf8(entry->value).trimmed() : QString();
            static const QRegularExpression generic("handler|media|gpac|sound|audio|^mp4|^isom",
                                                    QRegularExpression::CaseInsensitiveOption);
            if (name.isEmpty() && !value.isEmpty() &&
                !(QString(key) == "handler_name" && value.contains(generic)))
                name = value;
        }
        // May be empty if nothing named the stream; the list still has one entry per stream.
        names << name.left(200);
    }
    return names;
}

std::unique_ptr<AudioStream> AudioStream::open(const QString &path, int stream)
{
    if (!QFileInfo::exists(path))
        throw ZelkError(path + ": not found");
    if (isContainer(path))
        return std::make_unique<ContainerStream>(path, stream);
    if (stream != 0)
        throw ZelkError(path + QString(": has no audio stream %1").arg(stream + 1));
    return std::make_unique<SndfileStream>(path);
}
