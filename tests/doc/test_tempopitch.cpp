#include "support/allocationcount.h"
#include "support/audiofixtures.h"
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <atomic>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using docfixture::SongShape;

constexpr U32 BUFFER = ZelkDoc::BUFFER_SIZE;

std::vector<std::int16_t> readWavSamples(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    std::vector<std::int16_t> out(bytes.size() > 44 ? size_t(bytes.size() - 44) / 2 : 0);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<std::int16_t>(bytes.constData() + 44 + 2 * i);
    return out;
}

class TempoPitchTest : public docfixture::DocTest
{
protected:
    // Two seconds of the 220 Hz tone alone (the noise track's parts switched off).
    void installTone()
    {
        install(SongShape{{44100, 44100}});
        for (U32 section = 0; section < 2; ++section)
            doc->togglePart("drums", section, "main");
    }

    std::vector<std::int16_t> exportAt(const TempoPitch &tempoPitch, const char *name)
    {
        const QString file = dir.path() + "/" + name;
        doc->exportAudio(file, ExportFormat(), ZelkDoc::Rendering::PlainMix, tempoPitch);
        return readWavSamples(file);
    }

    // Runs the callback for buffers buffers; returns what it played.
    std::vector<std::int16_t> play(int buffers)
    {
        std::vector<std::int16_t> played;
        std::vector<std::int16_t> block(size_t(BUFFER) * 2);
        for (int i = 0; i < buffers; ++i) {
            doc->audioCallback(block.data(), BUFFER);
            played.insert(played.end(), block.begin(), block.end());
        }
        return played;
    }
};

TEST_F(TempoPitchTest, PlainTempoAndPitchExportIsTheSameFileAsThePlainExport)
{
    installTone();
    const QString plain = dir.path() + "/plain.wav";
    doc->exportWav(plain);
    QFile a(plain);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    const QString same = dir.path() + "/same.wav";
    doc->exportAudio(same, ExportFormat(), ZelkDoc::Rendering::PlainMix, TempoPitch{100, 0});
    QFile b(same);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
}

// The length follows the tempo and the tone's frequency the pitch, each leaving the other.
TEST_F(TempoPitchTest, ExportStretchesTimeAndPitchIndependently)
{
    installTone();
    const std::vector<std::int16_t> plain = exportAt(TempoPitch(), "plain.wav");
    const size_t plainFrames = plain.size() / 2;
    const double plainHz = audiofixtures::toneFrequency(plain, 10000, plainFrames - 10000);
    ASSERT_NEAR(plainHz, 220.0, 1.0);

    struct Case
    {
        TempoPitch tempoPitch;
        double length;
        double frequency;
        const char *what;
    };
    const Case cases[] = {
        {{80, 0}, 1.25, 1.0, "80 %: longer, same tone"},
        {{150, 0}, 1.0 / 1.5, 1.0, "150 %: shorter, same tone"},
        {{100, 12}, 1.0, 2.0, "+12: an octave up, same length"},
        {{100, -12}, 1.0, 0.5, "-12: an octave down, same length"},
        {{50, 7}, 2.0, std::pow(2.0, 7.0 / 12.0), "both at once"},
    };
    for (const Case &c : cases) {
        const std::vector<std::int16_t> out = exportAt(c.tempoPitch, "stretched.wav");
        const size_t frames = out.size() / 2;
        EXPECT_EQ(frames, size_t(std::llround(plainFrames * 100.0 / c.tempoPitch.tempo))) << c.what;
        // Away from the start and the end, where the stretcher's window meets silence.
        const double hz = audiofixtures::toneFrequency(out, 10000, frames - 10000);
        EXPECT_NEAR(hz / plainHz, c.frequency, 0.005 * c.frequency) << c.what << ": " << hz << " Hz";
    }
    // The stretcher is not left behind: the next plain export is the plain mix again.
    EXPECT_TRUE(exportAt(TempoPitch(), "again.wav") == plain);
}

// Playback shows song time: the position moves at the tempo from wherever playback starts, and
// leaving the stretch goes on with the Player's own render from the frame being heard.
TEST_F(TempoPitchTest, PlaybackPositionIsSongTime)
{
    install(SongShape{{100000, 100000}});
    const std::vector<std::int16_t> mix = docfixture::renderMix(doc->song(), 200000);

    struct Case
    {
        int tempo;
        U32 start;
    };
    for (const Case c : {Case{50, 0}, Case{150, 30000}, Case{80, 123457}}) {
        doc->setTempoPitch({c.tempo, 3});
        doc->setPosition(c.start);
        EXPECT_EQ(doc->position(), c.start);
        const int buffers = 6;
        play(buffers);
        QCoreApplication::processEvents();
        const double expected = c.start + buffers * BUFFER * c.tempo / 100.0;
        EXPECT_NEAR(double(doc->position()), expected, BUFFER / 8) << c.tempo << " %";
    }

    doc->setTempoPitch({120, 0});
    doc->setPosition(5000);
    play(3);
    const U32 heard = doc->position();
    doc->setTempoPitch({100, 0});
    EXPECT_EQ(doc->position(), heard);
    const std::vector<std::int16_t> played = play(2);
    const std::vector<std::int16_t> expected(mix.begin() + 2 * heard, mix.begin() + 2 * (heard + 2 * BUFFER));
    EXPECT_TRUE(played == expected);
}

// At a tempo the stream goes on past the Player's end until the stretched ending is out, and
// then ends at the song's last frame.
TEST_F(TempoPitchTest, PlaybackAtATempoEndsAfterTheStretchedSong)
{
    install(SongShape{{30000, 20000}});
    doc->setTempoPitch({60, 0});
    std::vector<std::int16_t> block(size_t(BUFFER) * 2);
    int buffers = 0;
    while (buffers < 100 && doc->audioCallback(block.data(), BUFFER))
        ++buffers;
    ++buffers;
    EXPECT_NEAR(double(buffers) * BUFFER, 50000 / 0.6, 2.0 * BUFFER);
    EXPECT_EQ(doc->position(), doc->song()->length());
}

// The stretched callback allocates and frees nothing once warm, through tempo and pitch
// changes that the GUI thread makes meanwhile.
TEST_F(TempoPitchTest, StretchedCallbackAllocatesNothingOnceWarm)
{
    install(SongShape{{200000, 200000}});
    doc->setTempoPitch({80, -2});
    play(4);

    long allocations = 0;
    long frees = 0;
    std::atomic<int> buffers{0};
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<std::int16_t> block(size_t(BUFFER) * 2);
        allocationCount = 0;
        freeCount = 0;
        countAllocations = true;
        while (!stop.load() && buffers.load() < 60) {
            doc->audioCallback(block.data(), BUFFER);
            buffers.fetch_add(1);
        }
        countAllocations = false;
        allocations = allocationCount;
        frees = freeCount;
    });
    const TempoPitch steps[] = {{50, -12}, {150, 12}, {73, 5}, {101, 0}, {99, -1}};
    for (const TempoPitch &step : steps) {
        const int at = buffers.load();
        while (buffers.load() < at + 5 && buffers.load() < 60)
            std::this_thread::yield();
        doc->setTempoPitch(step);
    }
    audio.join();
    QCoreApplication::processEvents();
    if (!ZELK_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted in builds without sanitizers";
    EXPECT_EQ(0, allocations) << "over " << buffers.load() << " buffers";
    EXPECT_EQ(0, frees) << "over " << buffers.load() << " buffers";
}

// Tempo and pitch changes made while the stream plays never cost a buffer of silence: a
// render held up by a change (which restarts the stretch, or leaves or enters it) is tried
// again, never played as silence. The device here takes each buffer as soon as it is rendered.
TEST_F(TempoPitchTest, TempoChangesWhilePlayingLeaveNoSilence)
{
    install(SongShape{{200000, 200000}});
    AudioOutput &output = doc->output();
    output.setSource(doc.get());
    output.startRendering();

    constexpr int BUFFERS = 70;
    std::atomic<int> buffers{0};
    std::atomic<int> silent{0};
    std::thread device([&] {
        std::vector<std::int16_t> block(size_t(BUFFER) * 2);
        for (bool going = true; going && buffers.load() < BUFFERS;) {
            while (output.renderAhead() == AudioOutput::Ahead::Skipped)
                std::this_thread::yield();
            going = output.play(block.data(), BUFFER, 0.0, 0.0);
            if (std::all_of(block.begin(), block.end(), [](std::int16_t v) { return v == 0; }))
                silent.fetch_add(1);
            buffers.fetch_add(1);
        }
    });
    // Twice quickly, then back, across the plain render and the stretch, with pitch changes.
    const TempoPitch steps[] = {{95, 0}, {90, 0}, {100, 0}, {95, 0}, {100, 2}, {85, -3}, {100, 0}, {110, 0}};
    for (int i = 0; i < 40 && buffers.load() < BUFFERS; ++i) {
        const int at = buffers.load();
        while (buffers.load() < at + 1 + i % 2 && buffers.load() < BUFFERS)
            std::this_thread::yield();
        doc->setTempoPitch(steps[i % std::size(steps)]);
    }
    device.join();
    output.stopRendering();
    QCoreApplication::processEvents();
    EXPECT_GT(buffers.load(), 10);
    EXPECT_EQ(silent.load(), 0) << "of " << buffers.load() << " buffers";
    EXPECT_EQ(output.lateBuffers(), 0u);
}

TEST_F(TempoPitchTest, TempoAndPitchStayInTheirRangesAndAreNoMixEdit)
{
    install(SongShape{{10000}});
    int changes = 0;
    QObject::connect(doc.get(), &ZelkDoc::tempoPitchChanged, [&](int, int) { ++changes; });
    doc->setTempoPitch({10, 40});
    EXPECT_EQ(doc->tempoPitch(), (TempoPitch{50, 12}));
    doc->setTempoPitch({500, -40});
    EXPECT_EQ(doc->tempoPitch(), (TempoPitch{150, -12}));
    doc->setTempoPitch({150, -12});
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(doc->song()->activeMix()->isModified());
}

} // namespace
