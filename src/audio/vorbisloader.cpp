/*
 * Decodes one Ogg Vorbis stream through two libvorbisfile decoders whose file access passes
 * through callbacks that confine them to the track's byte region. addTrack() must come first: it
 * loads or borrows the bytes, opens both decoders and checks every link's rate. After that
 * readFrames() uses whichever decoder already stands at the wanted frame and seeks only when
 * neither does, while prime() positions the idle one ahead of a jump. Which decoder is active, and
 * whether each one's place can be trusted, is state shared by these calls, so they must not
 * overlap.
 */
#include "audio/vorbisloader.h"

#include "base/logger.h"
#include "base/platform.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "model/songrecords.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstring>

// Relaxed order is enough because the flag guards no other data; a read loads it once and keeps to
// that choice until it returns.
std::atomic<bool> VorbisLoader::_skipRedundantSeeks{true};

namespace {

Logger &logger()
{
    static Logger &loaderLogger = Logger::getLogger("zelk.loader.vorbisloader");
    return loaderLogger;
}

// Buffers hold interleaved stereo, so frames × 2 floats are cleared. The count is widened before
// doubling so that a large U32 can't wrap.
void fillSilence(float *buffer, U32 frames)
{
    std::fill(buffer, buffer + static_cast<size_t>(frames) * 2, 0.0f);
}

// OV_EINVAL has no case here because readFrames() treats it as a position past the end, not as a
// failure.
const char *seekFailureReason(int result)
{
    switch (result) {
    case OV_ENOSEEK:
        return "Bitstream not seekable";
    case OV_EBADLINK:
        return "Invalid stream section or corrupt link";
    case OV_EFAULT:
        return "Internal bitstream error";
    case OV_EREAD:
        return "Read error";
    default:
        return "Unknown error";
    }
}

} // namespace

VorbisLoader::VorbisLoader()
{
    // The callbacks receive a Decoder and reach the region's offset and length through owner, so
    // it must be set before anything is opened.
    for (Decoder &d : _decoders) {
        std::memset(&d.vf, 0, sizeof(d.vf));
        d.owner = this;
    }
    // Looked up here, on the GUI thread, so the audio thread never creates a category.
    logger();
}

VorbisLoader::~VorbisLoader()
{
    closeAll();
}

// ov_clear runs while the file still exists, and only for a decoder that opened successfully. The
// file is deleted either way, since a decoder can own one before its opening succeeds. Calling
// this on a closed decoder does nothing harmful: deleting null is allowed.
void VorbisLoader::close(Decoder &d)
{
    if (d.open) {
        ov_clear(&d.vf);
        d.open = false;
    }
    d.continuing = false;
    delete d.file;
    d.file = nullptr;
}

void VorbisLoader::closeAll()
{
    // Both decoders go before _data, because their memory files read straight from that buffer.
    for (Decoder &d : _decoders)
        close(d);
    _active = &_decoders[0];
    _data.reset();
}

void VorbisLoader::open(Decoder &d, VirtualFile *file)
{
    // Ownership is recorded before anything can throw, so closeAll() frees the file after a failed
    // opening. The file must already stand at the start of the region, which is what position 0
    // means.
    d.file = file;
    d.position = 0;
    const ov_callbacks callbacks{readCallback, seekCallback, closeCallback, tellCallback};
    if (ov_open_callbacks(&d, &d.vf, nullptr, 0, callbacks) < 0)
        throw ZelkError(
            QCoreApplication::translate("VorbisLoader", "Input does not appear to be an Ogg bitstream: %1")
                .arg(_track->name()));
    d.open = true;
}

void VorbisLoader::addTrack(Track *track)
{
    ZELK_ASSERT(track);
    if (_track)
        throw ZelkError(
            QCoreApplication::translate("VorbisLoader", "VorbisLoader can only handle one track at a time"));
    const Options *options = track->options();
    if (!options->has("file_length"))
        throw ZelkError(QCoreApplication::translate(
            "VorbisLoader", "VorbisLoader requires a file_length option to be defined in the track"));

    _fileName = track->audioFile();
    _offset = track->offset();
    // A negative option value becomes 0 instead of wrapping to a huge unsigned length.
    _length = U32(std::max(0, options->getInt("file_length", 0)));
    _track = track;
    ZELK_ASSERT(!_decoders[0].file);

    logger().info("Initialising VorbisLoader with file: " + _fileName);
    try {
        VirtualFile *file = theFileFactory.openForReading(_fileName);
        // Stored at once so that the catch block's closeAll() deletes the file if a later step
        // throws.
        _decoders[0].file = file;
        file->seek(qint32(_offset));
        // The length comes from the song file: make sure the bytes are there before trusting
        // it with an allocation or handing the region to the decoder.
        try {
            file->requireRemaining(_length);
        } catch (const ZelkError &error) {
            throw ZelkError(
                QCoreApplication::translate("VorbisLoader", "Unable to load ogg data from file: %1")
                    .arg(error.message()));
        }
        if (!file->isInMemory()) {
            _data = std::make_unique<PrefaultedBuffer>(_length);
            try {
                file->read(_data->data(), _length);
            } catch (const ZelkError &error) {
                throw ZelkError(
                    QCoreApplication::translate("VorbisLoader", "Unable to load ogg data from file: %1")
                        .arg(error.message()));
            }
            // The disk file is no longer needed once its bytes are copied. The pointer is cleared
            // so that a later throw can't delete it twice, and the offset becomes 0 because the
            // memory file begins at the region's first byte.
            delete file;
            _decoders[0].file = nullptr;
            _offset = 0;
            file = new ReadOnlyMemoryFile(_data->data(), _length);
        }
        open(_decoders[0], file);

        // The engine runs at one rate and does not resample; every link must match it.
        OggVorbis_File *vf = &_decoders[0].vf;
        const long links = ov_streams(vf);
        // A chained stream can change its format from link to link, so checking the first alone
        // would not do.
        for (long link = 0; link < links; ++link) {
            const vorbis_info *info = ov_info(vf, int(link));
            if (!info || info->channels < 1)
                throw ZelkError(QCoreApplication::translate(
                                    "VorbisLoader", "Input does not appear to be an Ogg bitstream: %1")
                                    .arg(track->name()));
            if (info->rate != SAMPLE_RATE)
                throw ZelkError(
                    QCoreApplication::translate("VorbisLoader",
                                                "Unsupported sample rate in track %1: %2 Hz (%3 Hz needed)")
                        .arg(track->name(), QString::number(info->rate), QString::number(SAMPLE_RATE)));
        }
        _totalFrames = ov_pcm_total(vf, -1);

        // The second decoder reads the same bytes through a file of its own.
        VirtualFile *second =
            _data ? new ReadOnlyMemoryFile(_data->data(), _length) : theFileFactory.openForReading(_fileName);
        // As with the first decoder, the file is handed over before the seek that might throw. For
        // a file decoded in place _offset is still the region's start there; for a copy it is 0.
        _decoders[1].file = second;
        second->seek(qint32(_offset));
        open(_decoders[1], second);
        // Its first seek and packets make its decoding state and buffers (they allocate):
        // here, not when the audio callback first primes it.
        warmUp(_decoders[1]);
    } catch (...) {
        closeAll();
        throw;
    }
}

void VorbisLoader::warmUp(Decoder &d)
{
    long frames = 0;
    if (ov_pcm_seek(&d.vf, 0) == 0) {
        // One call may return fewer frames than asked for, hence the loop; a stream shorter than
        // WARM_UP_FRAMES ends it early.
        while (frames < WARM_UP_FRAMES) {
            float **pcm = nullptr;
            int link = 0;
            const long n = ov_read_float(&d.vf, &pcm, int(WARM_UP_FRAMES - frames), &link);
            if (n <= 0)
                break;
            frames += n;
        }
    }
    // Back at frame 0 and marked as trusted, this decoder can serve a first read at 0 without a
    // seek: the active one has not been marked yet, so readFrames() switches over.
    d.continuing = ov_pcm_seek(&d.vf, 0) == 0;
}

bool VorbisLoader::Decoder::standsAt(U32 frame) const
{
    // The const_cast is needed only because ov_pcm_tell takes a non-const pointer; asking for the
    // place does not move it.
    return open && continuing && ov_pcm_tell(const_cast<OggVorbis_File *>(&vf)) == ogg_int64_t(frame);
}

bool VorbisLoader::isReadyAt(U32 position) const
{
    return _decoders[0].standsAt(position) || _decoders[1].standsAt(position);
}

void VorbisLoader::prime(U32 position)
{
    // Only the idle decoder is moved, so the active one can play on undisturbed up to the jump.
    Decoder &spare = _active == &_decoders[0] ? _decoders[1] : _decoders[0];
    if (!spare.open || spare.standsAt(position))
        return;
    spare.continuing = ov_pcm_seek(&spare.vf, ogg_int64_t(position)) == 0;
}

bool VorbisLoader::readFrames(U32 position, U32 length, float *buffer)
{
    ZELK_ASSERT(_active->file);
    ZELK_ASSERT(length);
    ZELK_ASSERT(buffer);

    // A seek costs far more than decoding a buffer, and decoding after a seek gives the same
    // samples as decoding straight on, so a read that continues the previous one need not seek;
    // nor one that lands where the other decoder was primed.
    int result = 0;
    bool continuing = false;
    if (_skipRedundantSeeks.load(std::memory_order_relaxed)) {
        Decoder &other = _active == &_decoders[0] ? _decoders[1] : _decoders[0];
        if (_active->standsAt(position)) {
            continuing = true;
        } else if (other.standsAt(position)) {
            // The two swap roles: the decoder just left becomes the spare that the next prime()
            // moves.
            _active = &other;
            continuing = true;
        }
    }
    Decoder &d = *_active;
    // Only a read that ran to its end leaves the decoder in a state worth continuing from.
    d.continuing = false;
    if (!continuing) {
        // Counted even if the seek then fails.
        ++_readSeeks;
        result = ov_pcm_seek(&d.vf, ogg_int64_t(position));
    }

    if (result == 0) {
        U32 remaining = length;
        float *o = buffer;
        // The library returns at most what it has decoded, often less than asked for, so one
        // request can take several rounds. The cap of 1 << 30 keeps the count within int.
        while (remaining > 0) {
            float **pcm = nullptr;
            int link = 0;
            const long n = ov_read_float(&d.vf, &pcm, int(std::min<U32>(remaining, 1u << 30)), &link);
            if (n < 0)
                return failed(buffer, length, 0);
            if (n == 0)
                break;
            // Each link of a chained stream has its own channel count.
            const vorbis_info *info = ov_info(&d.vf, link);
            // The frame count is checked before copying, so the loop below can't write past the
            // caller's buffer.
            if (!info || info->channels < 1 || n > long(remaining))
                return failed(buffer, length, 0);
            // A single channel feeds both sides; with more than two, those after the second are
            // ignored.
            const float *left = pcm[0];
            const float *right = pcm[info->channels > 1 ? 1 : 0];
            for (long i = 0; i < n; ++i) {
                o[0] = left[i];
                o[1] = right[i];
                o += 2;
            }
            remaining -= U32(n);
        }
        // The stream ended inside this read. With 1000 frames in total, a read of 256 at 900 gets
        // 100 decoded frames and 156 of silence. The next read, at 1156, doesn't match the
        // decoder's place of 1000, so it seeks and ends in the OV_EINVAL case below.
        if (remaining > 0) {
            logger().debug("padding with zeroes");
            fillSilence(o, remaining);
        }
        d.continuing = true;
        return true;
    }

    // Reading past the end succeeds with silence. The decoder stays unmarked, so the next read
    // through it has to seek.
    if (result == OV_EINVAL) {
        logger().debug("padding with zeroes after seeking past end of encoded data");
        fillSilence(buffer, length);
        return true;
    }
    return failed(buffer, length, result);
}

// Returning false lets callers fail in one statement. The kept failure is not cleared by later
// successful reads; a later failure replaces its code.
bool VorbisLoader::failed(float *buffer, U32 length, int seekResult)
{
    fillSilence(buffer, length);
    _failedSeek = seekResult;
    _failed = true;
    return false;
}

QString VorbisLoader::failure() const
{
    if (!_failed)
        return QString();
    if (_failedSeek == 0)
        return QCoreApplication::translate("VorbisLoader", "Failure reading data from file: %1")
            .arg(_fileName);
    return QCoreApplication::translate("VorbisLoader", "Failure seeking in file: %1 -> %2")
        .arg(_fileName, QString(seekFailureReason(_failedSeek)));
}

// Walks the raw Ogg pages without decoding. A page cut off at the end is never completed, so its
// frames don't count. Links add up: one ending at granule 44100 followed by one ending at 22050
// gives 66150.
qint64 VorbisLoader::framesInWholePages()
{
    Decoder *d = _active;
    ZELK_ASSERT(d->file);
    // libvorbisfile doesn't know its file is being moved here, so the place is put back before
    // returning; otherwise its next read would get bytes from elsewhere.
    const U32 kept = d->position;
    qint64 earlierLinks = 0;
    qint64 lastGranule = 0;
    if (seekCallback(d, 0, SEEK_SET) == 0) {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        ogg_page page;
        for (;;) {
            const int found = ogg_sync_pageout(&sync, &page);
            if (found < 0)
                continue; // bytes skipped to the next page
            if (found == 0) {
                char *buffer = ogg_sync_buffer(&sync, 65536);
                const size_t got = buffer ? readCallback(buffer, 1, 65536, d) : 0;
                if (got == 0)
                    break;
                ogg_sync_wrote(&sync, long(got));
                continue;
            }
            // Each link of a chained stream counts its frames from 0 again.
            if (ogg_page_bos(&page)) {
                earlierLinks += lastGranule;
                lastGranule = 0;
            }
            // A page on which no packet ends carries -1, which the comparison below passes over.
            const ogg_int64_t granule = ogg_page_granulepos(&page);
            if (granule > lastGranule)
                lastGranule = granule;
        }
        ogg_sync_clear(&sync);
    }
    seekCallback(d, kept, SEEK_SET);
    return earlierLinks + lastGranule;
}

size_t VorbisLoader::readCallback(void *ptr, size_t size, size_t count, void *source)
{
    auto *d = static_cast<Decoder *>(source);
    if (size == 0 || count == 0)
        return 0;
    const U32 length = d->owner->_length;
    const U32 available = d->position < length ? length - d->position : 0;
    // Dividing, rather than multiplying size by count, avoids overflow and keeps to whole items.
    // With 10 bytes left and items of 4, at most 2 are read.
    if (count > available / size)
        count = available / size;
    if (count == 0)
        return 0;
    const size_t items = d->file->fread(ptr, size, count);
    if (items > 0)
        d->position += U32(size * items);
    return items;
}

// Offsets count from the region's start. With the region at byte 500 and 1000 bytes long, SEEK_END
// with -100 gives target 900 and file byte 1400. A target equal to the length is accepted, since
// the library seeks to the end to learn the size; a refused one moves nothing.
int VorbisLoader::seekCallback(void *source, ogg_int64_t offset, int whence)
{
    auto *d = static_cast<Decoder *>(source);
    const VorbisLoader *loader = d->owner;
    qint64 target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = qint64(d->position) + offset;
        break;
    case SEEK_END:
        target = qint64(loader->_length) + offset;
        break;
    default:
        ZELK_ASSERT(false);
    }
    // The decoder stays inside the track's region.
    if (target < 0 || target > qint64(loader->_length))
        return -1;
    const int result = d->file->fseek(long(loader->_offset) + long(target), SEEK_SET);
    if (result == 0)
        d->position = U32(target);
    return result;
}

int VorbisLoader::closeCallback(void *)
{
    // The file belongs to the loader and is destroyed with it.
    return 0;
}

// The inverse of the seek's mapping: file byte 1400 in a region starting at 500 is reported as
// 900.
long VorbisLoader::tellCallback(void *source)
{
    auto *d = static_cast<Decoder *>(source);
    const long result = d->file->ftell();
    if (result < 0)
        return result;
    ZELK_ASSERT(result >= (long)d->owner->offset());
    return result - long(d->owner->offset());
}
