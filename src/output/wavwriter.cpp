/*
 * Writes stereo PCM samples to a WAV file as they arrive, before the total length is known. The
 * constructor puts down a header with both sizes zero, the write overloads turn samples into
 * little-endian bytes and hand them to writeData, and finish measures the file, rewrites the
 * header over the first one and commits. A caller therefore constructs, writes any number of times
 * and calls finish last.
 */
#include "output/wavwriter.h"

#include "base/zelkerror.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <vector>

WavWriter::WavWriter(const QString &file, U32 sampleRate, int bits)
    : _file(file), _sampleRate(sampleRate), _bits(bits), _out(file, "Unable to open file for writing: ")
{
    writeHeader(0, 0, QT_TRANSLATE_NOOP("WavWriter", "Failure writing wave header: "));
}

namespace {

void fillHeader(unsigned char *h, U32 sampleRate, U32 riffSize, U32 dataSize, int bits)
{
    // Two channels of whole bytes: 16 bits give 16 / 8 * 2 = 4 bytes a frame, 24 bits give 6. At
    // 44,100 frames a second and 16 bits the byte rate below is 176,400.
    const U32 bytesPerFrame = U32(bits / 8 * 2);
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<U32>(riffSize, h + 4);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    qToLittleEndian<U32>(16, h + 16);
    qToLittleEndian<std::uint16_t>(1, h + 20);
    qToLittleEndian<std::uint16_t>(2, h + 22);
    qToLittleEndian<U32>(sampleRate, h + 24);
    qToLittleEndian<U32>(sampleRate * bytesPerFrame, h + 28);
    qToLittleEndian<std::uint16_t>(std::uint16_t(bytesPerFrame), h + 32);
    qToLittleEndian<std::uint16_t>(std::uint16_t(bits), h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<U32>(dataSize, h + 40);
}

} // namespace

void WavWriter::header(unsigned char *h, U32 sampleRate, U32 frames, int bits)
{
    // The RIFF size leaves out the 8 bytes of the tag and the size field itself. For 100 frames of
    // 16 bits, dataSize is 400 and the RIFF size 400 + 44 - 8 = 436.
    const U32 dataSize = frames * U32(bits / 8 * 2);
    fillHeader(h, sampleRate, dataSize + HEADER_BYTES - 8, dataSize, bits);
}

void WavWriter::pack24(const std::int32_t *samples, U32 frames, unsigned char *bytes)
{
    for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        // Shifting the unsigned copy keeps the two's complement bits, so -2 becomes FE FF FF. The
        // top byte is dropped, which loses nothing while the sample fits 24 bits.
        const auto v = std::uint32_t(samples[i]);
        bytes[3 * i] = static_cast<unsigned char>(v);
        bytes[3 * i + 1] = static_cast<unsigned char>(v >> 8);
        bytes[3 * i + 2] = static_cast<unsigned char>(v >> 16);
    }
}

void WavWriter::writeHeader(U32 riffSize, U32 dataSize, const char *failure)
{
    unsigned char h[HEADER_BYTES];
    fillHeader(h, _sampleRate, riffSize, dataSize, _bits);
    // One item of the full header size is asked for, so a short write also counts as a failure.
    if (_out.file()->fwrite(h, sizeof h, 1) != 1)
        throw ZelkError(QCoreApplication::translate("WavWriter", failure) + errnoText());
}

void WavWriter::write(std::int16_t *samples, U32 frames)
{
    // writeData expects one complete item, and the standard fwrite returns 0 for an item of size
    // zero, so an empty block must not get that far.
    if (frames == 0)
        return;
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        qToLittleEndian<std::int16_t>(samples, qsizetype(frames) * 2, samples);
    writeData(samples, size_t(frames) * BYTES_PER_FRAME);
}

void WavWriter::write(const std::int32_t *samples, U32 frames)
{
    if (frames == 0)
        return;
    std::vector<unsigned char> bytes(size_t(frames) * 6);
    pack24(samples, frames, bytes.data());
    writeData(bytes.data(), bytes.size());
}

void WavWriter::writeData(const void *bytes, size_t size)
{
    if (_out.file()->fwrite(bytes, size, 1) != 1)
        throw ZelkError(
            QCoreApplication::translate("WavWriter", "Failure writing wave data: %1").arg(errnoText()));
    // The disk takes the data while the rest is rendered, rather than all of it at the end
    // (an export of 30 MB waited 45 ms for its final sync).
    constexpr U32 WRITE_BACK_BYTES = 4 << 20;
    // At 16 bits the threshold of 4,194,304 bytes is reached after 1,048,576 frames. The count
    // then restarts from zero, dropping any excess.
    _pending += size;
    if (_pending >= WRITE_BACK_BYTES) {
        _pending = 0;
        _out.startWriteBack();
    }
}

void WavWriter::finish()
{
    RealFile *f = _out.file();
    // The position is still at the end of the last write, so it equals the file's length. A length
    // of 444 gives a RIFF size of 436 and a data size of 400.
    const long length = f->ftell();
    if (length == -1)
        throw ZelkError(
            QCoreApplication::translate("WavWriter", "Failure seeking header: %1").arg(errnoText()));
    if (f->fseek(0, SEEK_SET) != 0)
        throw ZelkError(
            QCoreApplication::translate("WavWriter", "Error seeking header start: %1").arg(errnoText()));
    writeHeader(U32(length - 8), U32(length - HEADER_BYTES),
                QT_TRANSLATE_NOOP("WavWriter", "Failure rewriting wave header: "));
    // Comes after the header rewrite, so the file put in place already carries its real sizes.
    _out.commit();
}
