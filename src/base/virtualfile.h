#pragma once

#include "base/types.h"
#include "base/zelkerror.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdio>

// The C library's message for the current error number.
QString errnoText();

// A file on disk or a block of memory, read and written by the binary streams and decoded by
// the Ogg Vorbis loader. Positions are bytes, signed 32-bit in the exact-transfer operations;
// a position that does not fit makes tell() throw rather than wrap. One thread at a time.
class VirtualFile
{
public:
    virtual ~VirtualFile() = default;

    virtual bool isInMemory() const = 0;

    // Exact transfers: throw a message on any failure or short transfer.
    virtual qint32 tell() = 0;
    virtual void seek(qint32 position) = 0;
    virtual void read(void *buffer, U32 n) = 0;
    virtual void write(const void *buffer, U32 n) = 0;

    // C-library style, for the decoder's callbacks: never throw.
    virtual long ftell() = 0;
    // whence 0 = from the start, 1 = from the current position, 2 = from the end.
    virtual int fseek(long offset, int whence) = 0;
    virtual size_t fread(void *buffer, size_t size, size_t count) = 0;
    virtual size_t fwrite(const void *buffer, size_t size, size_t count) = 0;

    // Bytes between the current position and the end; -1 when the file cannot know
    // (not a regular file).
    virtual qint64 remaining() = 0;
    // Throws what read() would throw for n bytes if fewer than n remain, without reading:
    // lets a reader refuse a count taken from the file before allocating room for it.
    virtual void requireRemaining(U32 n) = 0;
};

// A disk file opened through the C library. Owns the handle.
class RealFile : public VirtualFile
{
public:
    RealFile(FILE *file, const QString &name);
    ~RealFile() override;
    RealFile(const RealFile &) = delete;
    RealFile &operator=(const RealFile &) = delete;

    bool isInMemory() const override { return false; }
    qint32 tell() override;
    void seek(qint32 position) override;
    void read(void *buffer, U32 n) override;
    void write(const void *buffer, U32 n) override;
    long ftell() override;
    int fseek(long offset, int whence) override;
    size_t fread(void *buffer, size_t size, size_t count) override;
    size_t fwrite(const void *buffer, size_t size, size_t count) override;
    qint64 remaining() override;
    void requireRemaining(U32 n) override;

private:
    FILE *_file;
    QString _name;
};

// Reads bytes that someone else keeps alive: the song embedded in the executable (mapped for
// the life of the process) or a copy owned by whoever made this file.
class ReadOnlyMemoryFile : public VirtualFile
{
public:
    ReadOnlyMemoryFile(const void *buffer, size_t size);

    bool isInMemory() const override { return true; }
    qint32 tell() override;
    void seek(qint32 position) override;
    void read(void *buffer, U32 n) override;
    void write(const void *buffer, U32 n) override;
    long ftell() override;
    int fseek(long offset, int whence) override;
    // Reads all size × count bytes or nothing; returns count, or 0 when they are not all there.
    size_t fread(void *buffer, size_t size, size_t count) override;
    size_t fwrite(const void *buffer, size_t size, size_t count) override;
    qint64 remaining() override;
    void requireRemaining(U32 n) override;

private:
    const unsigned char *_buffer;
    size_t _size;
    size_t _position = 0;
};

// Hands out files by name: the executable's own path means the song embedded in it, any
// other name a disk file. One process-wide instance, theFileFactory.
class FileFactory
{
public:
    // Called once by the entry point, before anything is opened (tests point it elsewhere).
    void setExecutablePath(const QString &path) { _executablePath = path; }
    const QString &executablePath() const { return _executablePath; }

    // Makes the executable's directory the working directory; then the executable's path if
    // it carries a song, else an empty string.
    QString embeddedSongName();

    // Both return a new file owned by the caller. Reading takes regular files only: anything
    // else (a named pipe, a device, a folder) is refused without waiting on it.
    VirtualFile *openForReading(const QString &name);
    RealFile *openForWriting(const QString &name);

    // True when name denotes the executable itself (not merely a path that starts with it).
    bool isExecutable(const QString &name) const;

private:
    QString _executablePath;
};

extern FileFactory theFileFactory;

// Whether a and b name one file (the same device and inode), however they are spelled; two
// names of which one does not exist are the same only when they are the same path.
bool isSameFile(const QString &a, const QString &b);

// Size of a disk file in bytes; refuses what is not a regular file, as openForReading does.
long fileLength(const QString &name);

// Makes the directory of the running executable the working directory; false on failure.
bool chdirToExecutableDir();

// Names of the files (not directories) in the working directory matching "*." + extension, in
// the order the system lists them; empty for an empty extension.
QStringList filesWithExtension(const QString &extension);
