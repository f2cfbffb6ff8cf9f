#include "support/docfixture.h"

#include "base/zelkerror.h"
#include "doc/audiowriter.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sndfile.h>

#include <cmath>
#include <vector>

namespace {

using docfixture::SongShape;

struct Decoded
{
    int rate = 0;
    std::vector<std::int16_t> samples;
    QString title;
    QString album;
    QString artist;
};

Decoded decode(const QString &file)
{
    Decoded d;
    SF_INFO info = {};
    SNDFILE *sf = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
    if (!sf) {
        ADD_FAILURE() << "libsndfile cannot read " << file.toStdString() << ": " << sf_strerror(nullptr);
        return d;
    }
    EXPECT_EQ(info.channels, 2);
    d.rate = info.samplerate;
    d.samples.resize(size_t(info.frames) * 2);
    EXPECT_EQ(sf_readf_short(sf, d.samples.data(), info.frames), info.frames);
    auto text = [sf](int kind) {
        const char *s = sf_get_string(sf, kind);
        return s ? QString::fromUtf8(s) : QString();
    };
    d.title = text(SF_STR_TITLE);
    d.album = text(SF_STR_ALBUM);
    d.artist = text(SF_STR_ARTIST);
    sf_close(sf);
    return d;
}

// Signal to noise ratio in dB of b against a, b shifted by offset frames, over a's length
// less its last tenth (codecs may fade the very end).
double snr(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b, size_t offset)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = 0; i < a.size() * 9 / 10 && i + offset * 2 < b.size(); ++i) {
        const double x = a[i];
        const double e = x - b[i + offset * 2];
        signal += x * x;
        noise += e * e;
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// The offset (in frames, up to 4096) at which b best matches a: encoders may put a delay in
// front.
size_t bestOffset(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b)
{
    size_t best = 0;
    double bestSnr = -1e9;
    for (size_t offset = 0; offset <= 4096; ++offset) {
        double signal = 0, noise = 0;
        for (size_t i = 20000; i < 40000 && i + offset * 2 < b.size() && i < a.size(); i += 2) {
            const double e = double(a[i]) - b[i + offset * 2];
            signal += double(a[i]) * a[i];
            noise += e * e;
        }
        const double s = noise == 0 ? 200 : 10 * std::log10(signal / noise);
        if (s > bestSnr) {
            bestSnr = s;
            best = offset;
        }
    }
    return best;
}

class AudioFormatTest : public docfixture::DocTest
{
protected:
    QString path(const QString &name) const { return dir.path() + "/" + name; }
};

// Each format decodes to the WAV export's samples: exactly for FLAC; for the lossy ones with a
// length within the codec's padding and a signal to noise ratio above a floor at the default
// quality. The tags name the song and the mix.
TEST_F(AudioFormatTest, EveryFormatDecodesToTheWavExport)
{
    install(SongShape{{30000, 30000}, 0, 0});
    const U32 length = doc->song()->length();
    doc->exportWav(path("out.wav"));
    const Decoded wav = decode(path("out.wav"));
    ASSERT_EQ(wav.samples.size(), size_t(length) * 2);

    const struct
    {
        const char *file;
        double minSnr;
        int rate;
        bool tags;
    } cases[] = {
        {"out.flac", 200, 44100, true},
        {"out.ogg", 15, 44100, true},
        {"out.opus", 10, 48000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const ExportFormat format = ExportFormat::choose(c.file, QString(), QString());
        doc->exportAudio(path(c.file), format);
        const Decoded d = decode(path(c.file));
        EXPECT_EQ(d.rate, c.rate);
        if (c.tags) {
            EXPECT_EQ(d.title, "Test song");
            EXPECT_EQ(d.album, "Default");
            EXPECT_EQ(d.artist, "tester");
        }
        if (c.rate != 44100) {
            // Resampled: its length follows the rates, within the codec's padding.
            const double expected = double(length) * c.rate / 44100;
            EXPECT_NEAR(double(d.samples.size() / 2), expected, 4096);
            continue;
        }
        if (c.minSnr >= 200) {
            EXPECT_EQ(d.samples, wav.samples);
            continue;
        }
        EXPECT_NEAR(double(d.samples.size()), double(wav.samples.size()), 2 * 4096);
        const size_t offset = bestOffset(wav.samples, d.samples);
        EXPECT_GT(snr(wav.samples, d.samples, offset), c.minSnr) << "offset " << offset;
    }
}

TEST(ExportFormatTest, ChosenByNameOrExtension)
{
    const struct
    {
        const char *file;
        const char *format;
        const char *quality;
        ExportFormat::Kind kind;
        double value;
    } cases[] = {
        {"a.wav", "", "", ExportFormat::Wav, -1},      {"a.FLAC", "", "", ExportFormat::Flac, -1},
        {"a.ogg", "", "3", ExportFormat::Vorbis, 3},   {"a.opus", "", "", ExportFormat::Opus, -1},
        {"a.out", "", "", ExportFormat::Wav, -1},      {"-", "flac", "", ExportFormat::Flac, -1},
        {"a.wav", "opus", "", ExportFormat::Opus, -1},
    };
    for (const auto &c : cases) {
        const ExportFormat f = ExportFormat::choose(c.file, c.format, c.quality);
        EXPECT_EQ(f.kind, c.kind) << c.file << " " << c.format;
        EXPECT_EQ(f.quality, c.value) << c.file << " " << c.format;
    }
    const struct
    {
        const char *file;
        const char *format;
        const char *quality;
        const char *message;
    } refused[] = {
        {"a.wav", "aiff", "", "Unknown export format \"aiff\"; known: wav, flac, ogg, opus"},
        {"a.mp3", "", "", "MP3 export is not available yet; use flac, ogg or opus"},
        {"a.opus", "", "11", "Quality 11 out of range for Opus: 0 to 10"},
        {"a.ogg", "", "x", "Quality x out of range for Ogg Vorbis: 0 to 10"},
        {"a.flac", "", "5", "A quality applies to lossy formats only, not to FLAC"},
    };
    for (const auto &r : refused) {
        try {
            ExportFormat::choose(r.file, r.format, r.quality);
            ADD_FAILURE() << "accepted " << r.file;
        } catch (const ZelkError &e) {
            EXPECT_EQ(e.message().toStdString(), r.message);
        }
    }
}

} // namespace
