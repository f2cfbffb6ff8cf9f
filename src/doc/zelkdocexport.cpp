#include "doc/zelkdoc.h"

#include "doc/zelkdocguards.h"

#include "audio/offlinerenderer.h"
#include "audio/player.h"
#include "audio/stretcher.h"
#include "base/safefilenames.h"
#include "base/zelkassert.h"
#include "doc/wavwriter.h"
#include "model/mix.h"
#include "model/song.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <vector>

namespace {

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
                          const TempoPitch &tempoPitch)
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
    std::vector<std::unique_ptr<AudioWriter>> out;
    out.push_back(AudioWriter::open(file, format, tags(QString()), SAMPLE_RATE, length));
    writeAudio(out, false, format.bits, tr("Exporting audio"), rendering, tempoPitch);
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
    ZELK_ASSERT(!tracks || tempoPitch.isPlain());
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
                                           for (size_t i = 0; i < out.size(); ++i)
                                               out[i]->write(outputs[i], frames);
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
        // The mix's frames go through the stretcher as they are rendered; the output is cut or
        // filled with silence to the length announced (the stretcher's own comes within a few
        // frames of it). The stretcher works in 16 bits: a 24-bit file gets them scaled.
        AudioWriter *writer = out.front().get();
        const U32 outputFrames = exportFrames(length, tempoPitch);
        Stretcher stretcher(BUFFER_SIZE, SAMPLE_RATE);
        stretcher.reset(tempoPitch, 0);
        std::vector<std::int16_t> stretched(size_t(BUFFER_SIZE) * 2);
        std::vector<std::int32_t> wide(bits == 24 ? stretched.size() : 0);
        U32 outputWritten = 0;
        const auto writeOut = [&](U32 n) {
            if (bits == 24) {
                std::transform(stretched.begin(), stretched.begin() + size_t(n) * 2, wide.begin(),
                               [](std::int16_t s) { return std::int32_t(s) * 256; });
                writer->write(wide.data(), n);
            } else {
                writer->write(stretched.data(), n);
            }
            outputWritten += n;
        };
        const auto writeReady = [&] {
            while (U32 n = stretcher.take(stretched.data(), BUFFER_SIZE))
                writeOut(std::min(n, outputFrames - outputWritten));
        };
        std::lock_guard guard(_renderLock);
        renderer.renderBlocks(BLOCK_BUFFERS, 1.0f, [&](std::int16_t *samples, U32 buffers, bool end) {
            const U32 frames = framesOf(buffers, end);
            for (U32 at = 0; at < frames || (end && at == 0); at += BUFFER_SIZE) {
                const U32 n = std::min(BUFFER_SIZE, frames - at);
                stretcher.push(samples + size_t(at) * 2, n, writtenFrames + at, end && at + n >= frames);
                writeReady();
            }
            writtenFrames += frames;
            return !end && goOn();
        });
        if (!_cancelled.load()) {
            writeReady();
            std::fill(stretched.begin(), stretched.end(), std::int16_t(0));
            while (outputWritten < outputFrames)
                writeOut(std::min(BUFFER_SIZE, outputFrames - outputWritten));
        }
    }
    // A cancelled export keeps what was written so far, as a whole file.
    if (progress && !_cancelled.load())
        progress->setProgress(clampToInt(writtenFrames));
    for (const std::unique_ptr<AudioWriter> &w : out)
        w->finish();
}
