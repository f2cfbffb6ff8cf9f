/*
 * Checks WAV export through ZelkDoc by reading the written file back and comparing it with the mix
 * rendered separately by docfixture::renderMix(). A typical test installs a small song, exports it
 * into the fixture's directory, loads the bytes with readWav(), and passes them to
 * expectCanonical() for the header and to firstDifference() for the samples. Other tests act from
 * inside the export's progress reports, or make the export fail and look at what is left on disk
 * and in the document.
 */
#include "support/docfixture.h"

#include "base/zelkerror.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using docfixture::SongShape;

struct WavFile
{
    QByteArray bytes;

    // Offsets are bytes from the start of the file. The accessors do no range check, so the caller
    // must know that the file reaches that far.
    U32 u32(int at) const { return qFromLittleEndian<U32>(bytes.constData() + at); }
    std::uint16_t u16(int at) const { return qFromLittleEndian<std::uint16_t>(bytes.constData() + at); }
    QByteArray tag(int at) const { return bytes.mid(at, 4); }
    std::vector<std::int16_t> samples() const
    {
        // Expects the 44 header bytes to be there; with exactly 44 the result is empty. Left and
        // right samples alternate, so a frame takes two entries.
        std::vector<std::int16_t> out(size_t(bytes.size() - 44) / 2);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = qFromLittleEndian<std::int16_t>(bytes.constData() + 44 + 2 * i);
        return out;
    }
};

WavFile readWav(const QString &path)
{
    QFile file(path);
    // Not an ASSERT, which needs a function returning void. If the open fails, the bytes are empty
    // and the size check in expectCanonical() fails too.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return WavFile{file.readAll()};
}

// The canonical header for `frames` frames of 16-bit stereo at 44,100 Hz, and a file of
// exactly that size.
void expectCanonical(const WavFile &wav, U32 frames)
{
    // Fatal, so that the reads at fixed offsets below never run past the end of a short file.
    ASSERT_GE(wav.bytes.size(), 44);
    // Four bytes a frame, two channels of two bytes: 10000 frames make 40044 bytes. The product is
    // taken in size_t so that it is not limited to 32 bits.
    EXPECT_EQ(wav.bytes.size(), qsizetype(44 + 4 * size_t(frames)));
    EXPECT_EQ(wav.tag(0), "RIFF");
    // The RIFF size leaves out the first eight bytes, the tag and the size itself: 44 - 8 = 36,
    // plus the samples.
    EXPECT_EQ(wav.u32(4), 36 + 4 * frames);
    EXPECT_EQ(wav.tag(8), "WAVE");
    EXPECT_EQ(wav.tag(12), "fmt ");
    EXPECT_EQ(wav.u32(16), 16u);
    EXPECT_EQ(wav.u16(20), 1u);
    EXPECT_EQ(wav.u16(22), 2u);
    EXPECT_EQ(wav.u32(24), 44100u);
    // Bytes per second: 44100 frames of 4 bytes.
    EXPECT_EQ(wav.u32(28), 176400u);
    EXPECT_EQ(wav.u16(32), 4u);
    EXPECT_EQ(wav.u16(34), 16u);
    EXPECT_EQ(wav.tag(36), "data");
    EXPECT_EQ(wav.u32(40), 4 * frames);
}

// Index of the first differing sample, or -1.
long firstDifference(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> &b)
{
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (a[i] != b[i])
            return long(i);
    }
    // When one vector is the beginning of the other, the shorter length counts as the difference:
    // 4 and 6 samples that agree so far give 4, not -1.
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

class WavExportTest : public docfixture::DocTest
{
protected:
    QString path(const char *name) const { return dir.path() + "/" + name; }
};

// The file holds the whole mix, its last partial block included, sample for sample what a
// Player renders.
TEST_F(WavExportTest, WritesExactlyTheMixAsThePlayerRendersIt)
{
    const struct
    {
        std::vector<U32> lengths;
        U32 pickup;
        U32 tail;
    } cases[] = {
        {{10000}, 0, 0},           // two whole blocks and 1808 frames
        {{3000}, 0, 0},            // shorter than one block
        {{4096, 4096}, 0, 0},      // whole blocks only
        {{5000, 3000}, 700, 1234}, // lead-in and tail count
        {{}, 0, 0},                // nothing to play: the header alone
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "sections " << c.lengths.size() << ", pickup " << c.pickup);
        install(SongShape{c.lengths, c.pickup, c.tail});
        // Taken from the song rather than added up from the table, so the header is checked
        // against the length the document itself works with.
        const U32 length = doc->song()->length();
        doc->exportWav(path("out.wav"));

        const WavFile wav = readWav(path("out.wav"));
        expectCanonical(wav, length);
        const std::vector<std::int16_t> expected = docfixture::renderMix(doc->song(), length);
        EXPECT_EQ(firstDifference(wav.samples(), expected), -1);
    }
}

TEST_F(WavExportTest, ReportsProgressAndRendersAtFullVolume)
{
    install(SongShape{{10000}});
    // renderMix() is not told about this volume, so an export that applied it would differ in its
    // samples.
    doc->setVolume(0.3f);
    doc->exportWav(path("out.wav"));

    EXPECT_EQ(dialogs->progressLabel, "Exporting audio");
    const WavFile wav = readWav(path("out.wav"));
    EXPECT_EQ(firstDifference(wav.samples(), docfixture::renderMix(doc->song(), 10000)), -1);
    EXPECT_FLOAT_EQ(doc->volume(), 0.3f);
}

TEST_F(WavExportTest, ProgressWindowIsTiedToTheDocument)
{
    install(SongShape{{10000}});
    const docfixture::ScriptedProgress *seen = nullptr;
    std::vector<int> values;
    int total = 0;
    CancelCallback *target = nullptr;
    dialogs->onProgress = [&](int) {
        // Copied during the export, so the checks afterwards do not depend on the progress object
        // still existing.
        seen = dialogs->lastProgress;
        values = seen->values;
        total = seen->total;
        target = seen->cancel;
    };
    doc->exportWav(path("out.wav"));
    EXPECT_EQ(target, doc.get());
    EXPECT_EQ(total, 10000);
    EXPECT_EQ(values, (std::vector<int>{0, 10000}));

    // A long mix shows its progress as it goes, a few times a second rather than per buffer.
    std::function<void(int)> record = dialogs->onProgress;
    // The callback is saved before install() and set again after it, so that it is in place
    // whatever dialogs object install() leaves. It reads the dialogs member anew at each call and
    // so follows a replaced object.
    install(SongShape{{300000}});
    dialogs->onProgress = record;
    doc->exportWav(path("long.wav"));
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), 300000);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // 300000 / 4096 is 73 in whole numbers, so at most 72 reports may come.
    EXPECT_LT(values.size(), 300000u / 4096) << "not every buffer";
}

TEST_F(WavExportTest, CancelledExportLeavesAValidShorterFile)
{
    install(SongShape{{300000}});
    int cancelledAt = -1;
    dialogs->onProgress = [&](int value) {
        // The report of 0 is let pass, so that something has been written by the time of the
        // cancel; the second condition cancels only once and keeps the first value.
        if (value > 0 && cancelledAt < 0) {
            cancelledAt = value;
            doc->cancel();
        }
    };
    EXPECT_NO_THROW(doc->exportWav(path("out.wav")));

    ASSERT_GT(cancelledAt, 0);
    // Proves that the cancel came in the middle; at 300000 the file would be complete and the test
    // would show nothing.
    ASSERT_LT(cancelledAt, 300000);
    const WavFile wav = readWav(path("out.wav"));
    // Progress counts frames, so the value at the cancel is also the exact length expected: no
    // further block may be written after it.
    expectCanonical(wav, U32(cancelledAt));
    EXPECT_EQ(firstDifference(wav.samples(), docfixture::renderMix(doc->song(), U32(cancelledAt))), -1);

    // A new export starts uncancelled.
    dialogs->onProgress = nullptr;
    doc->exportWav(path("again.wav"));
    expectCanonical(readWav(path("again.wav")), 300000);
}

TEST_F(WavExportTest, KeepsThePlayerPositionAndEmitsNothing)
{
    install(SongShape{{10000}});
    doc->setPosition(5000);
    int positionSignals = 0;
    // Connected after setPosition(5000), so that only signals from the exports are counted.
    QObject::connect(doc.get(), &ZelkDoc::positionChanged, [&](U32) { ++positionSignals; });

    doc->exportWav(path("out.wav"));
    EXPECT_EQ(doc->position(), 5000u);

    // A failure after the position was moved restores it as well.
    if (QFile::exists("/dev/full")) {
        try {
            doc->exportWav("/dev/full");
            ADD_FAILURE() << "exporting to /dev/full did not fail";
        } catch (const ZelkError &error) {
            // The full device may be noticed at a write or only at the seek back to the header, so
            // both messages are accepted.
            EXPECT_TRUE(error.message().startsWith("Failure ") ||
                        error.message().startsWith("Error seeking header start: "))
                << error.message().toStdString();
        }
        EXPECT_EQ(doc->position(), 5000u);
    }
    EXPECT_EQ(positionSignals, 0);
}

TEST_F(WavExportTest, UnwritablePathThrowsAndCreatesNothing)
{
    install(SongShape{{10000}});
    const QString target = dir.path() + "/missing/out.wav";
    try {
        doc->exportWav(target);
        FAIL() << "no exception";
    } catch (const ZelkError &error) {
        // The reason is built with strerror() so that the comparison follows the system's own
        // wording.
        EXPECT_EQ(error.message(),
                  "Unable to open file for writing: " + QString::fromLatin1(std::strerror(ENOENT)));
    }
    EXPECT_FALSE(QFile::exists(target));
    // The open has to fail before a progress window is made.
    EXPECT_EQ(dialogs->lastProgress, nullptr);
}

// The file is written beside the target and put in place only when whole: a failing export
// leaves an existing file as it was, and no temporary file behind.
TEST_F(WavExportTest, FailedExportKeepsTheExistingFile)
{
    // Set up by hand instead of with install(), because the audio file must be damaged after
    // makeSong() has written it and before the document takes the song. The damage is in the
    // middle, so setSong() still succeeds and the export fails on the way.
    dialogs = new docfixture::ScriptedDialogs;
    doc = std::make_unique<ZelkDoc>(dialogs);
    Song *song = docfixture::makeSong(dir.path(), SongShape{{40000}});
    docfixture::damageMiddle(dir.path() + "/drums.ogg");
    doc->setSong(song);
    docfixture::writeFile(path("out.wav"), "the previous take");
    // Hidden files are listed as well, so a leftover temporary file with a leading dot would show
    // up in the comparison.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    try {
        doc->exportWav(path("out.wav"));
        FAIL() << "no exception";
    } catch (const ZelkError &error) {
        EXPECT_TRUE(error.message().startsWith("Failure reading data from file: "))
            << error.message().toStdString();
    }
    EXPECT_EQ(readWav(path("out.wav")).bytes, "the previous take");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);

    // A new file is created whole, with the usual permissions.
    doc->setSong(docfixture::makeSong(dir.path(), SongShape{{5000}}));
    doc->exportWav(path("new.wav"));
    expectCanonical(readWav(path("new.wav")), 5000);
    // A temporary file is often readable by its owner alone; this notices if such permissions stay
    // on the finished file. It relies on a umask that lets others read.
    EXPECT_TRUE(QFileInfo(path("new.wav")).permissions() & QFileDevice::ReadOther);
}

// A mix longer than a WAV file's 32-bit sizes can describe would get a wrapped header.
TEST_F(WavExportTest, RefusesAMixTooLongForAWavFile)
{
    // 0x40000000 frames of 4 bytes are exactly 2^32 bytes, which would wrap to 0 in the header's
    // 32-bit data size.
    install(SongShape{{0x40000000u}, 0, 0, false, 1000});
    try {
        doc->exportWav(path("long.wav"));
        FAIL() << "no exception";
    } catch (const ZelkError &error) {
        EXPECT_EQ(error.message(),
                  "Mix too long for the WAV file " + path("long.wav") + ": 1073741824 frames");
    }
    EXPECT_FALSE(QFile::exists(path("long.wav")));
}

// The plain export ignores every listening state; "as heard" leaves the muted (or not
// soloed) tracks out, sample for sample the mix with their parts off. Neither exports the
// loop or the other mix of a comparison, and both leave the listening state as it was.
TEST_F(WavExportTest, ExportsThePlainMixOrTheMixAsHeard)
{
    install(SongShape{{6000, 5000, 7000}, 300, 400});
    Song *song = doc->song();
    const U32 length = song->length();
    const std::vector<std::int16_t> whole = docfixture::renderMix(song, length);
    auto *other = new Mix("Other", "tester", false, song->activeMix());
    song->mixes()->add(other);
    // Makes the other mix differ from the active one in its second entry, so exporting the wrong
    // side would be noticed.
    other->mixSections()->at(1)->parts()->find("bass")->find("main")->setOn(false);
    // Renders the song with just one track's parts on. It works on a clone, so the document's song
    // and its mixes stay untouched.
    auto withOnly = [&](const char *track) {
        std::unique_ptr<Song> copy(song->clone());
        for (MixSection *entry : copy->activeMix()->mixSections()->items()) {
            for (ZelkMap<MixPart> *parts : entry->parts()->items()) {
                for (MixPart *part : parts->items())
                    part->setOn(parts->name() == track);
            }
        }
        return docfixture::renderMix(copy.get(), length);
    };
    const std::vector<std::int16_t> bassOnly = withOnly("bass");
    const std::vector<std::int16_t> drumsOnly = withOnly("drums");
    // If the bass alone sounded like the whole mix, the cases below could not tell a muted export
    // from a plain one.
    ASSERT_NE(firstDifference(bassOnly, whole), -1);

    ASSERT_TRUE(doc->setLoop(1, 1));
    ASSERT_TRUE(doc->setCompareMix("Other", false));
    doc->setPlayingCompareMix(true);
    // Must lie inside the looped section, since a seek outside ends the loop: after the lead-in of
    // 300 and the first section of 6000, it covers 6300 up to 11300.
    doc->setPosition(7000);
    const struct
    {
        const char *muted;
        const char *soloed;
        ZelkDoc::Rendering rendering;
        // A reference may be bound to the temporary vector of silence below, because brace
        // initialization of an aggregate extends the temporary's life to that of the array. Adding
        // a constructor to the struct would lose that.
        const std::vector<std::int16_t> &expected;
    } cases[] = {
        {"drums", "", ZelkDoc::Rendering::AsHeard, bassOnly},
        {"", "drums", ZelkDoc::Rendering::AsHeard, drumsOnly},
        {"bass", "bass", ZelkDoc::Rendering::AsHeard, std::vector<std::int16_t>(whole.size(), 0)},
        {"drums", "", ZelkDoc::Rendering::PlainMix, whole},
        {"", "", ZelkDoc::Rendering::AsHeard, whole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "muted " << c.muted << ", soloed " << c.soloed);
        // Both flags are set for every track in each case, so nothing carries over from the case
        // before. With bass both muted and soloed, the mute wins and drums are left out as not
        // soloed, hence the silence expected.
        for (const char *track : docfixture::TRACKS) {
            doc->setTrackMuted(track, std::string(c.muted) == track);
            doc->setTrackSoloed(track, std::string(c.soloed) == track);
        }
        doc->exportAudio(path("out.wav"), ExportFormat(), c.rendering);
        const WavFile wav = readWav(path("out.wav"));
        expectCanonical(wav, length);
        EXPECT_EQ(firstDifference(wav.samples(), c.expected), -1);
        EXPECT_EQ(doc->position(), 7000u);
        EXPECT_TRUE(doc->hasLoop());
        EXPECT_TRUE(doc->isPlayingCompareMix());
    }
}

} // namespace
