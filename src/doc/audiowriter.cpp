/*
 * Turns an export's name, format and quality settings into a writer, and carries rendered 16-bit
 * stereo blocks into a file or standard output. ExportFormat::choose settles the format, and
 * AudioWriter::open then picks one of three writers by format and target. WAV goes out directly in
 * write(), while the other formats pass through a bounded queue to an encoder thread. That thread
 * alone uses the libsndfile handle and the rate converter until stop() has joined it. An error
 * there is kept as text and thrown by the next write() or by finish(), which must come last, since
 * only it puts an encoded file in place.
 */
#include "doc/audiowriter.h"

#include "base/replacingfile.h"
#include "base/zelkerror.h"
#include "doc/wavwriter.h"

#include <samplerate.h>
#include <sndfile.h>

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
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
};

const FormatName FORMAT_NAMES[] = {
    {"wav", ExportFormat::Wav},       {"flac", ExportFormat::Flac},  {"ogg", ExportFormat::Vorbis},
    {"vorbis", ExportFormat::Vorbis}, {"oga", ExportFormat::Vorbis}, {"mp3", ExportFormat::Mp3},
    {"opus", ExportFormat::Opus},
};

QString pipeClosed()
{
    return "Unable to write to standard output: the program reading it closed the pipe";
}

// Opus has no 44.1 kHz: the encoder takes 48 kHz.
constexpr int OPUS_RATE = 48000;

// A VirtualFile as libsndfile's file, so that the encoded file is written beside its target
// and renamed into place like every other file this program writes.
sf_count_t fileLength(void *data)
{
    auto *file = static_cast<VirtualFile *>(data);
    // The length is found by going to the end and back. The old position must be restored, because
    // libsndfile carries on reading or writing from there.
    const long at = file->ftell();
    if (at < 0 || file->fseek(0, 2) != 0)
        return -1;
    const long length = file->ftell();
    file->fseek(at, 0);
    return length;
}

// libsndfile expects the new position as the result, not the 0 that fseek gives for success, hence
// the ftell after the move.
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
    // With an item size of 1 the returned item count is also the byte count, which is what
    // libsndfile compares with its request.
    return sf_count_t(static_cast<VirtualFile *>(data)->fwrite(buffer, 1, size_t(count)));
}

sf_count_t fileTell(void *data)
{
    return static_cast<VirtualFile *>(data)->ftell();
}

// Encodes with libsndfile on a thread of its own, so that the encoding runs beside the render
// rather than after each of its blocks.
class EncodingWriter : public AudioWriter
{
public:
    EncodingWriter(const QString &file, const ExportFormat &format, const AudioTags &tags, U32 sampleRate)
        : _file(AudioWriter::isStandardOutput(file) ? QString("standard output") : file), _format(format)
    {
        if (!AudioWriter::isStandardOutput(file))
            _out = std::make_unique<ReplacingFile>(file, "Unable to open file for writing: " + file + " - ");
        SF_INFO info = {};
        info.channels = 2;
        // For Opus this is the rate after conversion. sampleRate plays no part then, as resample()
        // takes its input to be at 44,100 Hz.
        info.samplerate = format.kind == ExportFormat::Opus ? OPUS_RATE : int(sampleRate);
        switch (format.kind) {
        case ExportFormat::Flac:
            info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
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
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            break;
        }
        // The file given to sf_open_virtual comes back as data in these five functions, so _out
        // must live until the handle is closed. For standard output the last argument, 0, leaves
        // the descriptor open after sf_close.
        SF_VIRTUAL_IO io = {fileLength, fileSeek, fileRead, fileWrite, fileTell};
        // A pipe: libsndfile writes what needs no going back.
        _sf = _out ? sf_open_virtual(&io, SFM_WRITE, &info, _out->file())
                   : sf_open_fd(STDOUT_FILENO, SFM_WRITE, &info, 0);
        // There is no handle to ask after a failed open; a null one yields the error of that open.
        if (!_sf)
            throw ZelkError("Unable to write " + format.name() + " to " + _file + ": " +
                            sf_strerror(nullptr));
        configure(tags);
        if (format.kind == ExportFormat::Opus) {
            int error = 0;
            _resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
            if (!_resampler) {
                // A constructor that throws never reaches its destructor, so the handle has to be
                // closed here.
                sf_close(_sf);
                throw ZelkError("Unable to write " + format.name() + " to " + _file + ": " +
                                src_strerror(error));
            }
        }
        // Started last: encode() uses the handle and the converter without a lock, so both must be
        // complete and the tags set.
        _thread = std::thread([this] { encode(); });
    }

    ~EncodingWriter() override
    {
        // The encoder must have ended before the handle and the converter it uses are released.
        // _out is not committed here, so an export given up halfway leaves the target alone.
        stop();
        if (_sf)
            sf_close(_sf);
        if (_resampler)
            src_delete(_resampler);
    }

    void write(std::int16_t *samples, U32 frames) override
    {
        if (frames == 0)
            return;
        std::unique_lock guard(_mutex);
        // Room for a few blocks: the render runs ahead of the encoder by no more than that.
        _spaceFree.wait(guard, [this] { return _queue.size() < MAX_QUEUED || !_failure.isEmpty(); });
        // The failure belongs to an earlier block, since encoding lags behind the calls.
        if (!_failure.isEmpty())
            throw ZelkError(_failure);
        // A copy, because the block is encoded after write() has returned and the caller may have
        // reused its buffer.
        _queue.emplace_back(samples, samples + size_t(frames) * 2);
        _workReady.notify_one();
    }

    void finish() override
    {
        // Once the thread is joined, _failure, _sf and _resampler can be used here without the
        // mutex.
        stop();
        if (!_failure.isEmpty())
            throw ZelkError(_failure);
        if (_resampler)
            resample(nullptr, 0, true);
        // Checked again because resample() reports through fail() rather than by throwing.
        if (!_failure.isEmpty())
            throw ZelkError(_failure);
        const int closed = sf_close(_sf);
        // Cleared before the result is examined, so that the destructor does not close the handle
        // a second time if this throws.
        _sf = nullptr;
        if (closed != 0)
            throw ZelkError("Unable to write " + _format.name() + " to " + _file + ": " +
                            sf_error_number(closed));
        if (_out)
            _out->commit();
    }

private:
    // Blocks waiting, not counting the one being encoded: up to five can be held at once.
    static constexpr size_t MAX_QUEUED = 4;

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
            // libsndfile's scale runs the other way, from 0 (best) to 1 (smallest). The default
            // quality 6 gives 1 - 0.6 = 0.4, and quality 10 gives 0.
            double level = std::clamp(1.0 - quality / 10.0, 0.0, 1.0);
            sf_command(_sf, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level);
        }
    }

    void stop()
    {
        {
            // Set under the mutex so that the encoder cannot miss the notification between testing
            // its condition and going to sleep. A second call, from the destructor after finish(),
            // finds nothing to join.
            std::lock_guard guard(_mutex);
            _closing = true;
        }
        _workReady.notify_all();
        if (_thread.joinable())
            _thread.join();
    }

    // Keeps the first message, drops the waiting blocks and wakes a write() that waits for room.
    // It takes the mutex itself, so the caller must not hold it.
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
            std::vector<std::int16_t> block;
            {
                std::unique_lock guard(_mutex);
                _workReady.wait(guard, [this] { return !_queue.empty() || _closing; });
                // Closing alone does not end the loop: with three blocks queued when stop() is
                // called, all three are encoded first, unless one fails.
                if (_queue.empty() || !_failure.isEmpty())
                    return;
                // Moved out so that the mutex is free during the slow encoding and write() can go
                // on queueing.
                block = std::move(_queue.front());
                _queue.pop_front();
            }
            _spaceFree.notify_one();
            const sf_count_t frames = sf_count_t(block.size() / 2);
            if (_resampler) {
                resample(block.data(), frames, false);
            } else if (sf_writef_short(_sf, block.data(), frames) != frames) {
                fail(writeFailure());
            }
        }
    }

    // Call it straight after the failed write, before anything else can change errno.
    QString writeFailure() const
    {
        if (!_out && errno == EPIPE)
            return pipeClosed();
        return "Unable to write " + _format.name() + " to " + _file + ": " + sf_strerror(_sf);
    }

    // Converts 44.1 kHz frames to the encoder's rate and writes them; end flushes what the
    // converter holds back.
    void resample(const std::int16_t *samples, sf_count_t frames, bool end)
    {
        // Never empty: the converter refuses a null input even with nothing in it.
        std::vector<float> in(std::max<size_t>(size_t(frames) * 2, 2));
        for (size_t i = 0; i < size_t(frames) * 2; ++i)
            in[i] = samples[i] / 32768.0f;
        // Sized in samples, with room to spare: 4,096 frames in give 8,916 + 8,192 = 17,108
        // samples, or 8,554 frames, where about 4,458 are expected. The flush, with no input,
        // still has room for 4,096 frames a pass.
        std::vector<float> out(size_t(frames) * 2 * OPUS_RATE / 44100 + 8192);
        SRC_DATA data = {};
        data.data_in = in.data();
        data.input_frames = long(frames);
        data.src_ratio = double(OPUS_RATE) / 44100.0;
        data.end_of_input = end ? 1 : 0;
        // A normal call ends when its input is used up; the flush repeats until a pass yields no
        // more frames.
        do {
            data.data_out = out.data();
            data.output_frames = long(out.size() / 2);
            const int error = src_process(_resampler, &data);
            if (error != 0) {
                fail("Unable to write " + _format.name() + " to " + _file + ": " + src_strerror(error));
                return;
            }
            if (data.output_frames_gen > 0 &&
                sf_writef_float(_sf, out.data(), data.output_frames_gen) != data.output_frames_gen) {
                fail(writeFailure());
                return;
            }
            data.data_in += data.input_frames_used * 2;
            data.input_frames -= data.input_frames_used;
        } while (data.input_frames > 0 || (end && data.output_frames_gen > 0));
    }

    QString _file;
    ExportFormat _format;
    // Null for standard output.
    std::unique_ptr<ReplacingFile> _out;
    SNDFILE *_sf = nullptr;
    SRC_STATE *_resampler = nullptr;
    std::thread _thread;
    std::mutex _mutex;
    std::condition_variable _workReady;
    std::condition_variable _spaceFree;
    std::deque<std::vector<std::int16_t>> _queue;
    bool _closing = false;
    // Empty while all is well; written under _mutex, and never cleared once set.
    QString _failure;
};

// The WAV file's bytes as a stream: the header announces every frame to come, so that it need
// not be written again at the end, and the bytes equal those of the file export.
class StreamWavWriter : public AudioWriter
{
public:
    StreamWavWriter(U32 sampleRate, U32 frames)
    {
        // Sent at once, so frames must match what write() is later given in total; nothing here
        // counts it.
        unsigned char h[WavWriter::HEADER_BYTES];
        WavWriter::header(h, sampleRate, frames);
        put(h, sizeof h);
    }
    void write(std::int16_t *samples, U32 frames) override
    {
        // WAV samples are little-endian; other machines swap them in the caller's buffer, which is
        // why samples is not const.
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            qToLittleEndian<std::int16_t>(samples, qsizetype(frames) * 2, samples);
        put(samples, size_t(frames) * WavWriter::BYTES_PER_FRAME);
    }
    void finish() override
    {
        // stdout is buffered, so a failed write may show only here.
        if (std::fflush(stdout) != 0)
            fail();
    }

private:
    static void put(const void *bytes, size_t n)
    {
        // The block is one item, so anything but 1 is a failure. Zero bytes are skipped because
        // fwrite would return 0 for them.
        if (n > 0 && std::fwrite(bytes, n, 1, stdout) != 1)
            fail();
    }
    [[noreturn]] static void fail()
    {
        if (errno == EPIPE)
            throw ZelkError(pipeClosed());
        throw ZelkError("Unable to write to standard output: " + errnoText());
    }
};

class WavAudioWriter : public AudioWriter
{
public:
    WavAudioWriter(const QString &file, U32 sampleRate) : _wav(file, sampleRate) {}
    void write(std::int16_t *samples, U32 frames) override { _wav.write(samples, frames); }
    void finish() override { _wav.finish(); }

private:
    WavWriter _wav;
};

} // namespace

ExportFormat ExportFormat::choose(const QString &file, const QString &format, const QString &quality)
{
    ExportFormat chosen;
    if (!format.isEmpty()) {
        const auto found =
            std::find_if(std::begin(FORMAT_NAMES), std::end(FORMAT_NAMES), [&](const FormatName &f) {
                return format.compare(f.name, Qt::CaseInsensitive) == 0;
            });
        if (found == std::end(FORMAT_NAMES))
            throw ZelkError("Unknown export format \"" + format + "\"; known: wav, flac, ogg, opus");
        chosen.kind = found->kind;
    } else {
        // Without a dot this is the whole name, so the test for a dot below keeps a file called
        // "flac" from being taken as FLAC.
        const QString extension = file.mid(file.lastIndexOf('.') + 1);
        const auto found =
            std::find_if(std::begin(FORMAT_NAMES), std::end(FORMAT_NAMES), [&](const FormatName &f) {
                return extension.compare(f.name, Qt::CaseInsensitive) == 0;
            });
        if (file.contains('.') && found != std::end(FORMAT_NAMES))
            chosen.kind = found->kind;
    }
    // libsndfile 1.2.0's MP3 files do not decode to what was written (measured: under 1 dB
    // signal to noise on a plain sine, at 192 kbit/s and at its default): refused rather than
    // written wrong.
    if (chosen.kind == ExportFormat::Mp3)
        throw ZelkError("MP3 export is not available yet; use flac, ogg or opus");
    if (!quality.isEmpty()) {
        bool ok = false;
        const double value = quality.toDouble(&ok);
        if (chosen.kind == ExportFormat::Wav || chosen.kind == ExportFormat::Flac)
            throw ZelkError("A quality applies to lossy formats only, not to " + chosen.name());
        if (!ok || !(value >= 0 && value <= 10))
            throw ZelkError("Quality " + quality + " out of range for " + chosen.name() + ": 0 to 10");
        chosen.quality = value;
    }
    return chosen;
}

QString ExportFormat::name() const
{
    switch (kind) {
    case Wav:
        return "WAV";
    case Flac:
        return "FLAC";
    case Vorbis:
        return "Ogg Vorbis";
    case Mp3:
        return "MP3";
    case Opus:
        return "Opus";
    }
    return QString();
}

std::unique_ptr<AudioWriter> AudioWriter::open(const QString &file, const ExportFormat &format,
                                               const AudioTags &tags, U32 sampleRate, U32 frames)
{
    // Only this writer needs frames, and only EncodingWriter receives the tags, so WAV exports
    // carry none.
    if (format.kind == ExportFormat::Wav && isStandardOutput(file))
        return std::make_unique<StreamWavWriter>(sampleRate, frames);
    if (format.kind == ExportFormat::Wav)
        return std::make_unique<WavAudioWriter>(file, sampleRate);
    return std::make_unique<EncodingWriter>(file, format, tags, sampleRate);
}
