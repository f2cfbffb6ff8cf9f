/*
 * Copies one track's encoded region out of its file into memory and asks libvorbisfile about it.
 * The constructor checks the "file_length" option, then the region against the file's size, reads
 * the bytes and calls decode(). The first step that fails stores its message in _problem and ends
 * the work, so later fields keep their zeros.
 */
#include "trackaudio.h"

#include "base/virtualfile.h"
#include "encode/oggmemorysource.h"
#include "model/songrecords.h"

#include <memory>

TrackAudio::TrackAudio(const Track *track) : _file(track->audioFile()), _offset(track->offset())
{
    const QString lengthText = track->options()->get("file_length");
    bool ok = false;
    const qint64 length = lengthText.trimmed().toLongLong(&ok);
    // The upper limit keeps the length within 32 bits for the read below.
    if (!ok || length <= 0 || length > 0x7fffffff) {
        _problem = lengthText.isNull()
                       ? QString("the track has no \"file_length\" option")
                       : "the track's \"file_length\" option is not a usable length: " + lengthText;
        return;
    }
    _length = length;
    try {
        std::unique_ptr<VirtualFile> file(theFileFactory.openForReading(_file));
        if (file->fseek(0, 2) != 0) {
            _problem = "unable to find the size of " + _file;
            return;
        }
        const qint64 size = file->ftell();
        // Summed in 64 bits: offset 4294967290 plus length 10 is 4294967300, where 32 bits would
        // wrap to 4. A region ending exactly at the file's end passes.
        if (static_cast<qint64>(_offset) + _length > size) {
            _problem =
                QString("the audio region (%1 bytes at offset %2) runs past the end of the file (%3 bytes)")
                    .arg(_length)
                    .arg(_offset)
                    .arg(size);
            return;
        }
        file->seek(static_cast<qint32>(_offset));
        _bytes.resize(_length);
        file->read(_bytes.data(), static_cast<U32>(_length));
    } catch (const ZelkError &error) {
        _problem = error.message();
        return;
    }
    decode();
}

void TrackAudio::decode()
{
    OggMemorySource source(_bytes);
    OggVorbis_File vf;
    if (source.open(&vf) < 0) {
        _problem = "the audio region does not hold an Ogg Vorbis stream";
        return;
    }
    const vorbis_info *info = ov_info(&vf, -1);
    _rate = info->rate;
    _channels = info->channels;
    _links = ov_streams(&vf);
    // Link 0 supplied the values above. One link that differs sets _channels to 0, and it stays 0
    // for the rest of the loop.
    for (long i = 1; i < _links; ++i) {
        const vorbis_info *link = ov_info(&vf, static_cast<int>(i));
        if (link->rate != _rate || link->channels != _channels)
            _channels = 0;
    }
    _frames = ov_pcm_total(&vf, -1);
    if (_frames < 0) {
        _frames = 0;
        _problem = "the length of the Ogg Vorbis stream cannot be found";
    }
    ov_clear(&vf);
}
