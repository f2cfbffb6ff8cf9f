#include "doc/zelkdoc.h"

#include "doc/zelkdocguards.h"

#include "audio/exportstretcher.h"
#include "audio/loudness.h"
#include "audio/offlinerenderer.h"
#include "audio/player.h"
#include "audio/stretcher.h"
#include "base/logger.h"
#include "base/safefilenames.h"
#include "base/zelkassert.h"
#include "model/mix.h"
#include "model/song.h"
#include "output/wavwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// ReplayGain's gains bring a track to this loudness.
constexpr double REPLAYGAIN_REFERENCE_LUFS = -18.0;
// The limiter's ceiling, a little under the promised one: meters estimate the peaks between
// samples a little differently, and the 16-bit rounding adds to them.
constexpr double LIMITER_CEILING_DBTP = ZelkDoc::PEAK_CEILING_DBTP - 0.3;

int clampToInt(U32 value)
{
    return int(std::min<U32>(value, U32(INT_MAX)));
}

// The frames of an export of a mix of length frames at tempoPitch.
U32 exportFrames(U32 length, const TempoPitch &tempoPitch)
{
    if (tempoPitch.isPlain())
        return length;
    return U32(std::min(std::llround(length * tempoPitch.timeRatio()), (long long)UINT32_MAX));
}

} // namespace

void ZelkDoc::exportWav(const QString &file)
{
    exportAudio(file, ExportFormat());
}

void ZelkDoc::exportAudio(const QString &file, const ExportFormat &format, Rendering rendering,
                          const TempoPitch &tempoPitch, std::optional<double> targetLufs)
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(tempoPitch.isValid());
    Busy busy(this, QT_TRANSLATE_NOOP("ZelkDoc", "export audio"));
    // Playback would render the same Player between the export's blocks.
    if (_playing)
        togglePlayback();
    const U32 length = exportFrames(_song->length(), tempoPitch);
    if (format.kind == ExportFormat::Wav && length > WavWriter::maxFrames(format.bits))
        throw ZelkError(tr("Mix too long for the WAV file %1: %2 frames").arg(file, QString::number(length)));
    if (!AudioWriter::isStandardOutput(file))
        refuseReplacingInputs(file, Output::Audio);
    if (targetLufs) {
        exportNormalised(file, format, length, rendering, tempoPitch, *targetLufs);
        return;
    }
    std::vector<std::unique_ptr<AudioWriter>> out;
    out.push_back(AudioWriter::open(file, format, tags(QString()), SAMPLE_RATE, length));
    writeAudio(out, false, format.bits, tr("Exporting audio"), rendering, tempoPitch);
}

void ZelkDoc::exportNormalised(const QString &file, const ExportFormat &format, U32 length,
                               Rendering rendering, const TempoPitch &tempoPitch, double targetLufs)
{
    // The render goes once into a temporary file as it is measured: the gain and the limiter
    // then work from there, which costs a fraction of rendering again. Samples of 24 bits, so
    // that a quiet mix brought up keeps its resolution.
    constexpr float FROM_24 = 1.0f / 8388608.0f;
    QTemporaryFile store(QDir::tempPath() + "/zelk-loudness-XXXXXX");
    const auto storeFailed = [&] {
        return ZelkError(
            tr("Unable to measure the loudness in %1: %2").arg(QDir::tempPath(), store.errorString()));
    };
    if (!store.open())
        throw storeFailed();
    LoudnessMeter meter(SAMPLE_RATE);
    std::vector<float> samples;
    ExportSink measure;
    measure.write24 = [&](std::int32_t *const *outputs, U32 frames) {
        const qint64 bytes = qint64(frames) * 2 * qint64(sizeof(std::int32_t));
        if (store.write(reinterpret_cast<const char *>(outputs[0]), bytes) != bytes)
            throw storeFailed();
        samples.resize(size_t(frames) * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(outputs[0][i]) * FROM_24;
        meter.add(samples.data(), frames);
    };
    if (!renderExport(false, 24, tr("Exporting audio"), rendering, tempoPitch, measure))
        return;
    const double measured = meter.integrated();
    const float ceiling = float(std::pow(10.0, LIMITER_CEILING_DBTP / 20.0));

    // The stored mix at gainDb through the limiter, in blocks, to out.
    const auto limited = [&](double gainDb, const std::function<void(std::vector<float> &)> &out) {
        const float gain = float(std::pow(10.0, gainDb / 20.0));
        if (!store.seek(0))
            throw storeFailed();
        TruePeakLimiter limiter(ceiling, SAMPLE_RATE);
        constexpr U32 BLOCK = 65536;
        std::vector<std::int32_t> block(size_t(BLOCK) * 2);
        std::vector<float> result;
        for (U32 at = 0; at < length;) {
            const U32 n = std::min(BLOCK, length - at);
            const qint64 bytes = qint64(n) * 2 * qint64(sizeof(std::int32_t));
            if (store.read(reinterpret_cast<char *>(block.data()), bytes) != bytes)
                throw storeFailed();
            samples.resize(size_t(n) * 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = float(block[i]) * FROM_24 * gain;
            result.clear();
            limiter.process(samples.data(), n, result);
            out(result);
            at += n;
        }
        result.clear();
        limiter.flush(result);
        out(result);
    };
    // The limiter takes loudness off where it holds peaks down: the gain is raised by what
    // it took until the result is at the target (a few passes over the stored mix when the
    // peaks stand far above the rest, none more when it takes nothing).
    double gainDb = 0.0;
    double reached = measured;
    if (std::isfinite(measured)) {
        gainDb = targetLufs - measured;
        constexpr int PASSES = 6;
        for (int pass = 1;; ++pass) {
            LoudnessMeter check(SAMPLE_RATE);
            limited(gainDb, [&](std::vector<float> &out) { check.add(out.data(), U32(out.size() / 2)); });
            reached = check.integrated();
            if (!std::isfinite(reached) || std::abs(targetLufs - reached) < 0.05 || pass == PASSES)
                break;
            gainDb += targetLufs - reached;
        }
    }
    _log.info(QString("Loudness %1 LUFS, exported with %2 dB at %3 LUFS")
                  .arg(measured, 0, 'f', 1)
                  .arg(gainDb, 0, 'f', 2)
                  .arg(reached, 0, 'f', 1));

    // Silence (or a mix shorter than the meter's 400 ms) has no loudness to tag.
    AudioTags normalisedTags = tags(QString());
    if (std::isfinite(reached))
        normalisedTags.replayGain = AudioTags::ReplayGain{
            REPLAYGAIN_REFERENCE_LUFS - reached,
            std::min(double(ceiling), meter.samplePeak() * std::pow(10.0, gainDb / 20.0))};
    std::unique_ptr<AudioWriter> writer =
        AudioWriter::open(file, format, normalisedTags, SAMPLE_RATE, length);
    std::vector<std::int16_t> out16;
    std::vector<std::int32_t> out24;
    limited(gainDb, [&](std::vector<float> &out) {
        const U32 frames = U32(out.size() / 2);
        if (frames == 0)
            return;
        if (format.bits == 24) {
            out24.resize(out.size());
            for (size_t i = 0; i < out.size(); ++i)
                out24[i] = std::int32_t(std::lrint(std::clamp(out[i] * 8388608.0f, -8388608.0f, 8388607.0f)));
            writer->write(out24.data(), frames);
        } else {
            out16.resize(out.size());
            for (size_t i = 0; i < out.size(); ++i)
                out16[i] = std::int16_t(std::lrint(std::clamp(out[i] * 32768.0f, -32768.0f, 32767.0f)));
            writer->write(out16.data(), frames);
        }
    });
    writer->finish();
}

QStringList ZelkDoc::exportTracks(const QString &folder, const ExportFormat &format)
{
    ZELK_ASSERT(_song);
    Busy busy(this, QT_TRANSLATE_NOOP("ZelkDoc", "export tracks"));
    if (_playing)
        togglePlayback();
    const U32 length = _song->length();
    if (format.kind == ExportFormat::Wav && length > WavWriter::maxFrames(format.bits))
        throw ZelkError(tr("Mix too long for WAV files: %1 frames").arg(length));
    // Track names come from the song file: mapped into names that stay in the folder.
    SafeFileNames names(folder);
    QStringList files;
    const std::vector<Track *> tracks = _song->tracks()->items();
    for (size_t i = 0; i < tracks.size(); ++i) {
        QString path = names.take(tracks[i]->name(), format.extension());
        if (path.isEmpty())
            path = names.take(QString("track %1").arg(i + 1), format.extension());
        refuseReplacingInputs(path, Output::Audio);
        files << path;
    }
    std::vector<std::unique_ptr<AudioWriter>> out;
    for (qsizetype i = 0; i < files.size(); ++i)
        out.push_back(
            AudioWriter::open(files[i], format, tags(tracks[size_t(i)]->name()), SAMPLE_RATE, length));
    writeAudio(out, true, format.bits, tr("Exporting tracks"), Rendering::PlainMix, TempoPitch());
    return files;
}

AudioTags ZelkDoc::tags(const QString &track) const
{
    AudioTags tags;
    tags.title = track.isEmpty() ? _song->name() : _song->name() + " - " + track;
    if (const Mix *m = _song->activeMix()) {
        tags.album = m->name();
        tags.artist = m->creator();
        tags.comment = m->creator().isEmpty() ? m->name() : m->name() + " by " + m->creator();
    }
    return tags;
}

void ZelkDoc::writeAudio(const std::vector<std::unique_ptr<AudioWriter>> &out, bool tracks, int bits,
                         const QString &title, Rendering rendering, const TempoPitch &tempoPitch)
{
    ExportSink sink;
    sink.write16 = [&](std::int16_t *const *outputs, U32 frames) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i]->write(outputs[i], frames);
    };
    sink.write24 = [&](std::int32_t *const *outputs, U32 frames) {
        for (size_t i = 0; i < out.size(); ++i)
            out[i]->write(outputs[i], frames);
    };
    renderExport(tracks, bits, title, rendering, tempoPitch, sink);
    // A cancelled export keeps what was written so far, as a whole file.
    for (const std::unique_ptr<AudioWriter> &w : out)
        w->finish();
}

bool ZelkDoc::renderExport(bool tracks, int bits, const QString &title, Rendering rendering,
                           const TempoPitch &tempoPitch, const ExportSink &sink)
{
    ZELK_ASSERT(!tracks || tempoPitch.isPlain());
    const auto writeOne16 = [&](std::int16_t *samples, U32 frames) { sink.write16(&samples, frames); };
    const auto writeOne24 = [&](std::int32_t *samples, U32 frames) { sink.write24(&samples, frames); };
    // Whatever happens below: the position, the listening state and the playback guard
    // restored.
    struct Restore
    {
        ZelkDoc *doc;
        U32 positionFrames;
        bool loop;
        U32 loopFirst;
        U32 loopLast;
        bool playingB;
        ~Restore()
        {
            Player *player = doc->_player;
            doc->_exporting = false;
            if (loop)
                player->setLoop(loopFirst, loopLast);
            player->setPlayingAlternate(playingB);
            doc->updateAudibleTracks();
            doc->placePlayer(positionFrames);
        }
    } restore{this,
              position(),
              _player->hasLoop(),
              _player->loopFirst(),
              _player->loopLast(),
              _player->isPlayingAlternate()};
    _exporting = true;
    // The active mix from start to end; heard as the listener hears it, or every track.
    _player->clearLoop();
    _player->setPlayingAlternate(false);
    for (U32 i = 0; i < _song->tracks()->size(); ++i)
        _player->setTrackAudible(i, rendering == Rendering::PlainMix ||
                                        isTrackAudible(_song->tracks()->at(i)->name()));
    _player->setPosition(0);

    _cancelled.store(false);
    std::unique_ptr<ProgressCallback> progress(_dialogs ? _dialogs->createProgress(title) : nullptr);
    if (progress) {
        progress->setCancelCallback(this);
        progress->setTotal(clampToInt(_song->length()));
        progress->setProgress(0);
    }

    // Rendered on every core, written in large pieces while the workers render on; the
    // progress window (and the events it lets through) a few times a second only. Edits are
    // refused while the document is busy, so the render may go on while events are handled.
    constexpr U32 BLOCK_BUFFERS = 16;
    constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(100);
    OfflineRenderer renderer(_player);
    const U32 length = _song->length();
    U32 writtenFrames = 0;
    // The first block's progress shows at once.
    std::chrono::steady_clock::time_point reported;
    // The frames of a rendered block to keep: the block that reaches the end holds the mix's
    // last frames.
    const auto framesOf = [&](U32 buffers, bool end) {
        const U32 frames = buffers * BUFFER_SIZE;
        if (!end)
            return frames;
        return length > writtenFrames ? std::min(frames, length - writtenFrames) : 0;
    };
    // After a block that is not the last: whether to go on.
    const auto goOn = [&] {
        if (progress && std::chrono::steady_clock::now() - reported >= PROGRESS_INTERVAL) {
            reported = std::chrono::steady_clock::now();
            progress->setProgress(clampToInt(writtenFrames));
        }
        return !_cancelled.load();
    };
    auto render = [&](auto zero) {
        using Sample = decltype(zero);
        renderer.renderOutputs<Sample>(BLOCK_BUFFERS, 1.0f, tracks,
                                       [&](Sample *const *outputs, U32 buffers, bool end) {
                                           const U32 frames = framesOf(buffers, end);
                                           if constexpr (sizeof(Sample) == 2)
                                               sink.write16(outputs, frames);
                                           else
                                               sink.write24(outputs, frames);
                                           writtenFrames += frames;
                                           return !end && goOn();
                                       });
    };
    if (!_cancelled.load() && tempoPitch.isPlain()) {
        std::lock_guard guard(_renderLock);
        if (bits == 24)
            render(std::int32_t(0));
        else
            render(std::int16_t(0));
    } else if (!_cancelled.load()) {
        // The mix's frames go to the stretch as they are rendered, which cuts them into
        // segments stretched side by side on every core and gives exactly the length
        // announced. The stretcher works in 16 bits: a 24-bit file gets them scaled.
        std::vector<std::int32_t> wide;
        ExportStretcher stretch(tempoPitch, length, SAMPLE_RATE, [&](std::int16_t *samples, U32 n) {
            if (bits == 24) {
                wide.resize(size_t(n) * 2);
                std::transform(samples, samples + size_t(n) * 2, wide.begin(),
                               [](std::int16_t v) { return std::int32_t(v) * 256; });
                writeOne24(wide.data(), n);
            } else {
                writeOne16(samples, n);
            }
        });
        std::lock_guard guard(_renderLock);
        renderer.renderBlocks(BLOCK_BUFFERS, 1.0f, [&](std::int16_t *samples, U32 buffers, bool end) {
            const U32 frames = framesOf(buffers, end);
            stretch.push(samples, frames);
            writtenFrames += frames;
            return !end && goOn();
        });
        if (!_cancelled.load())
            stretch.finish();
    }
    if (progress && !_cancelled.load())
        progress->setProgress(clampToInt(writtenFrames));
    return !_cancelled.load();
}
