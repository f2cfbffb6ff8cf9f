/*
 * Converts between values in memory and their big-endian, length-prefixed form in a VirtualFile,
 * and encodes bytes as Base64 text. Strings and blocks share one layout, a U32 count followed by
 * the bytes, so the readers take the count first and check large ones against the file before
 * allocating. Both streams work at the file's current place, so values must be read in the order
 * they were written.
 */
#include "base/binarystream.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include "base/refcountbuffer.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"

#include <QByteArray>

#include <cstring>
#include <limits>

BinaryInputStream::BinaryInputStream(VirtualFile *vf) : _vf(vf)
{
    ZELK_ASSERT(vf);
}

bool BinaryInputStream::readBool()
{
    unsigned char byte;
    _vf->read(&byte, 1);
    // Any nonzero byte counts as true, not just the 0xFF that writeBool() writes.
    return byte != 0;
}

U32 BinaryInputStream::readU32()
{
    unsigned char bytes[4];
    _vf->read(bytes, 4);
    // Each byte is widened first, since shifting a promoted int of 0x80 or more by 24 would reach
    // the sign bit. Bytes 00 00 01 02 give 258.
    return U32(bytes[0]) << 24 | U32(bytes[1]) << 16 | U32(bytes[2]) << 8 | U32(bytes[3]);
}

QString BinaryInputStream::readString()
{
    bool valid = true;
    return readString(&valid);
}

QString BinaryInputStream::readString(bool *valid)
{
    const U32 n = readU32();
    // The count comes from the file: refuse it before allocating room for it. A short string
    // needs no such care (the read says when the file ends), and asking for the file's size
    // before each one made reading large tables slow.
    if (n > SMALL_STRING)
        _vf->requireRemaining(n);
    // Left uninitialized because the read fills it all; if the read throws, the array is dropped
    // unseen.
    QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
    if (n > 0)
        _vf->read(bytes.data(), n);
    const char *text = bytes.constData();
    // The whole record has been consumed, but the text stops at the first zero. This drops the
    // padding of writeFixedString(): a record of 8 bytes holding "abc" reads back as "abc".
    const QByteArrayView utf8(text, static_cast<qsizetype>(strnlen(text, n)));
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result = decoder.decode(utf8);
    *valid = !decoder.hasError();
    return result;
}

RefCountBuffer *BinaryInputStream::readBuffer()
{
    const U32 n = readU32();
    _vf->requireRemaining(n);
    RefCountBuffer *buffer = theBufferPool.getBuffer(n);
    // Until it is returned, the block's reference belongs to this method, which must release it if
    // the read fails.
    try {
        buffer->setSize(n);
        if (n > 0)
            _vf->read(buffer->data(), n);
    } catch (...) {
        buffer->unref();
        throw;
    }
    return buffer;
}

BinaryOutputStream::BinaryOutputStream(VirtualFile *vf) : _vf(vf)
{
    ZELK_ASSERT(vf);
}

void BinaryOutputStream::writeBool(bool value)
{
    const unsigned char byte = value ? 0xFF : 0x00;
    _vf->write(&byte, 1);
}

void BinaryOutputStream::writeU32(U32 value)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    _vf->write(bytes, 4);
}

void BinaryOutputStream::writeString(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Cut here so that the count matches what readString() would return.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    ZELK_ASSERT(bytes.size() <= static_cast<qsizetype>(std::numeric_limits<U32>::max()));
    writeBytes(bytes.constData(), static_cast<U32>(bytes.size()));
}

void BinaryOutputStream::writeBytes(const void *data, U32 n)
{
    writeU32(n);
    _vf->write(data, n);
}

// The reference is released on both paths, so a caller that wants to keep using the buffer needs
// another of its own.
void BinaryOutputStream::writeBuffer(RefCountBuffer *buffer)
{
    ZELK_ASSERT(buffer);
    try {
        writeBytes(buffer->data(), buffer->size());
    } catch (...) {
        buffer->unref();
        throw;
    }
    buffer->unref();
}

void BinaryOutputStream::writeFixedString(const QString &text, U32 width)
{
    const QByteArray bytes = text.toUtf8();
    // Equal width is refused too, to leave room for the closing zero: a width of 8 takes up to 7
    // bytes of UTF-8, not 7 characters.
    if (bytes.size() >= static_cast<qsizetype>(width))
        throw ZelkError(
            QCoreApplication::translate("BinaryStream", "Fixed string is too long: %1").arg(text));
    QByteArray block(static_cast<qsizetype>(width), '\0');
    std::memcpy(block.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
    // The record takes 4 + width bytes in the file whatever the text, so it can be overwritten in
    // place by another of the same width.
    writeBytes(block.constData(), width);
}

qint32 BinaryOutputStream::tell()
{
    return _vf->tell();
}

void BinaryOutputStream::seek(qint32 position)
{
    _vf->seek(position);
}

char *base64Encode(const void *data, std::size_t n, std::size_t *outLength)
{
    // outLength is left untouched in this case.
    if (!data || n == 0)
        return nullptr;
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const unsigned char *in = static_cast<const unsigned char *>(data);
    // Every started group of three bytes gives four characters: 4 bytes make 2 groups and 8
    // characters. The zero terminator is extra and not counted in outLength.
    const std::size_t length = (n / 3 + (n % 3 != 0)) * 4;
    char *out = new char[length + 1];
    char *o = out;
    std::size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form 24 bits, split into four 6-bit indexes from the top. Bytes 77, 97, 110
        // give 19, 22, 5, 46, which is "TWFu".
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = alphabet[v >> 6 & 63];
        *o++ = alphabet[v & 63];
    }
    // One or two bytes remain; the missing bits are zero and '=' fills the group. 77 alone gives
    // "TQ==", 77 and 97 give "TWE=".
    if (i < n) {
        const bool two = i + 1 < n;
        const unsigned v = unsigned(in[i]) << 16 | (two ? unsigned(in[i + 1]) << 8 : 0u);
        *o++ = alphabet[v >> 18 & 63];
        *o++ = alphabet[v >> 12 & 63];
        *o++ = two ? alphabet[v >> 6 & 63] : '=';
        *o++ = '=';
    }
    *o = '\0';
    if (outLength)
        *outLength = length;
    return out;
}
