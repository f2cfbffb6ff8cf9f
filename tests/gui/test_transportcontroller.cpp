#include "gui/transport/transportcontroller.h"

#include "doc/zelkdoc.h"
#include "gui/testapplication.h"
#include "model/song.h"
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

using docfixture::SongShape;

// A controller on a document with a song of sections 1000, 2000 and 3000 frames long (no
// audio output: nothing here plays).
class TransportControllerTest : public docfixture::DocTest
{
protected:
    void SetUp() override
    {
        testApplication();
        DocTest::SetUp();
        install(SongShape{{1000, 2000, 3000}});
        transport = std::make_unique<TransportController>(doc.get());
    }

    std::unique_ptr<TransportController> transport;
};

// Every jump lands inside the song, moves the document and is announced with its frame.
TEST_F(TransportControllerTest, JumpsLandInTheSongAndAreAnnounced)
{
    ASSERT_EQ(transport->length(), 6000u);
    const struct
    {
        const char *what;
        std::function<void(TransportController &)> jump;
        U32 frame;
    } cases[] = {
        {"seek", [](TransportController &t) { t.seek(2500); }, 2500},
        {"seek past the end", [](TransportController &t) { t.seek(999999); }, 6000},
        {"a section", [](TransportController &t) { t.jumpToSection(2); }, 3000},
        {"to the start", [](TransportController &t) { t.toStart(); }, 0},
        {"to the end", [](TransportController &t) { t.toEnd(); }, 6000},
        {"stop", [](TransportController &t) { t.stop(); }, 0},
        {"a drag's release at the length", [](TransportController &t) { t.endScrolling(6000); }, 5999},
    };
    for (const auto &c : cases) {
        doc->setPosition(1234);
        QSignalSpy jumped(transport.get(), &TransportController::jumped);
        c.jump(*transport);
        EXPECT_EQ(doc->position(), c.frame) << c.what;
        ASSERT_EQ(jumped.count(), 1) << c.what;
        EXPECT_EQ(jumped[0][0].value<U32>(), c.frame) << c.what;
        EXPECT_FALSE(doc->isPlaying()) << c.what;
    }

    QSignalSpy jumped(transport.get(), &TransportController::jumped);
    transport->jumpToSection(3);
    EXPECT_EQ(jumped.count(), 0) << "no section after the last";
}

// Winding shows the position moving by steps, clamped at both ends, while the document stays
// until the release; reports are not shown meanwhile.
TEST_F(TransportControllerTest, WindingShowsStepsAndMovesOnRelease)
{
    QSignalSpy shown(transport.get(), &TransportController::positionShown);
    transport->startWinding(TransportController::FAST_FORWARD);
    EXPECT_TRUE(transport->isTicking());
    transport->tick();
    EXPECT_EQ(transport->shownPosition(), TransportController::WIND_STEP);
    emit doc->positionChanged(10);
    EXPECT_EQ(transport->shownPosition(), TransportController::WIND_STEP) << "a report while winding";
    transport->tick();
    EXPECT_EQ(transport->shownPosition(), 6000u) << "clamped at the length";
    EXPECT_EQ(doc->position(), 0u);
    transport->stopWinding(TransportController::REWIND);
    EXPECT_EQ(transport->state(), TransportController::FAST_FORWARD) << "the other button's release";
    transport->stopWinding(TransportController::FAST_FORWARD);
    EXPECT_EQ(doc->position(), 5999u) << "playback goes on from the last frame";
    EXPECT_FALSE(transport->isTicking());

    transport->startWinding(TransportController::REWIND);
    for (int i = 0; i < 3; ++i)
        transport->tick();
    EXPECT_EQ(transport->shownPosition(), 0u);
    transport->stopWinding(TransportController::REWIND);
    EXPECT_EQ(doc->position(), 0u);
    EXPECT_EQ(transport->state(), TransportController::NORMAL);
    EXPECT_GE(shown.count(), 5);
}

// A drag shows where it is (within the song) and moves playback only on release; outside a
// drag, drag values do nothing.
TEST_F(TransportControllerTest, DraggingShowsAndSeeksOnRelease)
{
    transport->scrollTo(700);
    EXPECT_EQ(transport->shownPosition(), 0u);
    transport->startScrolling();
    transport->scrollTo(700);
    EXPECT_EQ(transport->shownPosition(), 700u);
    transport->scrollTo(7000);
    EXPECT_EQ(transport->shownPosition(), 700u) << "past the song";
    emit doc->positionChanged(9);
    EXPECT_EQ(transport->shownPosition(), 700u) << "reports do not move a drag";
    EXPECT_EQ(doc->position(), 0u);
    transport->endScrolling(800);
    EXPECT_EQ(doc->position(), 800u);
    emit doc->positionChanged(900);
    EXPECT_EQ(transport->shownPosition(), 900u) << "reports are shown again";
}

// Without a song the controls do nothing and say nothing.
TEST_F(TransportControllerTest, WithoutASongNothingMoves)
{
    ZelkDoc empty(new docfixture::ScriptedDialogs);
    TransportController t(&empty);
    QSignalSpy jumped(&t, &TransportController::jumped);
    QSignalSpy playing(&t, &TransportController::playingChanged);
    t.togglePlayback();
    t.seek(100);
    t.jumpToSection(0);
    t.stop();
    t.endScrolling(10);
    EXPECT_EQ(jumped.count(), 0);
    EXPECT_EQ(playing.count(), 0);
    EXPECT_EQ(t.length(), 0u);
    EXPECT_FALSE(empty.isPlaying());
}

} // namespace
