#include "support/docfixture.h"

#include "audio/loudness.h"
#include "base/zelkerror.h"
#include "output/audiowriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
        // Measured 15.5 dB on this noisy mix at 192 kbit/s; written from 16-bit samples, libsndfile
        // 1.2.0 gave 2.
        {"out.mp3", 12, 44100, true},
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

// A normalised export in every format: at the target loudness (within the codecs' error for
// the lossy ones), as long as the plain export, its tags still read (the gain is added to the
// finished file) and the audio decoding whole.
TEST_F(AudioFormatTest, NormalisedExportsReachTheTargetInEveryFormat)
{
    install(SongShape{{66150, 66150}, 0, 0});
    const U32 length = doc->song()->length();
    const struct
    {
        const char *file;
        const char *format;
        double tolerance;
    } cases[] = {
        {"n.wav", "", 0.2},
        {"n24.wav", "wav24", 0.2},
        {"n.flac", "", 0.2},
        // Vorbis takes off more of the fixture's white noise at the top of the band, which
        // the loudness weighting counts high.
        {"n.ogg", "", 1.0},
        {"n.opus", "", 0.5},
        {"n.mp3", "", 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const ExportFormat format = ExportFormat::choose(c.file, c.format, QString());
        doc->exportAudio(path(c.file), format, ZelkDoc::Rendering::PlainMix, TempoPitch(), -23.0);
        const Decoded d = decode(path(c.file));
        if (format.kind == ExportFormat::Wav || format.kind == ExportFormat::Flac) {
            EXPECT_EQ(d.samples.size(), size_t(length) * 2);
        }
        if (format.kind != ExportFormat::Wav) {
            EXPECT_EQ(d.title, "Test song");
        }
        std::vector<float> samples(d.samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(d.samples[i]) / 32768.0f;
        LoudnessMeter meter(U32(d.rate));
        meter.add(samples.data(), U32(samples.size() / 2));
        EXPECT_NEAR(meter.integrated(), -23.0, c.tolerance);
    }
}

// Samples of 24 bits, read as libsndfile gives them (the top 24 bits of 32-bit integers).
std::vector<std::int32_t> decode24(const QString &file)
{
    SF_INFO info = {};
    SNDFILE *sf = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
    if (!sf) {
        ADD_FAILURE() << "libsndfile cannot read " << file.toStdString() << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<std::int32_t> samples(size_t(info.frames) * 2);
    EXPECT_EQ(sf_readf_int(sf, samples.data(), info.frames), info.frames);
    sf_close(sf);
    for (std::int32_t &v : samples)
        v >>= 8;
    return samples;
}

// The 24-bit files come from the mix before it is cut to 16 bits: WAV and FLAC hold the same
// samples, which agree with the 16-bit export to its last bit and have bits of their own below.
TEST_F(AudioFormatTest, TwentyFourBitFormatsCarryTheMixBelowSixteenBits)
{
    install(SongShape{{30000, 30000}, 0, 0});
    doc->exportWav(path("out.wav"));
    const Decoded wav = decode(path("out.wav"));
    doc->exportAudio(path("out24.wav"), ExportFormat::choose("out24.wav", "wav24", ""));
    doc->exportAudio(path("out24.flac"), ExportFormat::choose("out24.flac", "flac24", ""));
    const std::vector<std::int32_t> wav24 = decode24(path("out24.wav"));
    EXPECT_EQ(decode24(path("out24.flac")), wav24);
    ASSERT_EQ(wav24.size(), wav.samples.size());
    size_t fine = 0;
    for (size_t i = 0; i < wav24.size(); ++i) {
        ASSERT_NEAR(wav24[i] / 256.0, wav.samples[i], 2.0) << "sample " << i;
        fine += wav24[i] % 256 != 0;
    }
    EXPECT_GT(fine, wav24.size() / 2);
    // The header says what the samples are.
    SF_INFO info = {};
    SNDFILE *sf = sf_open(QFile::encodeName(path("out24.wav")).constData(), SFM_READ, &info);
    ASSERT_TRUE(sf);
    sf_close(sf);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
}

// Switches off every part of the active mix but those of track.
void solo(Song *song, const QString &track)
{
    for (const MixSection *entry : song->activeMix()->mixSections()->items()) {
        for (const ZelkMap<MixPart> *parts : entry->parts()->items()) {
            for (MixPart *part : parts->items())
                part->setOn(parts->name() == track);
        }
    }
}

// Each track's file holds what the mix plays of that track alone (the limiter has nothing to
// do there), in 16 bits and in 24.
TEST_F(AudioFormatTest, EachTrackFileIsTheMixOfThatTrackAlone)
{
    install(SongShape{{30000, 20000}, 3000, 5000});
    ASSERT_TRUE(QDir(dir.path()).mkdir("stems"));
    const QString stems = path("stems");
    const ExportFormat flac24 = ExportFormat::choose("", "flac24", "");
    const QStringList wavFiles = doc->exportTracks(stems, ExportFormat());
    const QStringList flacFiles = doc->exportTracks(stems, flac24);
    const QString canonical = QFileInfo(stems).canonicalFilePath();
    ASSERT_EQ(wavFiles, QStringList({canonical + "/drums.wav", canonical + "/bass.wav"}));
    ASSERT_EQ(flacFiles, QStringList({canonical + "/drums.flac", canonical + "/bass.flac"}));
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(docfixture::TRACKS[t]);
        solo(doc->song(), docfixture::TRACKS[t]);
        doc->exportWav(path("alone.wav"));
        doc->exportAudio(path("alone24.wav"), ExportFormat::choose("", "wav24", ""));
        EXPECT_EQ(decode(wavFiles[t]).samples, decode(path("alone.wav")).samples);
        EXPECT_EQ(decode24(flacFiles[t]), decode24(path("alone24.wav")));
        EXPECT_EQ(decode(flacFiles[t]).title, "Test song - " + QString(docfixture::TRACKS[t]));
    }
}

// A file in the way that leads out of the folder stops the export before anything is written.
TEST_F(AudioFormatTest, TrackFilesStayInsideTheFolder)
{
    install(SongShape{{20000}, 0, 0});
    ASSERT_TRUE(QDir(dir.path()).mkdir("stems"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("elsewhere"));
    const QString outside = path("elsewhere/kept.wav");
    songfixtures::writeFile(outside, "kept");
    ASSERT_TRUE(QFile::link(outside, path("stems/bass.wav")));
    try {
        doc->exportTracks(path("stems"), ExportFormat());
        ADD_FAILURE() << "a link out of the folder was followed";
    } catch (const ZelkError &e) {
        EXPECT_TRUE(e.message().contains("it leads outside")) << e.message().toStdString();
    }
    QFile kept(outside);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    EXPECT_FALSE(QFileInfo::exists(path("stems/drums.wav")));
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
        {"a.wav", "", "", ExportFormat::Wav, -1},         {"a.FLAC", "", "", ExportFormat::Flac, -1},
        {"a.ogg", "", "3", ExportFormat::Vorbis, 3},      {"a.opus", "", "", ExportFormat::Opus, -1},
        {"a.out", "", "", ExportFormat::Wav, -1},         {"-", "flac", "", ExportFormat::Flac, -1},
        {"a.wav", "opus", "", ExportFormat::Opus, -1},    {"a.mp3", "", "", ExportFormat::Mp3, -1},
        {"a.x", "MP3", "128", ExportFormat::Mp3, -1},     {"a.wav", "wav24", "", ExportFormat::Wav, -1},
        {"a.flac", "flac24", "", ExportFormat::Flac, -1}, {"dir.flac/a", "", "", ExportFormat::Wav, -1},
        {"a.wav24", "", "", ExportFormat::Wav, -1},
    };
    for (const auto &c : cases) {
        const ExportFormat f = ExportFormat::choose(c.file, c.format, c.quality);
        EXPECT_EQ(f.kind, c.kind) << c.file << " " << c.format;
        EXPECT_EQ(f.quality, c.value) << c.file << " " << c.format;
        EXPECT_EQ(f.bits, QString(c.format).endsWith("24") ? 24 : 16) << c.file << " " << c.format;
        EXPECT_EQ(f.kbps, QString(c.quality) == "128" ? 128 : ExportFormat::DEFAULT_MP3_KBPS);
    }
    const struct
    {
        const char *file;
        const char *format;
        const char *quality;
        const char *message;
    } refused[] = {
        {"a.wav", "aiff", "",
         "Unknown export format \"aiff\"; known: wav, wav24, flac, flac24, ogg, opus, mp3"},
        {"a.mp3", "", "100",
         "Bit rate 100 not available for MP3: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, "
         "224, 256 or 320 (kbit/s)"},
        {"a.flac", "flac24", "5", "A quality applies to lossy formats only, not to FLAC 24-bit"},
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
