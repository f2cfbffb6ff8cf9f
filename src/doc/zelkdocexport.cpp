#include "doc/zelkdoc.h"

#include "doc/zelkdocguards.h"

#include "audio/offlinerenderer.h"
#include "audio/player.h"
#include "base/zelkassert.h"
#include "doc/wavwriter.h"
#include "model/mix.h"
#include "model/song.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <climits>

namespace {

int clampToInt(U32 value)
{
    return int(std::min<U32>(value, U32(INT_MAX)));
}

} // namespace

void ZelkDoc::exportWav(const QString &file)
{
    exportAudio(file, ExportFormat());
}

void ZelkDoc::exportAudio(const QString &file, const ExportFormat &format)
{
    ZELK_ASSERT(_song);
    Busy busy(this, "export audio");
    // Playback would render the same Player between the export's blocks.
    if (_playing)
        togglePlayback();
    const U32 length = _song->length();
    if (format.kind == ExportFormat::Wav && length > WavWriter::MAX_FRAMES)
        throw ZelkError(QString("Mix too long for the WAV file %1: %2 frames").arg(file).arg(length));
    if (!AudioWriter::isStandardOutput(file))
        refuseReplacingInputs(file, Output::Audio);
    writeAudio(file, format);
}

void ZelkDoc::writeAudio(const QString &file, const ExportFormat &format)
{
    AudioTags tags;
    tags.title = _song->name();
    if (const Mix *m = _song->activeMix()) {
        tags.album = m->name();
        tags.artist = m->creator();
        tags.comment = m->creator().isEmpty() ? m->name() : m->name() + " by " + m->creator();
    }
    const std::unique_ptr<AudioWriter> out =
        AudioWriter::open(file, format, tags, SAMPLE_RATE, _song->length());

    // Whatever happens below: the position and the playback guard restored.
    struct Restore
    {
        ZelkDoc *doc;
        U32 positionFrames;
        ~Restore()
        {
            doc->_player->setPosition(positionFrames);
            doc->_exporting = false;
        }
    } restore{this, _player->position()};
    _exporting = true;
    _player->setPosition(0);

    _cancelled.store(false);
    std::unique_ptr<ProgressCallback> progress(
        _dialogs ? _dialogs->createProgress(QCoreApplication::translate("ZelkDoc", "Exporting audio"))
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
    if (!_cancelled.load()) {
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
            if (progress && std::chrono::steady_clock::now() - reported >= PROGRESS_INTERVAL) {
                reported = std::chrono::steady_clock::now();
                progress->setProgress(clampToInt(writtenFrames));
            }
            return !_cancelled.load();
        });
    }
    // A cancelled export keeps what was written so far, as a whole file.
    if (progress && !_cancelled.load())
        progress->setProgress(clampToInt(writtenFrames));
    out->finish();
}
