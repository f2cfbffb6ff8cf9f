#include "base/zelkerror.h"
#include "songfile/songbinary.h"
#include "support/allocationcount.h"
#include "support/docfixture.h"
#include "support/modelfixture.h"
#include "support/stderrcapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using docfixture::SongShape;
using modelfixture::arrangement;

// Signals of a document in the order of emission, one text each: "position 0", "song", ...
class SignalLog
{
public:
    explicit SignalLog(ZelkDoc *doc)
    {
        QObject::connect(doc, &ZelkDoc::positionChanged,
                         [this](U32 p) { add("position " + std::to_string(p)); });
        QObject::connect(doc, &ZelkDoc::songChanged, [this] { add("song"); });
        QObject::connect(doc, &ZelkDoc::selectionChanged, [this] { add("selection"); });
        QObject::connect(doc, &ZelkDoc::trackChanged,
                         [this](const QString &t) { add("track " + t.toStdString()); });
        QObject::connect(doc, &ZelkDoc::reachedEnd, [this] { add("end"); });
        QObject::connect(doc, &ZelkDoc::playbackError,
                         [this](const QString &e) { add("error " + e.toStdString()); });
        QObject::connect(doc, &ZelkDoc::levelsChanged, [this](float, float) { add("levels"); });
    }

    std::string take()
    {
        std::string text;
        for (const std::string &entry : _entries)
            text += (text.empty() ? "" : ", ") + entry;
        _entries.clear();
        return text;
    }

private:
    void add(const std::string &entry) { _entries.push_back(entry); }
    std::vector<std::string> _entries;
};

class ZelkDocTest : public docfixture::DocTest
{
protected:
    void install(const SongShape &shape)
    {
        DocTest::install(shape);
        emitted = std::make_unique<SignalLog>(doc.get());
    }

    Mix *mix() const { return doc->song()->activeMix(); }

    // "1" for every selected arrangement entry, "0" for the others.
    std::string selection() const
    {
        std::string text;
        for (const MixSection *entry : mix()->mixSections()->items())
            text += entry->selection() ? '1' : '0';
        return text;
    }

    void select(std::initializer_list<U32> entries)
    {
        doc->clearSelection();
        for (U32 entry : entries)
            doc->selectSection(entry);
        emitted->take();
    }

    // "position:value" of the drums' volume line.
    std::string drumsPoints() const
    {
        const Levels *levels = modelfixture::volumeOf(mix(), "drums")->levels();
        std::string text;
        for (U32 i = 0; i < levels->size(); ++i)
            text += (i ? " " : "") + std::to_string(levels->position(i)) + ":" +
                    std::to_string(int(levels->value(i) * 10 + 0.5f));
        return text;
    }

    void setDrumsPoints(std::initializer_list<std::pair<U32, float>> points)
    {
        auto *levels = new Levels;
        for (const auto &[position, value] : points)
            levels->add(position, value);
        doc->setLevels(levels, "drums");
    }

    std::unique_ptr<SignalLog> emitted;
};

TEST_F(ZelkDocTest, SetSongInstallsPlayerAndReportsLoading)
{
    install(SongShape{{1000, 2000}});
    EXPECT_EQ(dialogs->loader.log,
              (std::vector<std::string>{"text Loading data", "reset", "total 3", "step", "step", "step"}));
    EXPECT_EQ(doc->position(), 0u);
    EXPECT_EQ(doc->song()->length(), 3000u);
}

TEST_F(ZelkDocTest, FailedSetSongKeepsTheCurrentSong)
{
    install(SongShape{{1000}});
    Song *before = doc->song();
    doc->setPosition(700);
    emitted->take();

    Song *broken = docfixture::makeSong(dir.path(), SongShape{{500}});
    broken->tracks()->find("bass")->options()->set("file_length", "0");
    EXPECT_THROW(doc->setSong(broken), ZelkError);
    EXPECT_EQ(doc->song(), before);
    EXPECT_EQ(doc->position(), 700u);
    EXPECT_EQ(emitted->take(), "");
}

TEST_F(ZelkDocTest, FailedLoadKeepsTheCurrentSongAndClosesTheLoadingWindow)
{
    docfixture::isolatedStore();
    install(SongShape{{1000}});
    Song *before = doc->song();
    dialogs->loader.log.clear();
    try {
        doc->loadSong(dir.path() + "/absent.zlk", true);
        FAIL() << "no exception";
    } catch (const ZelkError &error) {
        EXPECT_TRUE(error.message().contains("absent.zlk")) << error.message().toStdString();
    }
    EXPECT_EQ(doc->song(), before);
    EXPECT_EQ(dialogs->loader.log,
              (std::vector<std::string>{"total 1000", "reset", "step", "total 100", "step", "finish"}));
}

TEST_F(ZelkDocTest, NewSongEventInstallsTheSong)
{
    install(SongShape{{1000}});
    Song *next = docfixture::makeSong(dir.path(), SongShape{{3000}});
    QCoreApplication::postEvent(doc.get(), new NewSongEvent(next));
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->song(), next);
    EXPECT_EQ(emitted->take(), "song, position 0");

    // A song that cannot be installed is logged, not thrown through the event loop.
    Song *broken = docfixture::makeSong(dir.path(), SongShape{{500}});
    broken->tracks()->find("bass")->options()->set("file_length", "0");
    StderrCapture capture;
    QCoreApplication::postEvent(doc.get(), new NewSongEvent(broken));
    QCoreApplication::processEvents();
    EXPECT_NE(capture.text().find("[ERROR] zelk.doc: Unable to install the new song: "), std::string::npos);
    EXPECT_EQ(doc->song(), next);
}

TEST_F(ZelkDocTest, SaveMixAndReloadIt)
{
    docfixture::isolatedStore();
    install(SongShape{{1000, 2000}});
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);

    doc->loadSong(songFile, false);
    EXPECT_EQ(doc->songFileName(), songFile);
    EXPECT_EQ(selection(), "10");
    doc->togglePart("bass", 1, "main");
    doc->saveSong(dir.path() + "/my mix.zlk", 0);

    EXPECT_EQ(doc->songFileName(), songFile);
    EXPECT_EQ(doc->song()->activeMixName(), "my mix");
    EXPECT_EQ(doc->song()->partState("bass", 1, "main"), PartState::Off);
    EXPECT_NE(doc->song()->mixes()->find("Default"), nullptr);
}

TEST_F(ZelkDocTest, SavingAWholeSongOverItsOwnFileTwiceKeepsTheAudio)
{
    docfixture::isolatedStore();
    install(SongShape{{1000, 2000}});
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);

    // A longer arrangement moves the audio further into the file.
    doc->insertSection(1, 0);
    auto bytes = [&] {
        QFile file(songFile);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    doc->saveSong(songFile, SAVE_CHAINED);
    const QByteArray once = bytes();
    doc->saveSong(songFile, SAVE_CHAINED);
    EXPECT_EQ(once, bytes());
}

// A save or export onto a file the song was read from would lose it: refused, naming both
// files, with the file left as it was. Names are compared as files, so another name of the same
// file is caught too.
TEST_F(ZelkDocTest, SavesAndExportsNeverReplaceTheFilesTheSongWasReadFrom)
{
    docfixture::isolatedStore();
    install(SongShape{{1000, 2000}});
    const QString songFile = dir.path() + "/song.zlk";
    const QString alias = dir.path() + "/alias.zlk";
    const QString openedMix = dir.path() + "/opened.zlk";
    const QString otherMix = dir.path() + "/other.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    ASSERT_TRUE(QFile::link(songFile, dir.path() + "/link.zlk"));
    ASSERT_EQ(0, ::link(QFile::encodeName(songFile).constData(), QFile::encodeName(alias).constData()));
    doc->loadSong(songFile, false);
    doc->saveSong(otherMix, 0);
    doc->saveSong(openedMix, 0);
    // The document now comes from opened.zlk, with song.zlk and other.zlk merged in.
    ASSERT_EQ(doc->songFileName(), songFile);

    auto bytes = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    };
    enum Job { Export, MixSave, SongSave };
    const struct
    {
        Job job;
        QString target;
        QString expected;
    } refused[] = {
        {Export, songFile, "Unable to export to " + songFile + ": it is the song file " + songFile},
        {Export, alias, "Unable to export to " + alias + ": it is the song file " + songFile},
        {Export, dir.path() + "/link.zlk", "it is the song file " + songFile},
        {Export, openedMix,
         "Unable to export to " + openedMix + ": it is the mix file " + openedMix + " that was opened"},
        {Export, otherMix, "it is the mix file " + otherMix + " of this song"},
        {MixSave, alias, "Unable to save the mix to " + alias + ": it is the song file " + songFile},
        {SongSave, openedMix,
         "Unable to save the song to " + openedMix + ": it is the mix file " + openedMix},
        {SongSave, otherMix, "Unable to save the song to " + otherMix + ": it is the mix file " + otherMix},
    };
    for (const auto &c : refused) {
        const QByteArray before = bytes(c.target);
        std::string message = "nothing thrown";
        try {
            if (c.job == Export)
                doc->exportWav(c.target);
            else
                doc->saveSong(c.target, c.job == SongSave ? SAVE_CHAINED : 0);
        } catch (const ZelkError &e) {
            message = e.message().toStdString();
        }
        EXPECT_NE(message.find(c.expected.toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find("; choose another file"), std::string::npos) << message;
        EXPECT_EQ(bytes(c.target), before) << c.target.toStdString();
    }

    // Replacing a mix with a mix, and the song with itself, stay allowed.
    EXPECT_NO_THROW(doc->saveSong(openedMix, 0));
    EXPECT_NO_THROW(doc->saveSong(songFile, SAVE_CHAINED));
    EXPECT_NO_THROW(doc->exportWav(dir.path() + "/out.wav"));
}

TEST_F(ZelkDocTest, DeleteNeverRemovesTheLastEntry)
{
    const struct
    {
        std::initializer_list<U32> selected;
        const char *after;
    } cases[] = {
        {{0, 1, 2}, "s0"},
        {{1}, "s0 s2"},
        {{0, 2}, "s1"},
        {{}, "s0 s1 s2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after);
        install(SongShape{{1000, 2000, 3000}});
        select(c.selected);
        doc->setPosition(5500);
        emitted->take();
        doc->deleteSelectedSections();
        EXPECT_EQ(arrangement(mix()), c.after);
        const U32 position = std::min(5500u, doc->song()->length());
        EXPECT_EQ(doc->position(), position);
        EXPECT_EQ(emitted->take(), "song, position " + std::to_string(position));
    }
}

TEST_F(ZelkDocTest, InsertPlaysEveryPartAndKeepsThePosition)
{
    install(SongShape{{1000, 2000, 3000}});
    doc->togglePart("drums", 2, "main");
    doc->setPosition(1500);
    emitted->take();

    doc->insertSection(2, 1);
    EXPECT_EQ(arrangement(mix()), "s0 s2 s1 s2");
    EXPECT_EQ(doc->song()->partState("drums", 1, "main"), PartState::On);
    EXPECT_EQ(doc->song()->partState("drums", 3, "main"), PartState::Off);
    EXPECT_EQ(doc->position(), 1500u);
    EXPECT_EQ(emitted->take(), "song, position 1500");
}

TEST_F(ZelkDocTest, TogglePartReportsEveryChangedTrack)
{
    install(SongShape{{1000, 2000}, 0, 0, true});
    doc->togglePart("bass", 1, "main");
    EXPECT_EQ(emitted->take(), "track bass");
    EXPECT_EQ(doc->song()->partState("bass", 1, "main"), PartState::Off);

    // At most one part of the group on: switching bass on again switches drums off.
    doc->togglePart("bass", 1, "main");
    EXPECT_EQ(emitted->take(), "track bass, track drums");
    EXPECT_EQ(doc->song()->partState("drums", 1, "main"), PartState::Off);

    doc->togglePart("bass", 1, "no such part");
    doc->togglePart("vocals", 0, "main");
    EXPECT_EQ(emitted->take(), "");
    EXPECT_TRUE(mix()->isModified());
}

TEST_F(ZelkDocTest, CopyPasteCarriesPartStatesAndPoints)
{
    // Timeline: lead-in 100, s0 [0, 1100), s1 [1100, 3100), s2 [3100, 6100).
    const struct
    {
        U32 at;
        const char *arrangement;
        const char *points;
    } cases[] = {
        // At 0 the clipboard's lead-in comes along: the point at 50 is the pasted one.
        {0, "s0 s0 s1 s2", "50:1 300:2 1300:2 2500:3 5000:4"},
        // Elsewhere the lead-in's points stay behind; the entry's own point lands at 1300.
        {1, "s0 s0 s1 s2", "50:1 300:2 1300:2 2500:3 5000:4"},
        {3, "s0 s1 s2 s0", "50:1 300:2 1500:3 4000:4 6300:2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.at);
        install(SongShape{{1000, 2000, 3000}, 100});
        setDrumsPoints({{50, 0.1f}, {300, 0.2f}, {1500, 0.3f}, {4000, 0.4f}});
        doc->togglePart("bass", 0, "main");
        select({0});
        doc->copySelectedSections();
        ASSERT_NE(doc->copySong(), nullptr);
        EXPECT_EQ(arrangement(doc->copySong()->activeMix()), "s0");
        EXPECT_EQ(emitted->take(), "");

        doc->pasteSections(c.at);
        EXPECT_EQ(arrangement(mix()), c.arrangement);
        EXPECT_EQ(drumsPoints(), c.points);
        EXPECT_EQ(doc->song()->partState("bass", c.at, "main"), PartState::Off);
        EXPECT_EQ(doc->song()->partState("drums", c.at, "main"), PartState::On);
        std::string selected(4, '0');
        selected[c.at] = '1';
        EXPECT_EQ(selection(), selected);
        EXPECT_EQ(emitted->take(), "selection, song");
    }
}

TEST_F(ZelkDocTest, PasteAtZeroTakesTheLeadInPointsElsewhereNot)
{
    install(SongShape{{1000, 2000}, 100});
    setDrumsPoints({{50, 0.1f}});
    select({0});
    doc->copySelectedSections();
    setDrumsPoints({});

    doc->pasteSections(1);
    EXPECT_EQ(drumsPoints(), "");
    doc->pasteSections(0);
    EXPECT_EQ(drumsPoints(), "50:1");
}

TEST_F(ZelkDocTest, CutAndMoveKeepTheClipboardRules)
{
    install(SongShape{{1000, 2000, 3000}});
    select({1});
    doc->cutSelectedSections();
    EXPECT_EQ(arrangement(mix()), "s0 s2");
    EXPECT_EQ(arrangement(doc->copySong()->activeMix()), "s1");
    EXPECT_EQ(emitted->take(), "song, position 0");

    // Moving keeps what the clipboard held before.
    doc->togglePart("drums", 1, "main");
    emitted->take();
    select({1});
    doc->moveSelectedSections(0);
    EXPECT_EQ(arrangement(mix()), "s2 s0");
    EXPECT_EQ(doc->song()->partState("drums", 0, "main"), PartState::Off);
    EXPECT_EQ(selection(), "10");
    EXPECT_EQ(arrangement(doc->copySong()->activeMix()), "s1");
    EXPECT_EQ(emitted->take(), "selection, song");

    // Every entry selected: the move empties the arrangement on the way and refills it.
    select({0, 1});
    doc->moveSelectedSections(0);
    EXPECT_EQ(arrangement(mix()), "s2 s0");
}

TEST_F(ZelkDocTest, PasteFromAnotherSongSkipsUnknownSections)
{
    install(SongShape{{1000, 2000, 3000}});
    select({2});
    doc->copySelectedSections();
    doc->setSong(docfixture::makeSong(dir.path(), SongShape{{500, 600}}));
    doc->pasteSections(1);
    EXPECT_EQ(arrangement(mix()), "s0 s1");
}

TEST_F(ZelkDocTest, RevertAndSelectMix)
{
    install(SongShape{{1000, 2000}});
    auto *second = new Mix("Second", "tester", false, mix());
    doc->song()->mixes()->add(second);
    doc->togglePart("drums", 0, "main");
    doc->setPosition(1234);
    emitted->take();

    doc->revertMix();
    EXPECT_EQ(doc->song()->partState("drums", 0, "main"), PartState::On);
    EXPECT_FALSE(mix()->isModified());
    EXPECT_EQ(doc->song()->mixes()->size(), 2u);
    EXPECT_EQ(doc->position(), 1234u);
    EXPECT_EQ(emitted->take(), "song");

    doc->selectMix("Second");
    EXPECT_EQ(doc->song()->activeMixName(), "Second");
    EXPECT_EQ(emitted->take(), "song, position 0");
    doc->togglePart("bass", 1, "main");
    doc->revertMix();
    EXPECT_EQ(doc->song()->activeMixName(), "Second");
    EXPECT_EQ(doc->song()->partState("bass", 1, "main"), PartState::On);
}

// Mute, solo, the loop and the A/B side are how the listener hears the song, not an edit of
// the mix: nothing is modified, songChanged stays quiet, and a new song starts without them.
TEST_F(ZelkDocTest, ListeningStateIsNoMixEdit)
{
    install(SongShape{{1000, 2000, 1500}});
    auto *second = new Mix("Second", "tester", false, mix());
    doc->song()->mixes()->add(second);
    int listening = 0;
    QObject::connect(doc.get(), &ZelkDoc::listeningChanged, [&] { ++listening; });
    emitted->take();

    // Who is heard: muted tracks never, and with a solo only the soloed ones.
    const struct
    {
        bool drumsMuted, drumsSoloed, bassMuted, bassSoloed;
        bool drumsHeard, bassHeard;
    } cases[] = {
        {false, false, false, false, true, true}, {true, false, false, false, false, true},
        {false, true, false, false, true, false}, {false, true, false, true, true, true},
        {true, true, false, false, false, false}, {false, false, true, true, false, false},
    };
    for (const auto &c : cases) {
        doc->setTrackMuted("drums", c.drumsMuted);
        doc->setTrackSoloed("drums", c.drumsSoloed);
        doc->setTrackMuted("bass", c.bassMuted);
        doc->setTrackSoloed("bass", c.bassSoloed);
        const std::string row = std::to_string(c.drumsMuted) + std::to_string(c.drumsSoloed) +
                                std::to_string(c.bassMuted) + std::to_string(c.bassSoloed);
        EXPECT_EQ(doc->isTrackAudible("drums"), c.drumsHeard) << row;
        EXPECT_EQ(doc->isTrackAudible("bass"), c.bassHeard) << row;
    }
    const int changes = listening;
    EXPECT_GT(changes, 0);
    doc->setTrackMuted("bass", true);
    doc->setTrackMuted("nobody", true);
    EXPECT_EQ(listening, changes) << "no change, no signal";
    EXPECT_FALSE(doc->isTrackMuted("nobody"));

    EXPECT_FALSE(doc->setLoop(1, 3));
    EXPECT_TRUE(doc->setLoop(1, 2));
    EXPECT_EQ(doc->loopFirst(), 1u);
    EXPECT_EQ(doc->loopLast(), 2u);
    EXPECT_FALSE(doc->setCompareMix("Default", true)) << "side A is not side B";
    EXPECT_FALSE(doc->setCompareMix("Nothing", true));
    doc->setPlayingCompareMix(true);
    EXPECT_FALSE(doc->isPlayingCompareMix()) << "no B side to play";
    EXPECT_TRUE(doc->setCompareMix("Second", false));
    doc->flipMix();
    EXPECT_TRUE(doc->isPlayingCompareMix());
    EXPECT_EQ(doc->compareMix(), second);
    EXPECT_FALSE(mix()->isModified());
    EXPECT_FALSE(second->isModified());
    EXPECT_EQ(emitted->take(), "");

    // The other mix made the active one: no comparison with itself, and the loop (a run of
    // the other arrangement) ends.
    doc->selectMix("Second", false);
    EXPECT_EQ(doc->compareMix(), nullptr);
    EXPECT_FALSE(doc->isPlayingCompareMix());
    EXPECT_FALSE(doc->hasLoop());

    doc->setTrackSoloed("drums", true);
    doc->setLoop(0, 0);
    listening = 0;
    doc->setSong(docfixture::makeSong(dir.path(), SongShape{{1000}}));
    EXPECT_EQ(listening, 1);
    EXPECT_FALSE(doc->isTrackSoloed("drums"));
    EXPECT_FALSE(doc->isTrackMuted("bass"));
    EXPECT_FALSE(doc->hasLoop());
}

// A seek outside the loop's sections ends the loop (and tells the window, so that its drawing
// goes); inside them, from the lead-in of a first section to the tail of a last one, it stays.
TEST_F(ZelkDocTest, ASeekOutsideTheLoopEndsIt)
{
    install(SongShape{{1000, 2000, 1500, 800}, 300, 500});
    U32 start = 0;
    U32 end = 0;
    const struct
    {
        U32 first, last;
        int section; // the frame: start of this section (or its end, negative: -1 - index)
        int offset;
        bool loops;
    } cases[] = {
        {1, 2, 1, 0, true},   {1, 2, -3, -1, true}, {1, 2, 1, -1, false}, {1, 2, -3, 0, false},
        {0, 0, 0, 0, true},   {0, 0, -1, -1, true}, {0, 0, -1, 0, false}, {3, 3, -4, -1, true},
        {3, 3, 3, -1, false}, {2, 2, -3, -1, true},
    };
    for (const auto &c : cases) {
        const U32 index = U32(c.section < 0 ? -1 - c.section : c.section);
        doc->song()->sectionRange(index, &start, &end);
        const U32 frame = U32(std::int64_t(c.section < 0 ? end : start) + c.offset);
        SCOPED_TRACE(testing::Message() << "loop " << c.first << "-" << c.last << ", seek to " << frame);
        ASSERT_TRUE(doc->setLoop(c.first, c.last));
        int listening = 0;
        const QMetaObject::Connection counting =
            QObject::connect(doc.get(), &ZelkDoc::listeningChanged, [&] { ++listening; });
        doc->setPosition(frame);
        QObject::disconnect(counting);
        EXPECT_EQ(doc->hasLoop(), c.loops);
        EXPECT_EQ(listening, c.loops ? 0 : 1);
        doc->clearLoop();
    }
}

// The document tells which mix is heard: the active one, or the compare mix on side B, with a
// signal whenever that changes.
TEST_F(ZelkDocTest, TheMixHeardFollowsTheSide)
{
    install(SongShape{{1000, 2000}});
    auto *second = new Mix("Second", "tester", false, mix());
    doc->song()->mixes()->add(second);
    int heard = 0;
    QObject::connect(doc.get(), &ZelkDoc::heardMixChanged, [&] { ++heard; });
    EXPECT_EQ(doc->heardMix(), mix());
    ASSERT_TRUE(doc->setCompareMix("Second", false));
    EXPECT_EQ(doc->heardMix(), mix());
    EXPECT_EQ(heard, 0);
    doc->flipMix();
    EXPECT_EQ(doc->heardMix(), second);
    EXPECT_EQ(heard, 1);
    doc->flipMix();
    EXPECT_EQ(doc->heardMix(), mix());
    EXPECT_EQ(heard, 2);
    doc->flipMix();
    doc->clearCompareMix();
    EXPECT_EQ(doc->heardMix(), mix());
    EXPECT_EQ(heard, 4);
}

TEST_F(ZelkDocTest, SetLevelsWithoutATrackDropsThePoints)
{
    install(SongShape{{1000}});
    setDrumsPoints({{10, 0.5f}});
    EXPECT_EQ(drumsPoints(), "10:5");
    auto *levels = new Levels;
    levels->add(1, 1.0f);
    doc->setLevels(levels, "vocals"); // destroyed: ASan would report a leak
    EXPECT_EQ(drumsPoints(), "10:5");
}

// A changed volume line is a changed mix: the window can ask before it is lost, and the track
// repaints.
TEST_F(ZelkDocTest, SetLevelsMarksTheMixModifiedAndReportsTheTrack)
{
    install(SongShape{{1000}});
    ASSERT_FALSE(mix()->isModified());
    setDrumsPoints({{10, 0.5f}});
    EXPECT_TRUE(mix()->isModified());
    EXPECT_EQ(emitted->take(), "track drums");

    doc->revertMix();
    emitted->take();
    doc->setLevels(new Levels, "vocals");
    EXPECT_FALSE(mix()->isModified());
    EXPECT_EQ(emitted->take(), "");
}

// Loading, saving, exporting and installing a song let events through; none of them may start
// inside another, and edits wait until they are over.
TEST_F(ZelkDocTest, BusyOperationsRefuseReentryAndEditsAreIgnored)
{
    docfixture::isolatedStore();
    install(SongShape{{10000}});
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);
    emitted->take();
    std::vector<bool> busy;
    QObject::connect(doc.get(), &ZelkDoc::busyChanged, [&](bool b) { busy.push_back(b); });

    std::vector<std::string> refusals;
    auto attempt = [&](const char *what, const std::function<void()> &operation) {
        try {
            operation();
            refusals.push_back(std::string(what) + " ran");
        } catch (const ZelkError &error) {
            refusals.push_back(error.message().toStdString());
        }
    };
    bool once = false;
    dialogs->onProgress = [&](int) {
        if (once)
            return;
        once = true;
        EXPECT_TRUE(doc->isBusy());
        attempt("load", [&] { doc->loadSong(songFile, true); });
        attempt("save", [&] { doc->saveSong(dir.path() + "/mix.zlk", 0); });
        attempt("export", [&] { doc->exportWav(dir.path() + "/other.wav"); });
        attempt("set", [&] { doc->setSong(docfixture::makeSong(dir.path(), SongShape{{500}})); });
        doc->togglePart("drums", 0, "main");
        doc->insertSection(0, 0);
        setDrumsPoints({{10, 0.5f}});
    };
    doc->exportWav(dir.path() + "/out.wav");
    EXPECT_FALSE(doc->isBusy());
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "Unable to load a song while the song is being loaded, saved or exported",
                            "Unable to save the song while the song is being loaded, saved or exported",
                            "Unable to export audio while the song is being loaded, saved or exported",
                            "Unable to change the song while the song is being loaded, saved or exported",
                        }));
    EXPECT_EQ(arrangement(mix()), "s0");
    EXPECT_EQ(doc->song()->partState("drums", 0, "main"), PartState::On);
    EXPECT_EQ(drumsPoints(), "");
    EXPECT_FALSE(mix()->isModified());
    EXPECT_FALSE(QFile::exists(dir.path() + "/other.wav"));

    // Afterwards everything works again; a save reloads without tripping over itself.
    doc->saveSong(dir.path() + "/mix.zlk", 0);
    EXPECT_EQ(doc->song()->activeMixName(), "mix");
}

TEST_F(ZelkDocTest, SlowSystemCheck)
{
    const struct
    {
        int interval;
        int firstWarning; // call number, 0 for none within 100 calls
    } cases[] = {
        {100, 8 + 40}, {93, 0}, {99, 8 + 40}, {98, 0}, // 40 × 98 = 3920
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.interval);
        install(SongShape{{1000}});
        int first = 0;
        int warnings = 0;
        for (int call = 1; call <= 100; ++call) {
            if (doc->recordCallbackInterval(c.interval)) {
                ++warnings;
                if (!first)
                    first = call;
            }
        }
        EXPECT_EQ(first, c.firstWarning);
        // Once over the limit, every callback warns again.
        EXPECT_EQ(warnings, first ? 100 - first + 1 : 0);
    }

    // A seek starts the history afresh.
    for (int call = 0; call < 60; ++call)
        doc->recordCallbackInterval(100);
    doc->setPosition(0);
    int afterSeek = 0;
    for (int call = 1; call <= 48 && !afterSeek; ++call) {
        if (doc->recordCallbackInterval(100))
            afterSeek = call;
    }
    EXPECT_EQ(afterSeek, 48);
}

// The callback's slowness report reaches the log and the dialog on the GUI thread; the
// callback itself writes nothing.
TEST_F(ZelkDocTest, SlowCallbacksWarnOnTheGuiThread)
{
    install(SongShape{{20000}});
    // 38 intervals of 100 ms after the ignored ones: 3800 ms, under the limit.
    for (int call = 0; call < ZelkDoc::GLITCH_SKIP + ZelkDoc::GLITCH_HISTORY - 2; ++call)
        ASSERT_FALSE(doc->recordCallbackInterval(100));
    {
        StderrCapture capture;
        std::thread audio([&] {
            std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
            doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
            // At least 200 ms more tips the sum over the limit.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
        });
        audio.join();
        EXPECT_EQ(capture.text().find("SYSTEM TOO SLOW"), std::string::npos) << capture.text();
    }
    StderrCapture capture;
    QCoreApplication::processEvents();
    EXPECT_NE(capture.text().find("[WARN]  zelk.doc: SYSTEM TOO SLOW!"), std::string::npos) << capture.text();
    EXPECT_EQ(dialogs->slowWarnings, 1);
    EXPECT_EQ(emitted->take(), "position 4096, levels, position 8192, levels");
}

TEST_F(ZelkDocTest, SlowWarningEventShowsTheDialog)
{
    install(SongShape{{1000}});
    QCoreApplication::postEvent(doc.get(), new AudioEvent(AudioEvent::SYSTEM_TOO_SLOW, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs->slowWarnings, 1);
    EXPECT_EQ(emitted->take(), "");
}

// The callback renders what the Player renders and reports it as signals on the GUI thread,
// in order, until the end of the mix.
TEST_F(ZelkDocTest, CallbackRendersAndSignalsInOrder)
{
    install(SongShape{{5000, 4000}});
    doc->setVolume(0.5f);
    emitted->take();
    std::vector<std::int16_t> expected;
    {
        Player player(doc->song(), ZelkDoc::BUFFER_SIZE);
        player.init(nullptr);
        std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
        for (int i = 0; i < 3; ++i) {
            player.render(block.data(), 0.5f, nullptr, nullptr);
            expected.insert(expected.end(), block.begin(), block.end());
        }
    }

    std::vector<std::int16_t> played;
    std::vector<bool> results;
    std::thread audio([&] {
        std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
        for (int i = 0; i < 3; ++i) {
            results.push_back(doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE));
            played.insert(played.end(), block.begin(), block.end());
        }
    });
    audio.join();
    QCoreApplication::processEvents();

    EXPECT_EQ(results, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(played == expected);
    EXPECT_EQ(emitted->take(), "position 4096, levels, position 8192, levels, end");
    EXPECT_FALSE(doc->isPlaying());
}

// A render that fails ends the stream and reaches the GUI thread as playbackError.
TEST_F(ZelkDocTest, RenderFailureBecomesAPlaybackError)
{
    dialogs = new docfixture::ScriptedDialogs;
    doc = std::make_unique<ZelkDoc>(dialogs);
    emitted = std::make_unique<SignalLog>(doc.get());
    Song *song = docfixture::makeSong(dir.path(), SongShape{{40000}});
    docfixture::damageMiddle(dir.path() + "/drums.ogg");
    doc->setSong(song);
    emitted->take();

    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
    int buffers = 0;
    while (buffers < 20 && doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE))
        ++buffers;
    QCoreApplication::processEvents();
    const std::string log = emitted->take();
    EXPECT_LT(buffers, 9);
    EXPECT_NE(log.find("error Failure reading data from file: " + dir.path().toStdString() + "/drums.ogg"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("end"), std::string::npos) << log;
    EXPECT_FALSE(doc->isPlaying());
}

TEST_F(ZelkDocTest, LevelsAreTheBuffersPeaks)
{
    install(SongShape{{5000}});
    float left = -1.0f;
    float right = -1.0f;
    QObject::connect(doc.get(), &ZelkDoc::levelsChanged, [&](float l, float r) {
        left = l;
        right = r;
    });
    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
    doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
    QCoreApplication::processEvents();
    int peakLeft = 0;
    int peakRight = 0;
    for (size_t i = 0; i < block.size(); i += 2) {
        peakLeft = std::max(peakLeft, std::abs(int(block[i])));
        peakRight = std::max(peakRight, std::abs(int(block[i + 1])));
    }
    EXPECT_GT(peakLeft, 0);
    EXPECT_FLOAT_EQ(left, float(peakLeft / 32767.0));
    EXPECT_FLOAT_EQ(right, float(peakRight / 32767.0));
}

TEST_F(ZelkDocTest, VolumeIsClamped)
{
    install(SongShape{{1000}});
    const struct
    {
        float given;
        float kept;
    } cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {std::nanf(""), 0.0f}};
    for (const auto &c : cases) {
        doc->setVolume(c.given);
        EXPECT_EQ(doc->volume(), c.kept) << c.given;
    }
}

// Once warm, the whole callback (slowness check, render, hand-over of position and levels)
// allocates and frees nothing, while the GUI thread replaces volume lines that renders are
// reading, switches parts, edits the arrangement and takes the callback's reports. The lists a render still
// held are freed on the GUI thread. Under the sanitizers (ThreadSanitizer runs it too) only the threads are
// checked.
TEST_F(ZelkDocTest, CallbackAllocatesAndFreesNothingWhileVolumeLinesChange)
{
    install(SongShape{{8192, 8192}, 300, 500});
    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
    for (int i = 0; i < 4; ++i)
        doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
    QCoreApplication::processEvents();
    doc->setPosition(0);

    std::atomic<bool> stop{false};
    std::atomic<int> buffers{0};
    long allocations = 0;
    long frees = 0;
    std::thread audio([&] {
        std::vector<std::int16_t> out(ZelkDoc::BUFFER_SIZE * 2);
        allocationCount = 0;
        freeCount = 0;
        countAllocations = true;
        while (!stop.load()) {
            doc->audioCallback(out.data(), ZelkDoc::BUFFER_SIZE);
            buffers.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        countAllocations = false;
        allocations = allocationCount;
        frees = freeCount;
    });

    int ticks = 0;
    QObject::connect(doc.get(), &ZelkDoc::levelsChanged, [&](float, float) { ++ticks; });
    const U32 length = doc->song()->length();
    size_t heldByARender = 0;
    for (int round = 0; round < 150 || buffers.load() < 40; ++round) {
        // A point on every frame: a render spends most of its time in the drums' list, so
        // replacing it often catches a render holding it.
        auto *drums = new Levels;
        for (U32 p = 0; p < length; ++p)
            drums->add(p, float((p + U32(round)) % 10) / 10);
        doc->setLevels(drums, "drums");
        heldByARender += modelfixture::volumeOf(mix(), "drums")->deadWood();
        auto *bass = new Levels;
        bass->add(U32(round * 70), float(round % 10) / 10);
        doc->setLevels(bass, "bass");
        // Part switches and arrangement edits: a buffer that meets one plays silence.
        doc->togglePart("bass", U32(round) % 2, "main");
        if (round % 10 == 5) {
            doc->insertSection(U32(round) % 2, 1);
            select({1});
            doc->deleteSelectedSections();
        }
        QCoreApplication::processEvents();
        if (doc->position() >= length)
            doc->setPosition(0);
    }
    stop.store(true);
    audio.join();
    QCoreApplication::processEvents();
    EXPECT_GT(ticks, 0);
    if (!ZELK_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted in builds without sanitizers";
    EXPECT_EQ(0, allocations) << "over " << buffers.load() << " buffers";
    EXPECT_EQ(0, frees) << "over " << buffers.load() << " buffers, " << heldByARender
                        << " lists replaced while a render held them";
}

// A loader that fails while the callback renders: the callback returns (no exception crosses
// it), allocates and frees nothing, ends the stream, and the GUI thread makes the message.
TEST_F(ZelkDocTest, FailingLoaderIsAStatusThatAllocatesNothing)
{
    dialogs = new docfixture::ScriptedDialogs;
    doc = std::make_unique<ZelkDoc>(dialogs);
    Song *song = docfixture::makeSong(dir.path(), SongShape{{40000}});
    docfixture::damageMiddle(dir.path() + "/drums.ogg");
    doc->setSong(song);
    emitted = std::make_unique<SignalLog>(doc.get());
    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
    ASSERT_TRUE(doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE));
    QCoreApplication::processEvents();
    emitted->take();

    int buffers = 0;
    bool ended = false;
    long allocations = 0;
    long frees = 0;
    std::thread audio([&] {
        allocationCount = 0;
        freeCount = 0;
        countAllocations = true;
        while (buffers < 20 && !ended) {
            ended = !doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
            ++buffers;
        }
        countAllocations = false;
        allocations = allocationCount;
        frees = freeCount;
    });
    audio.join();
    QCoreApplication::processEvents();
    const std::string log = emitted->take();
    EXPECT_TRUE(ended);
    EXPECT_NE(log.find("error Failure reading data from file: " + dir.path().toStdString() + "/drums.ogg"),
              std::string::npos)
        << log;
    EXPECT_FALSE(doc->isPlaying());
    if (!ZELK_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted in builds without sanitizers";
    EXPECT_EQ(0, allocations) << "over " << buffers << " buffers";
    EXPECT_EQ(0, frees) << "over " << buffers << " buffers";
}

// While the GUI thread holds the song's lock (a whole-song operation such as a copy), the
// callback does not wait for it: it returns with a buffer of silence and keeps the position,
// counts the buffer and has it logged on the GUI thread. Playback then goes on exactly where
// it paused.
TEST_F(ZelkDocTest, CallbackDoesNotWaitForLocksTheGuiHolds)
{
    install(SongShape{{8192, 8192}});
    std::vector<std::int16_t> expected;
    {
        Player player(doc->song(), ZelkDoc::BUFFER_SIZE);
        player.init(nullptr);
        std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
        for (int i = 0; i < 2; ++i) {
            player.render(block.data(), 1.0f, nullptr, nullptr);
            expected.insert(expected.end(), block.begin(), block.end());
        }
    }
    emitted->take();

    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2, 5);
    {
        auto held = doc->song()->lock();
        for (int i = 0; i < 2; ++i) {
            auto callback = std::async(
                std::launch::async, [&] { return doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE); });
            // Bounded, so that a callback that waits fails the test instead of hanging it.
            const bool returned = callback.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
            if (!returned)
                held.unlock();
            ASSERT_TRUE(returned);
            EXPECT_TRUE(callback.get());
        }
    }
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::int16_t v) { return v == 0; }));
    EXPECT_EQ(doc->position(), 0u);
    EXPECT_EQ(doc->skippedBuffers(), 2u);
    {
        StderrCapture capture;
        QCoreApplication::processEvents();
        EXPECT_NE(capture.text().find("[WARN]  zelk.doc: Played 2 buffers of silence"), std::string::npos)
            << capture.text();
    }
    EXPECT_EQ(emitted->take(), "");

    std::vector<std::int16_t> played;
    std::thread audio([&] {
        for (int i = 0; i < 2; ++i) {
            doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
            played.insert(played.end(), block.begin(), block.end());
        }
    });
    audio.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(played == expected);
    EXPECT_EQ(emitted->take(), "position 4096, levels, position 8192, levels");
}

// An arrangement edited far beyond what the Player made room for still renders without
// allocating: the edit makes the room on the GUI thread.
TEST_F(ZelkDocTest, CallbackAllocatesNothingAfterTheArrangementGrows)
{
    install(SongShape{{1000, 1000}});
    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
    doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
    for (U32 i = 0; i < 100; ++i)
        doc->insertSection(i % 2, i);
    select({0});
    doc->copySelectedSections();
    for (U32 i = 0; i < 60; ++i)
        doc->pasteSections(0);
    doc->setPosition(0);

    allocationCount = 0;
    freeCount = 0;
    countAllocations = true;
    for (int i = 0; i < 3; ++i)
        doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
    countAllocations = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(arrangement(mix()).size(), size_t(162 * 3 - 1));
    if (!ZELK_COUNT_ALLOCATIONS)
        GTEST_SKIP() << "allocations are counted in builds without sanitizers";
    EXPECT_EQ(0, allocationCount);
    EXPECT_EQ(0, freeCount);
}

// Runs the audio callback on a thread of its own until stopped, as the output device does,
// counting the buffers rendered.
class CallbackThread
{
public:
    explicit CallbackThread(ZelkDoc *doc)
        : _thread([this, doc] {
              std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
              while (!_stop.load()) {
                  doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
                  _buffers.fetch_add(1);
                  // As a device would, leave a moment between buffers: the locks are not fair,
                  // and back-to-back renders kept the editing thread waiting for long.
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {}
    ~CallbackThread() { stop(); }
    int buffers() const { return _buffers.load(); }
    // Ends the thread; the buffers it rendered.
    int stop()
    {
        _stop.store(true);
        if (_thread.joinable())
            _thread.join();
        return _buffers.load();
    }

private:
    std::atomic<bool> _stop{false};
    std::atomic<int> _buffers{0};
    std::thread _thread;
};

// The GUI thread edits the arrangement, switches parts, replaces point lists, mixes and the
// song while another thread runs the audio callback as fast as it can. Run under
// ThreadSanitizer and AddressSanitizer: a render must never touch a destroyed object.
TEST_F(ZelkDocTest, EditingWhileTheCallbackRenders)
{
    install(SongShape{{3000, 2000, 4000}, 300, 500});
    doc->song()->mixes()->add(new Mix("Other", "tester", false, mix()));

    CallbackThread audio(doc.get());

    for (int round = 0; round < 40; ++round) {
        const U32 entries = mix()->mixSections()->size();
        doc->togglePart("drums", round % entries, "main");
        doc->togglePart("bass", (round + 1) % entries, "main");
        setDrumsPoints({{U32(round * 100), 0.3f}, {U32(round * 100 + 5000), 0.9f}});
        doc->insertSection(U32(round % 3), U32(round % (entries + 1)));
        select({0, 1});
        doc->copySelectedSections();
        doc->deleteSelectedSections();
        doc->pasteSections(mix()->mixSections()->size());
        select({U32(round % mix()->mixSections()->size())});
        doc->moveSelectedSections(0);
        if (mix()->mixSections()->size() > 6) {
            select({2, 3, 4, 5});
            doc->cutSelectedSections();
        }
        if (round % 10 == 3)
            doc->revertMix();
        if (round % 10 == 6)
            doc->selectMix(round % 20 == 6 ? "Other" : "Default");
        if (round % 20 == 9)
            doc->setSong(docfixture::makeSong(dir.path(), SongShape{{3000, 2000, 4000}, 300, 500}));
        if (round % 20 == 9)
            doc->song()->mixes()->add(new Mix("Other", "tester", false, mix()));
        QCoreApplication::processEvents();
        if (doc->position() >= doc->song()->length())
            doc->setPosition(0);
    }
    const int buffers = audio.stop();
    QCoreApplication::processEvents();
    EXPECT_GT(buffers, 0);
}

// Listening changes made while the callback renders, as a listener practising makes them:
// mute and solo, a loop set, moved and cleared, flips to another mix. The flags cross threads
// (ThreadSanitizer watches); afterwards what the Player plays agrees with the document, and
// nothing of it became a mix edit.
TEST_F(ZelkDocTest, ListeningChangesWhileTheCallbackRenders)
{
    install(SongShape{{3000, 2000, 4000}, 300, 500});
    doc->song()->mixes()->add(new Mix("Other", "tester", false, mix()));

    CallbackThread audio(doc.get());

    const QString tracks[] = {"drums", "bass"};
    // Each round: mute and solo flags alone while the callback renders a few buffers (the
    // other changes take the Player's lock and the event queue, which would order the threads
    // and hide a racy flag from the sanitizer), then a loop or mix change. Until the callback
    // has rendered a good many buffers, however slow the build (bounded, so that a callback
    // that stopped fails the test).
    int toggles = 0;
    for (int round = 0; round < 40 || (audio.buffers() < 200 && round < 20000); ++round) {
        const int target = audio.buffers() + 3;
        for (int i = 0; i < 1000 && audio.buffers() < target; ++i, ++toggles) {
            doc->setTrackMuted(tracks[toggles % 2], toggles % 3 == 0);
            doc->setTrackSoloed(tracks[(toggles + 1) % 2], toggles % 5 == 1);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (round % 3 == 0)
            doc->setLoop(U32(round / 3 % 3), 2);
        if (round % 5 == 4)
            doc->clearLoop();
        if (round % 7 == 0)
            doc->setCompareMix("Other", false);
        doc->setPlayingCompareMix(round % 4 >= 2);
        if (round % 11 == 10)
            doc->clearCompareMix();
        QCoreApplication::processEvents();
        if (doc->position() >= doc->song()->length())
            doc->setPosition(0);
    }
    const int buffers = audio.stop();
    QCoreApplication::processEvents();
    EXPECT_GE(buffers, 200);

    // The last changes reached the Player: both tracks muted is silence, neither is not.
    std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
    for (const bool muted : {true, false}) {
        for (const QString &track : tracks)
            doc->setTrackMuted(track, muted);
        doc->setTrackSoloed("drums", false);
        doc->setTrackSoloed("bass", false);
        doc->setPosition(0);
        doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
        EXPECT_EQ(muted, std::all_of(block.begin(), block.end(), [](std::int16_t v) { return v == 0; }))
            << (muted ? "muted" : "heard");
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(mix()->isModified());
    EXPECT_FALSE(doc->song()->mixes()->find("Other")->isModified());
}

} // namespace
