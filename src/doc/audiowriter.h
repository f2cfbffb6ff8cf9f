#pragma once

#include "base/types.h"

#include <QString>

#include <cstdint>
#include <memory>

// The formats an export writes. WAV of 16 bits is written by WavWriter as it always was; the
// others are encoded by libsndfile.
struct ExportFormat
{
    enum Kind { Wav, Flac, Vorbis, Mp3, Opus };

    Kind kind = Wav;
    // Vorbis and Opus: 0 (smallest) to 10 (best); a negative value: the default, 6.
    double quality = -1;

    // The format of format ("wav", "flac", "ogg" or "vorbis", "opus"), or, when that is empty,
    // of the file's extension (any other extension: WAV). quality is "" or a number. Throws a
    // message naming an unknown format or a quality out of range; MP3 is refused for now.
    static ExportFormat choose(const QString &file, const QString &format, const QString &quality);
    QString name() const;
};

// What the file says about itself where its format carries tags.
struct AudioTags
{
    QString title;
    QString album;
    QString artist;
    QString comment;
};

// Takes the rendered audio of an export: 16-bit stereo frames at 44,100 Hz. Without finish()
// the target stays as it was. One thread at a time (the exporting one).
class AudioWriter
{
public:
    virtual ~AudioWriter() = default;
    // frames × 2 samples, left then right; the writer may change them. Throws on failure.
    virtual void write(std::int16_t *samples, U32 frames) = 0;
    // Completes the file and puts it in place; throws on failure.
    virtual void finish() = 0;

    // The writer for format; throws what the opening of file throws. file "-" is standard
    // output, written as a stream (nothing is gone back to): frames is then the number of
    // frames to come, which a WAV header announces. A reader that closes the pipe early ends
    // the writing with a message (the caller must ignore SIGPIPE).
    static std::unique_ptr<AudioWriter> open(const QString &file, const ExportFormat &format,
                                             const AudioTags &tags, U32 sampleRate, U32 frames);
    static bool isStandardOutput(const QString &file) { return file == "-"; }
};
