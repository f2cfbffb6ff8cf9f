#include "gui/commands/mixhistory.h"

#include "gui/testapplication.h"
#include "songfile/saveflags.h"
#include "songfile/songbinary.h"
#include "support/docfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <string>

namespace {

using docfixture::SongShape;

class MixHistoryTest : public docfixture::DocTest
{
protected:
    void SetUp() override
    {
        testApplication();
        DocTest::SetUp();
    }

    // Three sections in a group of at most one part on, so that switching a part on switches
    // another off; points on the drums' line; bass off in s1; s0 on the clipboard; s1 selected.
    void installSong()
    {
        install(SongShape{{1000, 2000, 3000}, 100, 0, true});
        history = std::make_unique<MixHistory>(*doc);
        auto *levels = new Levels;
        for (auto [frame, value] : {std::pair{50u, 0.1f}, {1500u, 0.3f}, {4000u, 0.4f}})
            levels->add(frame, value);
        doc->setLevels(levels, "drums");
        doc->togglePart("bass", 1, "main");
        select(0);
        doc->copySelectedSections();
        select(1);
        doc->setMixModified(false);
    }

    void select(U32 section)
    {
        doc->clearSelection();
        doc->selectSection(section);
    }

    std::string mixText() const { return songfixtures::describe(doc->song(), false); }
    bool modified() const { return doc->song()->activeMix()->isModified(); }

    std::unique_ptr<MixHistory> history;
};

// Every kind of edit is undone and redone exactly, through the stack's own actions too, and
// the mix is modified exactly when the history is away from its clean state.
TEST_F(MixHistoryTest, UndoAndRedoRestoreEveryEditExactly)
{
    const struct
    {
        const char *kind;
        const char *text;
        std::function<void(MixHistory &)> edit;
    } cases[] = {
        {"switch a part whose group switches another", "Switch Part",
         [](MixHistory &h) { h.togglePart("bass", 1, "main"); }},
        {"volume line", "Change Volume Line",
         [](MixHistory &h) {
             auto *levels = new Levels;
             levels->add(10, 0.9f);
             h.setLevels(levels, "drums");
         }},
        {"insert", "Insert Section", [](MixHistory &h) { h.insertSection(2, 0); }},
        {"delete (moves later points)", "Delete Sections", [](MixHistory &h) { h.deleteSelectedSections(); }},
        {"cut", "Cut Sections", [](MixHistory &h) { h.cutSelectedSections(); }},
        {"paste with its points", "Paste Sections", [](MixHistory &h) { h.pasteSections(2); }},
        {"move", "Move Sections", [](MixHistory &h) { h.moveSelectedSections(2); }},
        {"reset after an edit", "Reset Mix",
         [](MixHistory &h) {
             h.togglePart("drums", 2, "main");
             h.revertMix();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        installSong();
        QUndoStack *stack = history->stack();
        std::unique_ptr<QAction> undoAction(stack->createUndoAction(nullptr));
        std::unique_ptr<QAction> redoAction(stack->createRedoAction(nullptr));

        c.edit(*history);
        const int steps = stack->count();
        ASSERT_GE(steps, 1);
        const std::string after = mixText();
        EXPECT_EQ(stack->text(steps - 1), c.text);
        EXPECT_TRUE(modified());

        for (int i = 0; i < steps; ++i)
            history->undo();
        const std::string before = mixText();
        EXPECT_FALSE(modified());
        EXPECT_NE(before, after);

        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < steps; ++i)
                redoAction->trigger();
            EXPECT_EQ(mixText(), after);
            EXPECT_TRUE(modified());
            for (int i = 0; i < steps; ++i)
                undoAction->trigger();
            EXPECT_EQ(mixText(), before);
            EXPECT_FALSE(modified());
        }
        // The history's own changes never start it over.
        EXPECT_EQ(stack->count(), steps);
    }
}

TEST_F(MixHistoryTest, EditsThatChangeNothingLeaveNoStep)
{
    installSong();
    history->togglePart("bass", 1, "no such part");
    history->setLevels(new Levels, "vocals");
    // The same points again: the document counts it as a change, the history does not.
    const Automation *drums = doc->song()->activeMix()->mixTracks()->find("drums")->automations()->first();
    history->setLevels(drums->sharedLevels()->clone(), "drums");
    EXPECT_EQ(history->stack()->count(), 0);
    EXPECT_FALSE(modified());
}

// Saving a mix reads it back in as a new mix object; the history goes on over it, and the
// saved state is the clean one.
TEST_F(MixHistoryTest, SaveMakesTheSavedStateClean)
{
    docfixture::isolatedStore();
    installSong();
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);
    ASSERT_EQ(history->stack()->count(), 0);

    history->togglePart("drums", 0, "main");
    history->togglePart("drums", 2, "main");
    ASSERT_EQ(doc->song()->partState("drums", 2, "main"), PartState::Off);
    history->saveSong(dir.path() + "/my mix.zlk", 0);
    EXPECT_EQ(doc->song()->activeMixName(), "my mix");
    EXPECT_TRUE(history->stack()->isClean());
    EXPECT_FALSE(modified());
    EXPECT_EQ(history->stack()->count(), 2);

    history->undo();
    EXPECT_EQ(doc->song()->activeMixName(), "my mix");
    EXPECT_EQ(doc->song()->partState("drums", 2, "main"), PartState::On);
    EXPECT_TRUE(modified());
    history->redo();
    EXPECT_EQ(doc->song()->partState("drums", 2, "main"), PartState::Off);
    EXPECT_FALSE(modified());
}

// Another song or another mix starts a new history. A mix that was modified before has no
// clean state to undo back to: its changes are still to be saved or discarded.
TEST_F(MixHistoryTest, LoadingOrChoosingAMixStartsOver)
{
    docfixture::isolatedStore();
    installSong();
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);

    history->togglePart("drums", 0, "main");
    doc->loadSong(songFile, false);
    EXPECT_EQ(history->stack()->count(), 0);
    EXPECT_FALSE(modified());

    history->togglePart("drums", 0, "main");
    doc->selectMix(doc->song()->activeMixName());
    EXPECT_EQ(history->stack()->count(), 0);
    ASSERT_TRUE(modified());
    history->togglePart("drums", 1, "main");
    history->undo();
    EXPECT_TRUE(modified());
}

} // namespace
