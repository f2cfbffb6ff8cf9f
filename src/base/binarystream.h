#pragma once

#include "base/types.h"

#include <QString>

#include <cstddef>

class RefCountBuffer;
class VirtualFile;

// Reads the primitive values of the song file format from a file: big-endian U32, Bool as one
// byte, String and Bytes as a U32 count and that many bytes. Failures are the file's thrown
// messages. The file is not owned.
class BinaryInputStream
{
public:
    // Strings up to this many bytes are allocated before the file is asked for what is left.
    static constexpr U32 SMALL_STRING = 65536;

    explicit BinaryInputStream(VirtualFile *vf);
    virtual ~BinaryInputStream() = default;

    bool readBool();
    U32 readU32();
    // UTF-8 text up to its first zero byte.
    QString readString();
    // As readString; *valid tells whether the bytes were UTF-8 (others decode with U+FFFD in
    // place of each bad sequence, so different bytes can give the same text).
    QString readString(bool *valid);
    // A block from theBufferPool holding the bytes, with one reference for the caller.
    RefCountBuffer *readBuffer();

private:
    VirtualFile *_vf;
};

// Writes the values that BinaryInputStream reads. The file is not owned.
class BinaryOutputStream
{
public:
    explicit BinaryOutputStream(VirtualFile *vf);
    virtual ~BinaryOutputStream() = default;

    void writeBool(bool value);
    void writeU32(U32 value);
    // The UTF-8 form of the text up to its first zero character.
    void writeString(const QString &text);
    void writeBytes(const void *data, U32 n);
    // Takes over one reference of buffer, also when the write throws.
    void writeBuffer(RefCountBuffer *buffer);
    // A String record of exactly width bytes: the text and at least one zero byte. Throws
    // before writing anything if the text does not fit.
    void writeFixedString(const QString &text, U32 width);

    qint32 tell();
    void seek(qint32 position);

private:
    VirtualFile *_vf;
};

// Standard Base64 with padding. Returns a zero-terminated text allocated with new[] (the
// caller deletes it with delete[]), or null when data is null or n is 0. outLength, if given,
// receives the number of characters.
char *base64Encode(const void *data, std::size_t n, std::size_t *outLength = nullptr);
