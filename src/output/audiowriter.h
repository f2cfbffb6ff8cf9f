#pragma once

#include "base/types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// The formats an export writes. WAV is written by WavWriter (16 bits as it always was); the
// others are encoded by libsndfile.
struct ExportFormat
{
    enum Kind { Wav, Flac, Vorbis, Mp3, Opus };

    Kind kind = Wav;
    // WAV and FLAC: 16 or 24; the lossy formats are fed 16 bits.
    int bits = 16;
    // Vorbis and Opus: 0 (smallest) to 10 (best); a negative value: the default, 6.
    double quality = -1;
    // MP3: constant bit rate in kbit/s, one of MP3_BIT_RATES.
    int kbps = DEFAULT_MP3_KBPS;

    static constexpr int DEFAULT_MP3_KBPS = 192;
    static constexpr int MP3_BIT_RATES[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

    // The format named by format ("wav", "wav24", "flac", "flac24", "ogg" or "vorbis", "opus",
    // "mp3"), or, when that is empty, by the file's extension (.wav, .flac, .ogg, .oga, .opus,
    // .mp3; any other: WAV). quality is "" or a number: 0 to 10 for Vorbis and Opus, the bit
    // rate for MP3. Throws a message naming an unknown format or a quality out of range.
    static ExportFormat choose(const QString &file, const QString &format, const QString &quality);
    // "WAV", "WAV 24-bit", "FLAC 24-bit", "MP3", ...
    QString name() const;
    // The usual extension, without the dot.
    QString extension() const;
};

// What the file says about itself where its format carries tags.
struct AudioTags
{
    QString title;
    QString album;
    QString artist;
    QString comment;
    // A loudness-normalised export's: the gain to the ReplayGain reference (-18 LUFS) and the
    // largest sample (full scale 1).
    struct ReplayGain
    {
        double trackGainDb = 0.0;
        double trackPeak = 1.0;
    };
    std::optional<ReplayGain> replayGain;
};

// Takes the rendered audio of an export: stereo frames at 44,100 Hz, of 16 bits, or of 24 for
// a format of 24 bits. Without finish() the target stays as it was. One thread at a time (the
// exporting one).
class AudioWriter
{
public:
    virtual ~AudioWriter() = default;
    // frames × 2 samples, left then right; the writer may change them. Throws on failure.
    virtual void write(std::int16_t *samples, U32 frames) = 0;
    // The same for a format of 24 bits: samples up to ±8,388,607.
    virtual void write(std::int32_t *samples, U32 frames) = 0;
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
