#include "output/audiowriter.h"

#include "base/replacingfile.h"
#include "base/zelkerror.h"
#include "output/replaygaintags.h"
#include "output/resampler.h"
#include "output/wavwriter.h"

#include <sndfile.h>

#include <QCoreApplication>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct FormatName
{
    const char *name;
    ExportFormat::Kind kind;
    int bits;
    // Whether a file's extension names it.
    bool extension;
};

const FormatName FORMAT_NAMES[] = {
    {"wav", ExportFormat::Wav, 16, true},    {"wav24", ExportFormat::Wav, 24, false},
    {"flac", ExportFormat::Flac, 16, true},  {"flac24", ExportFormat::Flac, 24, false},
    {"ogg", ExportFormat::Vorbis, 16, true}, {"vorbis", ExportFormat::Vorbis, 16, false},
    {"oga", ExportFormat::Vorbis, 16, true}, {"opus", ExportFormat::Opus, 16, true},
    {"mp3", ExportFormat::Mp3, 16, true},
};

QString pipeClosed()
{
    return QCoreApplication::translate(
        "AudioWriter", "Unable to write to standard output: the program reading it closed the pipe");
}

// Opus has no 44.1 kHz: the encoder takes 48 kHz.
constexpr int OPUS_RATE = 48000;

// A VirtualFile as libsndfile's file, so that the encoded file is written beside its target
// and renamed into place like every other file this program writes.
sf_count_t fileLength(void *data)
{
    auto *file = static_cast<VirtualFile *>(data);
    const long at = file->ftell();
    if (at < 0 || file->fseek(0, 2) != 0)
        return -1;
    const long length = file->ftell();
    file->fseek(at, 0);
    return length;
}

sf_count_t fileSeek(sf_count_t offset, int whence, void *data)
{
    auto *file = static_cast<VirtualFile *>(data);
    if (file->fseek(long(offset), whence) != 0)
        return -1;
    return file->ftell();
}

sf_count_t fileRead(void *buffer, sf_count_t count, void *data)
{
    return sf_count_t(static_cast<VirtualFile *>(data)->fread(buffer, 1, size_t(count)));
}

sf_count_t fileWrite(const void *buffer, sf_count_t count, void *data)
{
    return sf_count_t(static_cast<VirtualFile *>(data)->fwrite(buffer, 1, size_t(count)));
}

sf_count_t fileTell(void *data)
{
    return static_cast<VirtualFile *>(data)->ftell();
}

// An encoded file kept in memory until it is finished, for a file that is changed after the
// encoder is done with it.
struct MemoryFile
{
    QByteArray bytes;
    sf_count_t at = 0;
};

sf_count_t memoryLength(void *data)
{
    return static_cast<MemoryFile *>(data)->bytes.size();
}

sf_count_t memorySeek(sf_count_t offset, int whence, void *data)
{
    auto *file = static_cast<MemoryFile *>(data);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->at : file->bytes.size();
    if (base + offset < 0)
        return -1;
    file->at = base + offset;
    return file->at;
}

sf_count_t memoryRead(void *buffer, sf_count_t count, void *data)
{
    auto *file = static_cast<MemoryFile *>(data);
    const sf_count_t n = std::clamp<sf_count_t>(file->bytes.size() - file->at, 0, count);
    std::memcpy(buffer, file->bytes.constData() + file->at, size_t(n));
    file->at += n;
    return n;
}

sf_count_t memoryWrite(const void *buffer, sf_count_t count, void *data)
{
    auto *file = static_cast<MemoryFile *>(data);
    if (file->at + count > file->bytes.size())
        file->bytes.resize(qsizetype(file->at + count));
    std::memcpy(file->bytes.data() + file->at, buffer, size_t(count));
    file->at += count;
    return count;
}

sf_count_t memoryTell(void *data)
{
    return static_cast<MemoryFile *>(data)->at;
}

// Encodes with libsndfile on a thread of its own, so that the encoding runs beside the render
// rather than after each of its blocks. The samples go to libsndfile as 32-bit integers (16 or
// 24 bits at the top), which it keeps exactly in FLAC. libsndfile 1.2.0 mangles MP3 written
// from 16-bit samples (a sine came back at 2 dB signal to noise; from 32-bit integers or
// floats at 56 dB).
class EncodingWriter : public AudioWriter
{
public:
    EncodingWriter(const QString &file, const ExportFormat &format, const AudioTags &tags, U32 sampleRate)
        : _file(AudioWriter::isStandardOutput(file)
                    ? QCoreApplication::translate("AudioWriter", "standard output")
                    : file),
          _format(format), _tags(tags)
    {
        if (!AudioWriter::isStandardOutput(file))
            _out = std::make_unique<ReplacingFile>(
                file, QCoreApplication::translate("AudioWriter", "Unable to open file for writing: %1 - ")
                          .arg(file));
        SF_INFO info = {};
        info.channels = 2;
        info.samplerate = format.kind == ExportFormat::Opus ? OPUS_RATE : int(sampleRate);
        switch (format.kind) {
        case ExportFormat::Flac:
            info.format = SF_FORMAT_FLAC | (format.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
            break;
        case ExportFormat::Vorbis:
            info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
            break;
        case ExportFormat::Mp3:
            info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
            break;
        case ExportFormat::Opus:
            info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
            break;
        case ExportFormat::Wav:
            info.format = SF_FORMAT_WAV | (format.bits == 24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
            break;
        }
        SF_VIRTUAL_IO io = {fileLength, fileSeek, fileRead, fileWrite, fileTell};
        SF_VIRTUAL_IO memoryIo = {memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
        // The gain's tags are added to the finished file; a pipe cannot be gone back to.
        if (_out && _tags.replayGain)
            _memory = std::make_unique<MemoryFile>();
        // A pipe: libsndfile writes what needs no going back.
        _sf = _memory ? sf_open_virtual(&memoryIo, SFM_WRITE, &info, _memory.get())
              : _out  ? sf_open_virtual(&io, SFM_WRITE, &info, _out->file())
                      : sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, 0);
        if (!_sf)
            throw ZelkError(QCoreApplication::translate("AudioWriter", "Unable to write %1 to %2: %3")
                                .arg(format.name(), _file, QString(sf_strerror(nullptr))));
        configure(tags);
        if (format.kind == ExportFormat::Opus)
            _resampler = std::make_unique<Resampler44To48>();
        _thread = std::thread([this] { encode(); });
    }

    ~EncodingWriter() override
    {
        stop();
        if (_sf)
            sf_close(_sf);
    }

    void write(std::int16_t *samples, U32 frames) override { queue(samples, frames, 16); }
    void write(std::int32_t *samples, U32 frames) override { queue(samples, frames, 8); }

    void finish() override
    {
        stop();
        if (!_failure.isEmpty())
            throw ZelkError(_failure);
        if (_resampler)
            resample(nullptr, 0, true);
        if (!_failure.isEmpty())
            throw ZelkError(_failure);
        const int closed = sf_close(_sf);
        _sf = nullptr;
        if (closed != 0)
            throw ZelkError(QCoreApplication::translate("AudioWriter", "Unable to write %1 to %2: %3")
                                .arg(_format.name(), _file, QString(sf_error_number(closed))));
        if (_out) {
            addReplayGain();
            _out->commit();
        }
    }

private:
    static constexpr size_t MAX_QUEUED = 4;

    template <typename Sample> void queue(const Sample *samples, U32 frames, int shift)
    {
        if (frames == 0)
            return;
        // Made before the wait: the encoder goes on meanwhile.
        std::vector<std::int32_t> block(size_t(frames) * 2);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = std::int32_t(std::uint32_t(samples[i]) << shift);
        std::unique_lock guard(_mutex);
        // Room for a few blocks: the render runs ahead of the encoder by no more than that.
        _spaceFree.wait(guard, [this] { return _queue.size() < MAX_QUEUED || !_failure.isEmpty(); });
        if (!_failure.isEmpty())
            throw ZelkError(_failure);
        _queue.push_back(std::move(block));
        _workReady.notify_one();
    }

    void configure(const AudioTags &tags)
    {
        // Tags go before the first samples: some formats write them in their first pages.
        const std::pair<int, QString> strings[] = {
            {SF_STR_TITLE, tags.title},     {SF_STR_ALBUM, tags.album},         {SF_STR_ARTIST, tags.artist},
            {SF_STR_COMMENT, tags.comment}, {SF_STR_SOFTWARE, QString("Zelk")},
        };
        for (const auto &[kind, text] : strings) {
            if (!text.isEmpty())
                sf_set_string(_sf, kind, text.toUtf8().constData());
        }
        if (_format.kind == ExportFormat::Vorbis || _format.kind == ExportFormat::Opus) {
            const double quality = _format.quality < 0 ? 6.0 : _format.quality;
            double level = std::clamp(1.0 - quality / 10.0, 0.0, 1.0);
            sf_command(_sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        } else if (_format.kind == ExportFormat::Mp3) {
            // At a constant bit rate libsndfile spreads the compression level over 320 (0) to
            // 32 kbit/s (1) and takes the nearest bit rate MPEG has.
            int mode = SF_BITRATE_MODE_CONSTANT;
            sf_command(_sf, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
            double level = std::clamp((320.0 - _format.kbps) / (320.0 - 32.0), 0.0, 1.0);
            sf_command(_sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        }
    }

    // The encoder writes a fixed set of tags: the gain goes into the finished file. A file not
    // laid out as expected keeps its other tags and goes without.
    void addReplayGain()
    {
        if (!_memory)
            return;
        const QByteArray tagged = withReplayGain(_memory->bytes, _format.kind, _tags);
        const QByteArray &bytes = tagged.isEmpty() ? _memory->bytes : tagged;
        if (_out->file()->fwrite(bytes.constData(), 1, size_t(bytes.size())) != size_t(bytes.size()))
            throw ZelkError(QCoreApplication::translate("AudioWriter", "Unable to write %1 to %2: %3")
                                .arg(_format.name(), _file, errnoText()));
    }

    void stop()
    {
        {
            std::lock_guard guard(_mutex);
            _closing = true;
        }
        _workReady.notify_all();
        if (_thread.joinable())
            _thread.join();
    }

    void fail(const QString &message)
    {
        std::lock_guard guard(_mutex);
        if (_failure.isEmpty())
            _failure = message;
        _queue.clear();
        _spaceFree.notify_all();
    }

    void encode()
    {
        for (;;) {
            std::vector<std::int32_t> block;
            {
                std::unique_lock guard(_mutex);
                _workReady.wait(guard, [this] { return !_queue.empty() || _closing; });
                if (_queue.empty() || !_failure.isEmpty())
                    return;
                block = std::move(_queue.front());
                _queue.pop_front();
            }
            _spaceFree.notify_one();
            const sf_count_t frames = sf_count_t(block.size() / 2);
            if (_resampler) {
                resample(block.data(), frames, false);
            } else if (sf_writef_int(_sf, block.data(), frames) != frames) {
                fail(writeFailure());
            }
        }
    }

    QString writeFailure() const
    {
        if (!_out && errno == EPIPE)
            return pipeClosed();
        return QCoreApplication::translate("AudioWriter", "Unable to write %1 to %2: %3")
            .arg(_format.name(), _file, QString(sf_strerror(_sf)));
    }

    // Converts 44.1 kHz frames to the encoder's rate and writes them; end flushes what the
    // converter holds back.
    void resample(const std::int32_t *samples, sf_count_t frames, bool end)
    {
        _resampleIn.resize(size_t(frames) * 2);
        for (size_t i = 0; i < _resampleIn.size(); ++i)
            _resampleIn[i] = float(samples[i]) / 2147483648.0f;
        _resampleOut.clear();
        if (end)
            _resampler->flush(_resampleOut);
        else
            _resampler->process(_resampleIn.data(), U32(frames), _resampleOut);
        const auto n = sf_count_t(_resampleOut.size() / 2);
        if (n > 0 && sf_writef_float(_sf, _resampleOut.data(), n) != n)
            fail(writeFailure());
    }

    QString _file;
    ExportFormat _format;
    AudioTags _tags;
    // Null for standard output.
    std::unique_ptr<ReplacingFile> _out;
    // The encoded file until it is tagged, when there are tags to add.
    std::unique_ptr<MemoryFile> _memory;
    SNDFILE *_sf = nullptr;
    std::unique_ptr<Resampler44To48> _resampler;
    std::vector<float> _resampleIn;
    std::vector<float> _resampleOut;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _workReady;
    std::condition_variable _spaceFree;
    std::deque<std::vector<std::int32_t>> _queue;
    bool _closing = false;
    QString _failure;
};

// The WAV file's bytes as a stream: the header announces every frame to come, so that it need
// not be written again at the end, and the bytes equal those of the file export.
class StreamWavWriter : public AudioWriter
{
public:
    StreamWavWriter(U32 sampleRate, U32 frames, int bits)
    {
        unsigned char h[WavWriter::HEADER_BYTES];
        WavWriter::header(h, sampleRate, frames, bits);
        put(h, sizeof h);
    }
    void write(std::int16_t *samples, U32 frames) override
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            qToLittleEndian<std::int16_t>(samples, qsizetype(frames) * 2, samples);
        put(samples, size_t(frames) * WavWriter::BYTES_PER_FRAME);
    }
    void write(std::int32_t *samples, U32 frames) override
    {
        std::vector<unsigned char> bytes(size_t(frames) * 6);
        WavWriter::pack24(samples, frames, bytes.data());
        put(bytes.data(), bytes.size());
    }
    void finish() override
    {
        if (std::fflush(stdout) != 0)
            fail();
    }

private:
    static void put(const void *bytes, size_t n)
    {
        if (n > 0 && std::fwrite(bytes, n, 1, stdout) != 1)
            fail();
    }
    [[noreturn]] static void fail()
    {
        if (errno == EPIPE)
            throw ZelkError(pipeClosed());
        throw ZelkError(QCoreApplication::translate("AudioWriter", "Unable to write to standard output: %1")
                            .arg(errnoText()));
    }
};

class WavAudioWriter : public AudioWriter
{
public:
    WavAudioWriter(const QString &file, U32 sampleRate, int bits) : _wav(file, sampleRate, bits) {}
    void write(std::int16_t *samples, U32 frames) override { _wav.write(samples, frames); }
    void write(std::int32_t *samples, U32 frames) override { _wav.write(samples, frames); }
    void finish() override { _wav.finish(); }

private:
    WavWriter _wav;
};

} // namespace

ExportFormat ExportFormat::choose(const QString &file, const QString &format, const QString &quality)
{
    ExportFormat chosen;
    // A folder's name may hold a dot: only the file's own name has the extension.
    const QString base = file.mid(file.lastIndexOf('/') + 1);
    const QString name = !format.isEmpty()    ? format
                         : base.contains('.') ? base.mid(base.lastIndexOf('.') + 1)
                                              : "";
    const auto found =
        std::find_if(std::begin(FORMAT_NAMES), std::end(FORMAT_NAMES), [&](const FormatName &f) {
            return name.compare(f.name, Qt::CaseInsensitive) == 0 && (f.extension || !format.isEmpty());
        });
    if (found != std::end(FORMAT_NAMES)) {
        chosen.kind = found->kind;
        chosen.bits = found->bits;
    } else if (!format.isEmpty()) {
        throw ZelkError(QCoreApplication::translate(
                            "AudioWriter",
                            "Unknown export format \"%1\"; known: wav, wav24, flac, flac24, ogg, opus, mp3")
                            .arg(format));
    }
    if (quality.isEmpty())
        return chosen;
    bool ok = false;
    const double value = quality.toDouble(&ok);
    switch (chosen.kind) {
    case Wav:
    case Flac:
        throw ZelkError(
            QCoreApplication::translate("AudioWriter", "A quality applies to lossy formats only, not to %1")
                .arg(chosen.name()));
    case Mp3: {
        const int kbps = quality.toInt(&ok);
        if (!ok ||
            std::find(std::begin(MP3_BIT_RATES), std::end(MP3_BIT_RATES), kbps) == std::end(MP3_BIT_RATES))
            throw ZelkError(QCoreApplication::translate(
                                "AudioWriter",
                                "Bit rate %1 not available for MP3: 32, 40, 48, 56, 64, 80, 96, 112, 128, "
                                "160, 192, 224, 256 or 320 (kbit/s)")
                                .arg(quality));
        chosen.kbps = kbps;
        return chosen;
    }
    case Vorbis:
    case Opus:
        break;
    }
    if (!ok || !(value >= 0 && value <= 10))
        throw ZelkError(QCoreApplication::translate("AudioWriter", "Quality %1 out of range for %2: 0 to 10")
                            .arg(quality, chosen.name()));
    chosen.quality = value;
    return chosen;
}

QString ExportFormat::name() const
{
    switch (kind) {
    case Wav:
        return bits == 24 ? "WAV 24-bit" : "WAV";
    case Flac:
        return bits == 24 ? "FLAC 24-bit" : "FLAC";
    case Vorbis:
        return "Ogg Vorbis";
    case Mp3:
        return "MP3";
    case Opus:
        return "Opus";
    }
    return QString();
}

QString ExportFormat::extension() const
{
    switch (kind) {
    case Wav:
        return "wav";
    case Flac:
        return "flac";
    case Vorbis:
        return "ogg";
    case Mp3:
        return "mp3";
    case Opus:
        return "opus";
    }
    return QString();
}

std::unique_ptr<AudioWriter> AudioWriter::open(const QString &file, const ExportFormat &format,
                                               const AudioTags &tags, U32 sampleRate, U32 frames)
{
    if (format.kind == ExportFormat::Wav && isStandardOutput(file))
        return std::make_unique<StreamWavWriter>(sampleRate, frames, format.bits);
    if (format.kind == ExportFormat::Wav)
        return std::make_unique<WavAudioWriter>(file, sampleRate, format.bits);
    return std::make_unique<EncodingWriter>(file, format, tags, sampleRate);
}
