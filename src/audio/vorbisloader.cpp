#include "audio/vorbisloader.h"

#include "base/logger.h"
#include "base/platform.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "model/songrecords.h"

#include <algorithm>
#include <cstring>

std::atomic<bool> VorbisLoader::_skipRedundantSeeks{true};

namespace {

Logger &logger()
{
    static Logger &loaderLogger = Logger::getLogger("zelk.loader.vorbisloader");
    return loaderLogger;
}

void fillSilence(float *buffer, U32 frames)
{
    std::fill(buffer, buffer + static_cast<size_t>(frames) * 2, 0.0f);
}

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
    std::memset(&_decoder, 0, sizeof(_decoder));
    // Looked up here, on the GUI thread, so the audio thread never creates a category.
    logger();
}

VorbisLoader::~VorbisLoader()
{
    closeAll();
}

void VorbisLoader::closeAll()
{
    if (_decoderOpen) {
        ov_clear(&_decoder);
        _decoderOpen = false;
    }
    delete _file;
    _file = nullptr;
    _data.reset();
}

void VorbisLoader::addTrack(Track *track)
{
    ZELK_ASSERT(track);
    if (_track)
        throw ZelkError("VorbisLoader can only handle one track at a time");
    const Options *options = track->options();
    if (!options->has("file_length"))
        throw ZelkError("VorbisLoader requires a file_length option to be defined in the track");

    _fileName = track->audioFile();
    _offset = track->offset();
    _length = U32(std::max(0, options->getInt("file_length", 0)));
    _track = track;
    ZELK_ASSERT(!_file);

    logger().info("Initialising VorbisLoader with file: " + _fileName);
    try {
        _file = theFileFactory.openForReading(_fileName);
        _file->seek(qint32(_offset));
        // The length comes from the song file: make sure the bytes are there before trusting
        // it with an allocation or handing the region to the decoder.
        try {
            _file->requireRemaining(_length);
        } catch (const ZelkError &error) {
            throw ZelkError("Unable to load ogg data from file: " + error.message());
        }
        if (!_file->isInMemory()) {
            _data = std::make_unique<PrefaultedBuffer>(_length);
            try {
                _file->read(_data->data(), _length);
            } catch (const ZelkError &error) {
                throw ZelkError("Unable to load ogg data from file: " + error.message());
            }
            delete _file;
            _file = nullptr;
            _offset = 0;
            _file = new ReadOnlyMemoryFile(_data->data(), _length);
        }

        _position = 0;
        const ov_callbacks callbacks{readCallback, seekCallback, closeCallback, tellCallback};
        if (ov_open_callbacks(this, &_decoder, nullptr, 0, callbacks) < 0)
            throw ZelkError("Input does not appear to be an Ogg bitstream: " + track->name());
        _decoderOpen = true;

        // The engine runs at one rate and does not resample; every link must match it.
        const long links = ov_streams(&_decoder);
        for (long link = 0; link < links; ++link) {
            const vorbis_info *info = ov_info(&_decoder, int(link));
            if (!info || info->channels < 1)
                throw ZelkError("Input does not appear to be an Ogg bitstream: " + track->name());
            if (info->rate != SAMPLE_RATE)
                throw ZelkError("Unsupported sample rate in track " + track->name() + ": " +
                                QString::number(info->rate) + " Hz (" + QString::number(SAMPLE_RATE) +
                                " Hz needed)");
        }
        _totalFrames = ov_pcm_total(&_decoder, -1);
    } catch (...) {
        closeAll();
        throw;
    }
}

bool VorbisLoader::readFrames(U32 position, U32 length, float *buffer)
{
    ZELK_ASSERT(_file);
    ZELK_ASSERT(length);
    ZELK_ASSERT(buffer);

    // A seek costs far more than decoding a buffer, and decoding after a seek gives the same
    // samples as decoding straight on, so a read that continues the previous one need not seek.
    int result = 0;
    const bool continuing = _continuing && _skipRedundantSeeks.load(std::memory_order_relaxed) &&
                            ov_pcm_tell(&_decoder) == ogg_int64_t(position);
    // Only a read that ran to its end leaves the decoder in a state worth continuing from.
    _continuing = false;
    if (!continuing)
        result = ov_pcm_seek(&_decoder, ogg_int64_t(position));

    if (result == 0) {
        U32 remaining = length;
        float *o = buffer;
        while (remaining > 0) {
            float **pcm = nullptr;
            int link = 0;
            const long n = ov_read_float(&_decoder, &pcm, int(std::min<U32>(remaining, 1u << 30)), &link);
            if (n < 0)
                return failed(buffer, length, 0);
            if (n == 0)
                break;
            // Each link of a chained stream has its own channel count.
            const vorbis_info *info = ov_info(&_decoder, link);
            if (!info || info->channels < 1 || n > long(remaining))
                return failed(buffer, length, 0);
            const float *left = pcm[0];
            const float *right = pcm[info->channels > 1 ? 1 : 0];
            for (long i = 0; i < n; ++i) {
                o[0] = left[i];
                o[1] = right[i];
                o += 2;
            }
            remaining -= U32(n);
        }
        if (remaining > 0) {
            logger().debug("padding with zeroes");
            fillSilence(o, remaining);
        }
        _continuing = true;
        return true;
    }

    if (result == OV_EINVAL) {
        logger().debug("padding with zeroes after seeking past end of encoded data");
        fillSilence(buffer, length);
        return true;
    }
    return failed(buffer, length, result);
}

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
        return "Failure reading data from file: " + _fileName;
    return "Failure seeking in file: " + _fileName + " -> " + seekFailureReason(_failedSeek);
}

qint64 VorbisLoader::framesInWholePages()
{
    ZELK_ASSERT(_file);
    const U32 kept = _position;
    qint64 earlierLinks = 0;
    qint64 lastGranule = 0;
    if (seekCallback(this, 0, SEEK_SET) == 0) {
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        ogg_page page;
        for (;;) {
            const int found = ogg_sync_pageout(&sync, &page);
            if (found < 0)
                continue; // bytes skipped to the next page
            if (found == 0) {
                char *buffer = ogg_sync_buffer(&sync, 65536);
                const size_t got = buffer ? readCallback(buffer, 1, 65536, this) : 0;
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
            const ogg_int64_t granule = ogg_page_granulepos(&page);
            if (granule > lastGranule)
                lastGranule = granule;
        }
        ogg_sync_clear(&sync);
    }
    seekCallback(this, kept, SEEK_SET);
    return earlierLinks + lastGranule;
}

size_t VorbisLoader::readCallback(void *ptr, size_t size, size_t count, void *source)
{
    auto *loader = static_cast<VorbisLoader *>(source);
    if (size == 0 || count == 0)
        return 0;
    const U32 available = loader->_position < loader->_length ? loader->_length - loader->_position : 0;
    if (count > available / size)
        count = available / size;
    if (count == 0)
        return 0;
    const size_t items = loader->_file->fread(ptr, size, count);
    if (items > 0)
        loader->_position += U32(size * items);
    return items;
}

int VorbisLoader::seekCallback(void *source, ogg_int64_t offset, int whence)
{
    auto *loader = static_cast<VorbisLoader *>(source);
    qint64 target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = qint64(loader->_position) + offset;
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
    const int result = loader->_file->fseek(long(loader->_offset) + long(target), SEEK_SET);
    if (result == 0)
        loader->_position = U32(target);
    return result;
}

int VorbisLoader::closeCallback(void *)
{
    // The file belongs to the loader and is destroyed with it.
    return 0;
}

long VorbisLoader::tellCallback(void *source)
{
    auto *loader = static_cast<VorbisLoader *>(source);
    const long result = loader->_file->ftell();
    if (result < 0)
        return result;
    ZELK_ASSERT(result >= (long)loader->offset());
    return result - long(loader->offset());
}
