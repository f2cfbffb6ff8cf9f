#include "doc/zelkdoc.h"

#include "doc/zelkdocguards.h"

#include "audio/offlinerenderer.h"
#include "audio/player.h"
#include "base/zelkassert.h"
#include "doc/wavwriter.h"
#include "model/mix.h"
#include "model/song.h"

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

void ZelkDoc::exportAudio(const QString &file, const ExportFormat &format, const TempoPitch &tempoPitch)
{
    ZELK_ASSERT(_song);
    ZELK_ASSERT(tempoPitch.isValid());
    Busy busy(this, "export audio");
    // Playback would render the same Player between the export's blocks.
    if (_playing)
        togglePlayback();
    const U32 length = exportFrames(_song->length(), tempoPitch);
    if (format.kind == ExportFormat::Wav && length > WavWriter::MAX_FRAMES)
        throw ZelkError(QString("Mix too long for the WAV file %1: %2 frames").arg(file).arg(length));
    if (!AudioWriter::isStandardOutput(file))
        refuseReplacingInputs(file, Output::Audio);
    writeAudio(file, format, tempoPitch);
}

void ZelkDoc::writeAudio(const QString &file, const ExportFormat &format, const TempoPitch &tempoPitch)
{
    AudioTags tags;
    tags.title = _song->name();
    if (const Mix *m = _song->activeMix()) {
        tags.album = m->name();
        tags.artist = m->creator();
        tags.comment = m->creator().isEmpty() ? m->name() : m->name() + " by " + m->creator();
    }
    const std::unique_ptr<AudioWriter> out =
        AudioWriter::open(file, format, tags, SAMPLE_RATE, exportFrames(_song->length(), tempoPitch));

    // Whatever happens below: the position and the playback guard restored.
    struct Restore
    {
        ZelkDoc *doc;
        U32 positionFrames;
        ~Restore()
        {
            doc->placePlayer(positionFrames);
            doc->_exporting = false;
        }
    } restore{this, position()};
    _exporting = true;
    _player->setPosition(0);

    _cancelled.store(false);
    std::unique_ptr<ProgressCallback> progress(_dialogs ? _dialogs->createProgress("Exporting audio")
                                                        : nullptr);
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
    const auto showProgress = [&](U32 frames) {
        if (progress && std::chrono::steady_clock::now() - reported >= PROGRESS_INTERVAL) {
            reported = std::chrono::steady_clock::now();
            progress->setProgress(clampToInt(frames));
        }
    };
    if (!_cancelled.load() && tempoPitch.isPlain()) {
        std::lock_guard guard(_renderLock);
        renderer.renderBlocks(BLOCK_BUFFERS, 1.0f, [&](std::int16_t *samples, U32 buffers, bool end) {
            U32 frames = buffers * BUFFER_SIZE;
            // The block that reaches the end holds the mix's last frames: keep those.
            if (end)
                frames = length > writtenFrames ? std::min(frames, length - writtenFrames) : 0;
            out->write(samples, frames);
            writtenFrames += frames;
            if (end)
                return false;
            showProgress(writtenFrames);
            return !_cancelled.load();
        });
    } else if (!_cancelled.load()) {
        // The mix's frames go through the stretcher as they are rendered; the output is cut or
        // filled with silence to the length announced (the stretcher's own comes within a few
        // frames of it).
        const U32 outputFrames = exportFrames(length, tempoPitch);
        Stretcher stretcher(BUFFER_SIZE, SAMPLE_RATE);
        stretcher.reset(tempoPitch, 0);
        std::vector<std::int16_t> stretched(size_t(BUFFER_SIZE) * 2);
        U32 outputWritten = 0;
        const auto writeReady = [&] {
            while (U32 n = stretcher.take(stretched.data(), BUFFER_SIZE)) {
                n = std::min(n, outputFrames - outputWritten);
                out->write(stretched.data(), n);
                outputWritten += n;
            }
        };
        std::lock_guard guard(_renderLock);
        renderer.renderBlocks(BLOCK_BUFFERS, 1.0f, [&](std::int16_t *samples, U32 buffers, bool end) {
            U32 frames = buffers * BUFFER_SIZE;
            if (end)
                frames = length > writtenFrames ? std::min(frames, length - writtenFrames) : 0;
            for (U32 at = 0; at < frames || (end && at == 0); at += BUFFER_SIZE) {
                const U32 n = std::min(BUFFER_SIZE, frames - at);
                stretcher.push(samples + size_t(at) * 2, n, writtenFrames + at, end && at + n >= frames);
                writeReady();
            }
            writtenFrames += frames;
            if (end)
                return false;
            showProgress(writtenFrames);
            return !_cancelled.load();
        });
        if (!_cancelled.load()) {
            writeReady();
            std::fill(stretched.begin(), stretched.end(), std::int16_t(0));
            while (outputWritten < outputFrames) {
                const U32 n = std::min(BUFFER_SIZE, outputFrames - outputWritten);
                out->write(stretched.data(), n);
                outputWritten += n;
            }
        }
    }
    // A cancelled export keeps what was written so far, as a whole file.
    if (progress && !_cancelled.load())
        progress->setProgress(clampToInt(writtenFrames));
    out->finish();
}
