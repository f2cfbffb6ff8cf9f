#include "gui/stems/sectionstrip.h"
#include "gui/stems/songbuilderdialog.h"
#include "gui/stems/songfromstems.h"
#include "gui/testapplication.h"
#include "model/song.h"
#include "songfile/songbinary.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sndfile.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int RATE = 44100;

// Eight seconds at 120 bpm: a kick on every beat, louder on the bar's first, and a bass tone
// that only comes in for the second half, so that the music has bars and a change.
void writeStems(const QString &dir)
{
    const long frames = 8L * RATE;
    std::vector<float> drums(frames * 2), bass(frames * 2);
    for (long i = 0; i < frames; ++i) {
        const long inBeat = i % (RATE / 2);
        const bool downbeat = (i / (RATE / 2)) % 4 == 0;
        const float kick = inBeat < 2000
                               ? std::exp(-inBeat / 400.0f) * std::sin(i * 0.02f) * (downbeat ? 0.9f : 0.5f)
                               : 0.0f;
        const float tone = i >= frames / 2 ? 0.3f * std::sin(2 * M_PI * 55.0 * i / RATE) : 0.0f;
        drums[2 * i] = drums[2 * i + 1] = kick;
        bass[2 * i] = bass[2 * i + 1] = static_cast<float>(tone);
    }
    for (const auto &[name, samples] : {std::pair{"drums", &drums}, std::pair{"bass", &bass}}) {
        SF_INFO info = {};
        info.samplerate = RATE;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(QFile::encodeName(dir + "/" + name + ".wav").constData(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        sf_writef_float(file, samples->data(), frames);
        sf_close(file);
    }
}

TEST(SongBuilder, EditsTheProposedSectionsAndBuildsTheSongAsEdited)
{
    testApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeStems(dir.path());

    SongBuilderDialog dialog({dir.path()});
    QSignalSpy analysed(&dialog, &SongBuilderDialog::analysed);
    QSignalSpy failed(&dialog, &SongBuilderDialog::failed);
    dialog.analyse();
    ASSERT_TRUE(analysed.wait(60000))
        << (failed.isEmpty() ? "" : failed.front().front().toString().toStdString());
    QTRY_VERIFY(!dialog.busy());
    SectionPlan *plan = dialog.plan();
    ASSERT_NE(plan, nullptr);
    const StemStructure grid = plan->structure();
    ASSERT_GE(grid.downbeats.size(), 3u) << "the stems have four bars";

    // Start from one section so that the edits below do not depend on what was proposed.
    while (plan->sections().size() > 1)
        ASSERT_TRUE(plan->merge(0));

    SectionStrip *strip = dialog.strip();
    strip->setFocus();
    // The cursor walks by bar; S splits there.
    strip->setPosition(grid.downbeats[0] + 100);
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(strip->position(), grid.downbeats[2]);
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(strip->position(), grid.downbeats[2]);
    QTest::keyClick(strip, Qt::Key_S);
    ASSERT_EQ(plan->sections().size(), 2u);
    EXPECT_EQ(plan->sections()[1].start, grid.downbeats[2]);

    // Ctrl+Left moves the boundary before the cursor back a bar; with Shift, a beat.
    QTest::keyClick(strip, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(plan->sections()[1].start, grid.downbeats[1]);
    QTest::keyClick(strip, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    const long long beat = plan->sections()[1].start;
    EXPECT_GT(beat, grid.downbeats[1]);
    EXPECT_LT(beat, grid.downbeats[2]);
    EXPECT_TRUE(std::find(grid.beats.begin(), grid.beats.end(), beat) != grid.beats.end()) << "on a beat";

    // The section under the cursor is renamed through its field.
    QLineEdit *sectionName = nullptr;
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
        if (edit->accessibleName() == "Section name")
            sectionName = edit;
    ASSERT_NE(sectionName, nullptr);
    strip->setPosition(plan->sections()[1].start);
    sectionName->setText("Drop");
    emit sectionName->editingFinished();
    EXPECT_EQ(plan->sections()[1].name, "Drop");

    // Split again and merge back: M merges the cursor's section with the next.
    strip->setPosition(grid.downbeats[2]);
    QTest::keyClick(strip, Qt::Key_S);
    ASSERT_EQ(plan->sections().size(), 3u);
    QTest::keyClick(strip, Qt::Key_Home);
    QTest::keyClick(strip, Qt::Key_M);
    ASSERT_EQ(plan->sections().size(), 2u);
    EXPECT_EQ(plan->sections()[1].name, "Drop 2");

    // The bass is left out; the song is built as edited.
    QListWidget *tracks = dialog.tracks();
    for (int row = 0; row < tracks->count(); ++row)
        if (tracks->item(row)->text().compare("bass", Qt::CaseInsensitive) == 0)
            tracks->item(row)->setCheckState(Qt::Unchecked);
    const QString output = dir.filePath("song.zlk");
    QSignalSpy built(&dialog, &SongBuilderDialog::songBuilt);
    dialog.build(output);
    ASSERT_TRUE(built.wait(60000)) << (failed.isEmpty() ? ""
                                                        : failed.back().front().toString().toStdString());
    QTRY_VERIFY(!dialog.busy());
    std::unique_ptr<Song> song(readSong(output));
    ASSERT_EQ(song->tracks()->size(), 1);
    ASSERT_EQ(song->sections()->size(), 2);
    EXPECT_EQ(song->sections()->items()[1]->name(), "Drop 2");
}

TEST(SongBuilder, StemsDroppedAreAFolderSeveralFilesOrAStemFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("song.zlk");
    QFile(file).open(QIODevice::WriteOnly);
    struct Case
    {
        QStringList files;
        bool stems;
    };
    const Case cases[] = {{{dir.path()}, true},
                          {{file, file}, true},
                          {{dir.filePath("set.stem.mp4")}, true},
                          {{file}, false},
                          {{}, false}};
    for (const Case &c : cases)
        EXPECT_EQ(SongFromStems::isStemDrop(c.files), c.stems) << c.files.join(", ").toStdString();
}

} // namespace
