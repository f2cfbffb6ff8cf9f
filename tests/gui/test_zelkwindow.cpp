#include "gui/windows/zelkwindow.h"

#include "gui/commands/mixhistory.h"
#include "gui/desktop/mprisservice.h"
#include "gui/dialogs/helpbrowser.h"
#include "gui/guitest.h"
#include "gui/library/librarymodel.h"
#include "gui/library/librarywindow.h"
#include "gui/library/recentfiles.h"
#include "gui/storeisolation.h"
#include "gui/testapplication.h"
#include "gui/transport/transportcontroller.h"
#include "gui/views/grid.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlane.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/tracklane.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/letterbutton.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/tempopitchpanel.h"
#include "gui/widgets/transportbutton.h"
#include "gui/windows/sectionactions.h"
#include "gui/windows/windowdesktoplinks.h"
#include "songfile/saveflags.h"
#include "songfile/songbinary.h"
#include "support/docfixture.h"
#include "support/songfixtures.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLayout>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <QUndoStack>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using docfixture::SongShape;

// Answers the window's boxes and dialogs from queues, and records what it was shown.
class ScriptedWindowDialogs : public WindowDialogs
{
public:
    void warning(const QString &title, const QString &text) override
    {
        warnings << title + ": " + text;
        const QCursor *cursor = QApplication::overrideCursor();
        if (cursor && cursor->shape() == Qt::WaitCursor)
            underWaitCursor << title;
    }
    void information(const QString &title, const QString &) override { informations << title; }
    SaveAnswer askSaveChanges(bool canSave) override
    {
        questions.push_back(canSave);
        if (answers.empty())
            return Cancel;
        const SaveAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    QString openFileName(const QString &) override { return openName; }
    QString saveFileName(const QString &filter, const QString &suffix, const QString &folder,
                         QString *selectedFilter, const QString &option, bool *optionChecked) override
    {
        saveFilters << filter + " " + suffix;
        saveFolders << folder;
        saveOption = option;
        if (selectedFilter)
            *selectedFilter = chosenFilter;
        if (optionChecked)
            *optionChecked = checkOption;
        return saveName;
    }
    QString directoryName(const QString &, const QString &) override { return folderName; }
    QAction *chooseFromMenu(QMenu *menu, const QPoint &at) override
    {
        menuAt = at;
        menuTexts.clear();
        for (QAction *a : menu->actions())
            menuTexts << (a->isSeparator() ? "-" : (a->isChecked() ? "*" : "") + a->text());
        if (!choose)
            return nullptr;
        return choose(menu);
    }
    void openUrl(const QUrl &url) override { urls << url.toString(); }
    void notice(const QString &text, QWidget *) override { notices << text; }

    QStringList warnings;
    // Titles of the boxes shown while the wait cursor was up.
    QStringList underWaitCursor;
    QStringList notices;
    QStringList saveFolders;
    QStringList informations;
    std::vector<bool> questions;
    std::deque<SaveAnswer> answers;
    QString openName;
    QString saveName;
    // The file type the save dialog's user picks.
    QString chosenFilter;
    // The check box the last save dialog offered, and whether its user checks it.
    QString saveOption;
    bool checkOption = false;
    QString folderName;
    QStringList saveFilters;
    QStringList menuTexts;
    // Where the last menu was to open (global).
    QPoint menuAt;
    std::function<QAction *(QMenu *)> choose;
    QStringList urls;
};

QAction *actionNamed(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu()) {
            if (QAction *inner = actionNamed(a->menu(), text))
                return inner;
        }
    }
    return nullptr;
}

} // namespace

// A window on a document over a test song; friend of the window, so that the tests can reach
// its widgets and slots through the helpers here.
class ZelkWindowTest : public docfixture::DocTest
{
protected:
    void SetUp() override
    {
        testApplication();
        // The window remembers its frame, folders and recent files: never in the user's store.
        docfixture::isolatedStore();
        guitest::useNullAudio(dir.path());
        DocTest::SetUp();
        dialogs = new docfixture::ScriptedDialogs;
        doc = std::make_unique<ZelkDoc>(dialogs);
        windowDialogs = new ScriptedWindowDialogs;
        window = std::make_unique<ZelkWindow>(doc.get(), windowDialogs);
        // The audio device may be missing here; nothing below plays.
        windowDialogs->warnings.clear();
    }

    void TearDown() override { window.reset(); }

    void installSong(const SongShape &shape, std::function<void(Song *)> change = {})
    {
        Song *song = docfixture::makeSong(dir.path(), shape);
        if (change)
            change(song);
        doc->setSong(song);
    }

    Slider *slider() const { return window->_slider; }
    Slider *volumeSlider() const { return window->_meterFrame->volumeSlider(); }
    WindowDesktopLinks *links() const { return window->_links; }
    TransportButton *button(const char *name) const
    {
        const std::map<std::string, TransportButton *> buttons = {
            {"play", window->_playButton},     {"start", window->_startButton},
            {"rewind", window->_rewindButton}, {"ff", window->_fastForwardButton},
            {"end", window->_endButton},       {"load", window->_loadButton},
            {"save", window->_saveButton},     {"reset", window->_resetButton},
            {"mix", window->_mixButton},       {"help", window->_helpButton},
            {"export", window->_exportButton}, {"www", window->_wwwButton},
            {"phone", window->_phoneButton}};
        return buttons.at(name);
    }
    TransportController *transport() const { return window->transport(); }
    bool timerRunning() const { return transport()->isTicking(); }
    void tick() { transport()->tick(); }
    // The document's report of where playback is.
    void positionReport(U32 p) { emit doc->positionChanged(p); }
    void scrollStart() { transport()->startScrolling(); }
    void scroll(U32 p) { transport()->scrollTo(p); }
    void scrollEnd(U32 p) { transport()->endScrolling(p); }
    void locatorSelection(U32 i) { emit locator()->selection(i); }
    // A plain click, whatever modifiers earlier simulated keys left in the application's state.
    void clickSection(U32 i) { window->sectionActions()->selectWith(i, Qt::NoModifier); }
    void shiftClickSection(U32 i) { window->sectionActions()->selectWith(i, Qt::ShiftModifier); }
    LetterButton *sideButton() const { return window->_sideButton; }
    TempoPitchPanel *tempoPitchPanel() const { return window->_tempoPitchPanel; }
    // A right click on section i in the section bar.
    void sectionMenu(U32 i) { emit locator()->rightClicked(i); }
    void mixMenu() { emit button("mix")->pressed(); }
    void trackListSelection(const QString &track) { emit trackList()->clicked(track); }
    QWidget *gridViewport() const { return gridScrollArea()->viewport(); }
    Grid *grid() const { return window->grid(); }
    TrackList *trackList() const { return window->trackList(); }
    ZelkScrollArea *gridScrollArea() const { return window->view()->gridScrollArea(); }
    QScrollBar *gridScrollBar() const { return window->view()->gridScrollBar(); }
    GridLocatorDisplay *locator() const { return window->view()->locator(); }
    QMenu *sectionMenuWidget() const { return window->sectionActions()->menu(); }
    QString helpText() const { return window->_helpBrowser->view()->toPlainText(); }
    const WindowCommands &commands() const { return window->commands(); }
    TransportController::State state() const { return transport()->state(); }

    // The arrangement as section names, selected ones in brackets.
    std::string arrangement() const
    {
        std::string out;
        for (const MixSection *m : doc->song()->activeMix()->mixSections()->items()) {
            const std::string name = m->name().toStdString();
            out += (out.empty() ? "" : " ") + (m->selection() ? "[" + name + "]" : name);
        }
        return out;
    }
    bool modified() const { return doc->song()->activeMix()->isModified(); }
    const Levels *volumeLevels(const char *track) const
    {
        return doc->song()->activeMix()->mixTracks()->find(track)->automations()->find("Volume")->levels();
    }
    U32 volumePoints(const char *track) const { return volumeLevels(track)->size(); }
    bool partOn(const char *track, U32 section) const
    {
        return doc->song()
            ->activeMix()
            ->mixSections()
            ->at(section)
            ->parts()
            ->find(track)
            ->find("main")
            ->isOn();
    }

    ScriptedWindowDialogs *windowDialogs = nullptr;
    std::unique_ptr<ZelkWindow> window;
};

// Winding moves the shown position by steps while the document stays where it was until the
// release; the ends clamp; a release without its press changes nothing.
TEST_F(ZelkWindowTest, WindingMovesTheShownPositionAndJumpsOnRelease)
{
    installSong(SongShape{{10000, 10000}});
    const U32 length = doc->song()->length();
    ASSERT_EQ(length, 20000u);
    EXPECT_TRUE(slider()->isEnabled());
    EXPECT_EQ(slider()->maximum(), int(length - 1));

    QTest::mousePress(button("ff"), Qt::LeftButton);
    EXPECT_EQ(state(), TransportController::FAST_FORWARD);
    EXPECT_TRUE(timerRunning());
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(slider()->value(), 12300);
    EXPECT_EQ(doc->position(), 0u) << "the document moves only on release";
    positionReport(0);
    EXPECT_EQ(slider()->value(), 12300) << "reports are ignored while winding";
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(slider()->value(), int(length - 1)) << "stops at the end (the slider's last value)";
    QTest::mouseRelease(button("ff"), Qt::LeftButton);
    EXPECT_EQ(state(), TransportController::NORMAL);
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(doc->position(), length - 1);

    QTest::mousePress(button("rewind"), Qt::LeftButton);
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(slider()->value(), 0) << "stops at 0";
    QTest::mouseRelease(button("rewind"), Qt::LeftButton);
    EXPECT_EQ(doc->position(), 0u);
    EXPECT_FALSE(timerRunning());

    // A box between press and release took the release: a later stray one is no assertion.
    transport()->stopWinding(TransportController::REWIND);
    EXPECT_EQ(state(), TransportController::NORMAL);

    positionReport(5000);
    EXPECT_EQ(slider()->value(), 5000);
}

TEST_F(ZelkWindowTest, ScrollingShowsPositionsAndSeeksOnRelease)
{
    installSong(SongShape{{10000, 10000}});
    scroll(700);
    EXPECT_EQ(slider()->value(), 0) << "a value outside scrolling does nothing";
    scrollStart();
    scroll(700);
    EXPECT_EQ(slider()->value(), 700);
    EXPECT_EQ(grid()->position(), 700u);
    positionReport(9);
    EXPECT_EQ(slider()->value(), 700) << "reports do not move a dragged slider";
    scrollEnd(20000);
    EXPECT_EQ(state(), TransportController::NORMAL);
    EXPECT_EQ(doc->position(), 19999u) << "a release at the length stays inside the song";
}

// Jumps from any caller land inside the song and are announced; stop returns to the start.
TEST_F(ZelkWindowTest, TransportJumpsStayInsideTheSong)
{
    installSong(SongShape{{10000, 10000}});
    QSignalSpy jumps(transport(), &TransportController::jumped);
    const struct
    {
        std::function<void()> act;
        U32 position;
        const char *what;
    } cases[] = {
        {[this] { transport()->seek(30000); }, 20000, "a seek past the end stops at the end"},
        {[this] { transport()->seek(1234); }, 1234, "a seek inside the song"},
        {[this] { transport()->jumpToSection(1); }, 10000, "the second section's start"},
        {[this] { transport()->jumpToSection(7); }, 10000, "no such section: nothing moves"},
        {[this] { transport()->stop(); }, 0, "stop returns to the start"},
        {[this] { transport()->toEnd(); }, 20000, "the end"},
    };
    for (const auto &c : cases) {
        c.act();
        EXPECT_EQ(doc->position(), c.position) << c.what;
        EXPECT_EQ(slider()->value(), std::min<int>(int(c.position), slider()->maximum())) << c.what;
    }
    EXPECT_EQ(jumps.size(), 5) << "every move but the refused one";
    EXPECT_FALSE(doc->isPlaying());
}

// While playing, the shown position moves on with the clock between the document's reports,
// never more than the buffer the next report is due after.
TEST_F(ZelkWindowTest, ShownPositionMovesOnBetweenReports)
{
    installSong(SongShape{{100000, 100000}});
    transport()->play();
    if (!doc->isPlaying())
        GTEST_SKIP() << "no audio output here";
    positionReport(5000);
    QTest::qSleep(40);
    tick();
    const U32 moved = transport()->shownPosition();
    EXPECT_GT(moved, 5000u + 40 * 44);
    EXPECT_LE(moved, 5000u + ZelkDoc::BUFFER_SIZE);
    EXPECT_EQ(grid()->position(), moved);
    QTest::qSleep(150);
    tick();
    EXPECT_EQ(transport()->shownPosition(), 5000u + ZelkDoc::BUFFER_SIZE) << "capped at one buffer";
    positionReport(6000);
    EXPECT_EQ(transport()->shownPosition(), 6000u) << "a report wins";
    transport()->pause();
    EXPECT_FALSE(timerRunning());
}

// Which buttons a song shows follows its options and the command line.
TEST_F(ZelkWindowTest, ButtonsFollowTheSongsOptions)
{
    EXPECT_FALSE(button("play")->isEnabled());
    EXPECT_FALSE(slider()->isEnabled());
    for (const char *b : {"save", "reset", "mix", "export", "www", "phone"})
        EXPECT_TRUE(button(b)->isHidden()) << b << " without a song";
    EXPECT_FALSE(button("help")->isHidden());

    const struct
    {
        const char *what;
        std::vector<std::pair<const char *, const char *>> options;
        WindowSettings settings;
        std::vector<const char *> shown;
        std::vector<const char *> hidden;
    } cases[] = {
        {"no options", {}, {}, {"help", "reset", "phone"}, {"save", "export", "www", "mix"}},
        {"everything enabled",
         {{"Save", "enabled"}, {"Export Audio", "enabled"}, {"Microsite", "http://example.org"}},
         {},
         {"save", "export", "www"},
         {"mix"}},
        {"help disabled, empty microsite",
         {{"Help", "disabled"}, {"Microsite", ""}},
         {},
         {},
         {"help", "www"}},
        {"-savebutton", {}, {0, true}, {"save"}, {"export"}},
    };
    for (const auto &c : cases) {
        window->setSettings(c.settings);
        installSong(SongShape{{1000, 1000}}, [&](Song *song) {
            for (auto [key, value] : c.options)
                song->options()->set(key, value);
        });
        EXPECT_TRUE(button("play")->isEnabled()) << c.what;
        for (const char *b : c.shown)
            EXPECT_FALSE(button(b)->isHidden()) << c.what << ": " << b;
        for (const char *b : c.hidden)
            EXPECT_TRUE(button(b)->isHidden()) << c.what << ": " << b;
    }
}

TEST_F(ZelkWindowTest, AnEmptySongShowsAnEmptyGridWithTheSliderDisabled)
{
    installSong(SongShape{{0}});
    EXPECT_FALSE(slider()->isEnabled());
    EXPECT_EQ(doc->song()->length(), 0u);
    tick();
    scrollEnd(0);
}

// A plain click selects exactly one section, Ctrl toggles, Shift selects a run to the anchor.
TEST_F(ZelkWindowTest, SectionSelectionFollowsTheModifiers)
{
    installSong(SongShape{{1000, 1000, 1000, 1000}});
    locatorSelection(1);
    EXPECT_EQ(arrangement(), "s0 [s1] s2 s3");
    EXPECT_EQ(doc->position(), 1000u) << "a stopped player moves to the selection";
    locatorSelection(1);
    EXPECT_EQ(arrangement(), "s0 [s1] s2 s3") << "a plain click on the only selected one keeps it";
    // The modifiers come from the application's state, which key events set.
    QTest::keyPress(window.get(), Qt::Key_Control, Qt::ControlModifier);
    locatorSelection(3);
    EXPECT_EQ(arrangement(), "s0 [s1] s2 [s3]") << "Ctrl adds";
    locatorSelection(1);
    EXPECT_EQ(arrangement(), "s0 s1 s2 [s3]") << "Ctrl toggles";
    QTest::keyRelease(window.get(), Qt::Key_Control, Qt::NoModifier);
    QTest::keyPress(window.get(), Qt::Key_Shift, Qt::ShiftModifier);
    locatorSelection(1);
    EXPECT_EQ(arrangement(), "s0 [s1] [s2] [s3]") << "Shift selects the run to the anchor";
    QTest::keyRelease(window.get(), Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(doc->song()->lastSelectedSection(), 3) << "the anchor stays the last selected";
}

// Delete, Cut and Paste from the section menu reselect as a user expects; Delete and Cut are
// off for a single section.
TEST_F(ZelkWindowTest, SectionMenuEditsAndReselects)
{
    installSong(SongShape{{1000, 1000, 1000}});
    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "Delete"); };
    sectionMenu(1);
    EXPECT_EQ(arrangement(), "s0 [s2]") << "the section after the deleted one";
    sectionMenu(1);
    EXPECT_EQ(arrangement(), "[s0]") << "after the last, the new last";
    windowDialogs->choose = nullptr;
    sectionMenu(0);
    EXPECT_FALSE(actionNamed(sectionMenuWidget(), "Delete")->isEnabled());
    EXPECT_FALSE(actionNamed(sectionMenuWidget(), "Cut")->isEnabled());
    EXPECT_FALSE(actionNamed(sectionMenuWidget(), "Paste")->isEnabled());

    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "Section 2"); };
    sectionMenu(0);
    EXPECT_EQ(arrangement(), "s0 [s2]") << "inserted after the clicked one and selected";
    EXPECT_EQ(doc->position(), 1000u);

    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "Copy"); };
    sectionMenu(0);
    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "Paste"); };
    sectionMenu(1);
    EXPECT_EQ(arrangement(), "s0 s2 [s0]");
    EXPECT_TRUE(modified());

    // Every edit above is one step back.
    QUndoStack *stack = window->history()->stack();
    stack->undo();
    EXPECT_EQ(arrangement().find("s0 s2 s0"), std::string::npos);
    while (stack->canUndo())
        stack->undo();
    EXPECT_FALSE(modified());
}

// The keyboard table works with the focus inside the grid's scroll area, which would take
// the arrows for itself; a held Delete does not go on deleting.
TEST_F(ZelkWindowTest, KeysWorkWhereverTheFocusIs)
{
    installSong(SongShape{{1000, 1000, 1000, 1000}});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    gridViewport()->setFocus();
    QTest::mouseClick(gridViewport(), Qt::LeftButton, {}, QPoint(1, 1));
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : gridViewport();

    clickSection(1);
    QTest::keyClick(target, Qt::Key_Right);
    EXPECT_EQ(arrangement(), "s0 s1 [s2] s3");
    QTest::keyClick(target, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(arrangement(), "s0 [s1] [s2] s3") << "Shift+Left grows the run";
    QTest::keyClick(target, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(arrangement(), "s0 s1 [s2] s3") << "Shift+Right shrinks it again";
    QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(arrangement(), "[s0] [s1] [s2] [s3]");

    clickSection(0);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(target, &held);
    EXPECT_EQ(arrangement(), "[s0] s1 s2 s3") << "auto-repeat deletes nothing";
    QTest::keyClick(target, Qt::Key_Delete);
    EXPECT_EQ(arrangement(), "[s1] s2 s3");
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->song()->activeMix()->mixSections()->size(), 4u) << "Ctrl+Z undoes the delete";
    QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(doc->song()->activeMix()->mixSections()->size(), 3u) << "Ctrl+Shift+Z redoes it";

    // Ctrl+Q closes as the title bar's button does: a modified mix is asked about first.
    windowDialogs->answers = {WindowDialogs::Cancel, WindowDialogs::Discard};
    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(window->isVisible()) << "Cancel keeps the window";
    QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible()) << "Discard closes it";
    EXPECT_EQ(windowDialogs->questions.size(), 2u);
}

// Tempo and pitch keys change the document's listening state, which the panel shows; the mix
// stays unmodified and nothing enters the undo stack.
TEST_F(ZelkWindowTest, TempoAndPitchKeysReachTheDocumentAndThePanel)
{
    installSong(SongShape{{1000, 1000}});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    gridViewport()->setFocus();
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : gridViewport();
    auto *panel = window->findChild<TempoPitchPanel *>();
    ASSERT_TRUE(panel);

    QTest::keyClick(target, Qt::Key_BracketLeft);
    QTest::keyClick(target, Qt::Key_BracketLeft);
    QTest::keyClick(target, Qt::Key_BraceRight, Qt::ShiftModifier);
    EXPECT_EQ(doc->tempoPitch(), (TempoPitch{90, 1}));
    EXPECT_EQ(panel->tempo(), 90);
    EXPECT_EQ(panel->pitch(), 1);
    QTest::keyClick(target, Qt::Key_BracketRight);
    QTest::keyClick(target, Qt::Key_BracketLeft, Qt::ShiftModifier);
    QTest::keyClick(target, Qt::Key_BracketLeft, Qt::ShiftModifier);
    EXPECT_EQ(doc->tempoPitch(), (TempoPitch{95, -1}));
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->keyRect(TempoPitchPanel::Key::Faster).center());
    EXPECT_EQ(doc->tempoPitch(), (TempoPitch{100, -1}));
    QTest::keyClick(target, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(doc->tempoPitch(), TempoPitch());
    EXPECT_EQ(panel->pitch(), 0);
    EXPECT_FALSE(doc->song()->activeMix()->isModified());
    EXPECT_EQ(window->history()->stack()->count(), 0);
}

// M and S mute and solo the track of the grid's cursor, or of the track row with the focus;
// the focus stays, the buttons show it, and it is listening state: no modified mix, no undo
// step. Without a track in focus, and with other modifiers, the keys do nothing of this.
TEST_F(ZelkWindowTest, MuteAndSoloKeysActOnTheFocusedTrack)
{
    installSong(SongShape{{1000, 1000}});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid()->hasFocus());
    ASSERT_EQ(grid()->cursor().track, 0);
    const QString drums = grid()->lanes()[0]->track()->name();
    const QString bass = grid()->lanes()[1]->track()->name();
    auto key = [](int k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    };
    auto listening = [this] {
        QStringList muted(doc->mutedTracks().begin(), doc->mutedTracks().end());
        QStringList soloed(doc->soloedTracks().begin(), doc->soloedTracks().end());
        muted.sort();
        soloed.sort();
        return ("muted " + muted.join(",") + "; soloed " + soloed.join(",")).toStdString();
    };

    key(Qt::Key_M);
    EXPECT_EQ(listening(), "muted " + drums.toStdString() + "; soloed ");
    EXPECT_TRUE(trackList()->muteButton(0)->isChecked());
    EXPECT_TRUE(grid()->hasFocus()) << "the focus stays on the grid";
    key(Qt::Key_M);
    EXPECT_EQ(listening(), "muted ; soloed ") << "M again unmutes";
    // The grid's first key may only show its cursor.
    for (int i = 0; i < 2 && grid()->cursor().track != 1; ++i)
        key(Qt::Key_Down);
    ASSERT_EQ(grid()->cursor().track, 1);
    key(Qt::Key_S);
    EXPECT_EQ(listening(), "muted ; soloed " + bass.toStdString());
    EXPECT_TRUE(trackList()->soloButton(1)->isChecked());
    EXPECT_TRUE(grid()->lanes()[0]->isDimmed()) << "not soloed";

    // Other modifiers are other keys (Ctrl+S saves).
    for (const auto modifiers : {Qt::ShiftModifier, Qt::AltModifier}) {
        key(Qt::Key_M, modifiers);
        key(Qt::Key_S, modifiers);
    }
    EXPECT_EQ(listening(), "muted ; soloed " + bass.toStdString());

    trackList()->lanes()[0]->setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), trackList()->lanes()[0]);
    key(Qt::Key_M);
    key(Qt::Key_S);
    EXPECT_EQ(listening(),
              "muted " + drums.toStdString() + "; soloed " + bass.toStdString() + "," + drums.toStdString())
        << "the focused row's track";

    window->setFocus();
    key(Qt::Key_M);
    key(Qt::Key_S);
    EXPECT_EQ(listening(),
              "muted " + drums.toStdString() + "; soloed " + bass.toStdString() + "," + drums.toStdString())
        << "no track in focus";
    EXPECT_FALSE(modified());
    EXPECT_EQ(window->history()->stack()->count(), 0);
}

// The section bar above the grid ends where the grid's visible part ends: short of the
// vertical scroll bar while it shows, at the edge when it hides.
TEST_F(ZelkWindowTest, SectionBarMakesRoomForTheGridsScrollBar)
{
    installSong(SongShape{{1000, 1000}});
    window->show();
    const int left = locator()->leftIndent();
    gridScrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(locator()->rightIndent(), left);
    gridScrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ASSERT_TRUE(gridScrollBar()->isVisible());
    EXPECT_GT(gridScrollBar()->width(), 0);
    EXPECT_EQ(locator()->rightIndent(), left + gridScrollBar()->width() + 1);
    gridScrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(locator()->rightIndent(), left);
    EXPECT_EQ(locator()->leftIndent(), left);
}

// The mix menu's scenario: the active mix is modified, another mix is chosen, the user saves
// under a new name; the mix chosen is the one activated, whatever the save did to the list.
TEST_F(ZelkWindowTest, MixMenuActivatesTheChosenMixAfterSaving)
{
    docfixture::isolatedStore();
    installSong(SongShape{{1000, 1000}}, [](Song *song) {
        song->options()->set("Save", "enabled");
        for (const char *name : {"d", "b"})
            song->mixes()->add(new Mix(name, "tester", true, song->activeMix()));
    });
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);
    EXPECT_FALSE(button("mix")->isHidden());
    window->history()->togglePart("drums", 0, "main");
    ASSERT_TRUE(modified());

    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "d"); };
    windowDialogs->answers = {WindowDialogs::Cancel};
    mixMenu();
    EXPECT_TRUE(windowDialogs->menuTexts.contains("*Default"))
        << windowDialogs->menuTexts.join(",").toStdString();
    EXPECT_EQ(doc->song()->activeMixName(), "Default") << "Cancel keeps the mix";
    EXPECT_TRUE(modified());

    windowDialogs->answers = {WindowDialogs::Save};
    windowDialogs->saveName = dir.path() + "/c";
    mixMenu();
    ASSERT_EQ(windowDialogs->saveFilters, QStringList("*.zlk zlk"));
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();
    EXPECT_EQ(doc->song()->activeMixName(), "d");
    EXPECT_TRUE(QFile::exists(dir.path() + "/c.zlk"));
}

// A mix saved under a built-in mix's name is a mix of its own: after the save it is the
// active one, and the menu checks it rather than the built-in mix of the same name.
TEST_F(ZelkWindowTest, SavedMixNamedLikeABuiltInOneIsTheOneChecked)
{
    docfixture::isolatedStore();
    installSong(SongShape{{1000, 1000}}, [](Song *song) {
        song->options()->set("Save", "enabled");
        song->mixes()->add(new Mix("Other", "tester", true, song->activeMix()));
    });
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);
    window->history()->togglePart("drums", 0, "main");

    windowDialogs->saveName = dir.path() + "/Default";
    QTest::mouseClick(button("save"), Qt::LeftButton);
    ASSERT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();
    const Mix *active = doc->song()->activeMix();
    EXPECT_EQ(active->name(), "Default");
    EXPECT_FALSE(active->isBuiltIn());
    EXPECT_FALSE(partOn("drums", 0)) << "the saved mix, not the built-in one";
    EXPECT_FALSE(modified());

    mixMenu();
    EXPECT_EQ(windowDialogs->menuTexts, QStringList({"Default", "Other", "-", "*Default"}));

    // The menu tells the two apart both ways.
    for (const bool builtIn : {true, false}) {
        windowDialogs->choose = [builtIn](QMenu *menu) { return menu->actions().at(builtIn ? 0 : 3); };
        mixMenu();
        EXPECT_EQ(doc->song()->activeMix()->isBuiltIn(), builtIn);
        EXPECT_EQ(partOn("drums", 0), builtIn);
    }
}

// Closing and loading with a modified mix ask first; Cancel keeps everything.
TEST_F(ZelkWindowTest, ModifiedMixIsNotLostOnCloseOrLoad)
{
    installSong(SongShape{{1000, 1000}});
    window->show();
    EXPECT_TRUE(window->close()) << "an unmodified mix closes without a question";
    EXPECT_TRUE(windowDialogs->questions.empty());

    window->show();
    QTest::mouseClick(button("reset"), Qt::LeftButton);
    trackListSelection("bass");
    EXPECT_FALSE(partOn("bass", 0));
    EXPECT_FALSE(partOn("bass", 1));
    ASSERT_TRUE(modified());

    windowDialogs->answers = {WindowDialogs::Cancel};
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(windowDialogs->questions.size(), 1u);
    EXPECT_FALSE(windowDialogs->questions[0]) << "no Save while the song hides its button";

    Song *before = doc->song();
    windowDialogs->answers = {WindowDialogs::Cancel};
    window->load(dir.path() + "/missing.zlk", true);
    EXPECT_EQ(doc->song(), before);
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << "cancelled before loading";

    windowDialogs->answers = {WindowDialogs::Discard};
    window->load(dir.path() + "/missing.zlk", true);
    ASSERT_EQ(windowDialogs->warnings.size(), 1);
    EXPECT_TRUE(windowDialogs->warnings[0].startsWith("Load Error: "));

    // Undo back to the loaded state: nothing to ask about.
    while (window->history()->stack()->canUndo())
        window->history()->stack()->undo();
    EXPECT_TRUE(window->close());
}

// While an export runs (processing events), keys and clicks for the window change nothing,
// and a load asked for meanwhile runs once the export has ended.
TEST_F(ZelkWindowTest, InputWaitsWhileTheDocumentIsBusy)
{
    docfixture::isolatedStore();
    installSong(SongShape{{20000, 20000, 20000}});
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    window->show();
    clickSection(1);
    bool tried = false;
    dialogs->onProgress = [&](int) {
        if (tried || !doc->isBusy())
            return;
        tried = true;
        QTest::keyClick(gridViewport(), Qt::Key_Delete);
        QTest::mouseClick(button("reset"), Qt::LeftButton);
        window->load(songFile, true);
        EXPECT_EQ(arrangement(), "s0 [s1] s2") << "nothing changes under the export";
    };
    doc->exportWav(dir.path() + "/out.wav");
    EXPECT_TRUE(tried);
    EXPECT_EQ(doc->songFileName(), QString()) << "the load waits for the export";
    EXPECT_TRUE(QTest::qWaitFor([&] { return doc->songFileName() == songFile; }))
        << doc->songFileName().toStdString();
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();
}

// A dropped file is loaded after the drop, through the application object, with error boxes:
// the first local file among the drop's addresses; a drop without one is refused.
TEST_F(ZelkWindowTest, DropPostsAnOpenFileEvent)
{
    struct Catcher : QObject
    {
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == OpenFileEvent::TYPE) {
                const auto *open = static_cast<OpenFileEvent *>(e);
                files << open->file() + (open->showErrors() ? " (boxes)" : "");
            }
            return false;
        }
        QStringList files;
    } catcher;
    qApp->installEventFilter(&catcher);

    QMimeData web;
    web.setUrls({QUrl("https://example.org/x.zlk"), QUrl("ftp://example.org/y.zlk")});
    QDragEnterEvent webEnter(QPoint(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &webEnter);
    EXPECT_FALSE(webEnter.isAccepted()) << "no local file: the drag is refused";
    QDropEvent refused(QPointF(5, 5), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &refused);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(catcher.files.isEmpty()) << "no local file: nothing to load";

    // Each drag starts with its own enter, as the toolkit delivers them.
    QMimeData data;
    data.setUrls({QUrl("https://example.org/x.zlk"), QUrl::fromLocalFile("/music/a.zlk")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "one local file is enough";
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    EXPECT_TRUE(catcher.files.isEmpty()) << "not during the drop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return catcher.files == QStringList("/music/a.zlk (boxes)"); }))
        << catcher.files.join(", ").toStdString();
    qApp->removeEventFilter(&catcher);
}

// Page options open http(s) addresses and document files beside the song, nothing else; the
// help button falls back to the built-in page.
TEST_F(ZelkWindowTest, PagesOpenOnlyWhatIsSafe)
{
    docfixture::isolatedStore();
    installSong(SongShape{{1000}}, [](Song *song) {
        song->options()->set("Microsite", "http://example.org/band");
        song->options()->set("BannerSite", "../../etc/passwd");
        song->options()->set("HelpURL", "notes.html");
    });
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);
    songfixtures::writeFile(dir.path() + "/notes.html", "<p>notes</p>");

    QTest::mouseClick(button("www"), Qt::LeftButton);
    window->metaObject()->invokeMethod(window.get(), "slotBannerWWW");
    QTest::mouseClick(button("help"), Qt::LeftButton);
    EXPECT_EQ(windowDialogs->urls, QStringList({"http://example.org/band",
                                                QUrl::fromLocalFile(dir.path() + "/notes.html").toString()}));
    ASSERT_EQ(windowDialogs->notices.size(), 1) << "the refused page is said, not only logged";
    EXPECT_TRUE(windowDialogs->notices[0].contains("../../etc/passwd"))
        << windowDialogs->notices[0].toStdString();

    QFile::remove(dir.path() + "/notes.html");
    QTest::mouseClick(button("help"), Qt::LeftButton);
    EXPECT_EQ(windowDialogs->urls.size(), 2) << "a missing help file is not opened";

    QTest::mouseClick(button("phone"), Qt::LeftButton);
    EXPECT_EQ(windowDialogs->informations, QStringList("ZELK Custom Ringtones"));
}

// The desktop's media controls show the song and move between sections; a request that
// comes while a job runs is ignored like any other input.
TEST_F(ZelkWindowTest, MediaControlsFollowAndDriveTheWindow)
{
    MprisService controls;
    window->attachMediaControls(&controls);
    EXPECT_FALSE(controls.hasSong());
    installSong(SongShape{{1000, 2000, 3000}});
    EXPECT_TRUE(controls.hasSong());
    EXPECT_EQ(controls.metadata().value("xesam:title").toString(), "Test song");

    emit controls.nextRequested();
    EXPECT_EQ(arrangement(), "[s0] s1 s2") << "without a selection, the first section";
    emit controls.nextRequested();
    emit controls.nextRequested();
    EXPECT_EQ(arrangement(), "s0 s1 [s2]");
    EXPECT_EQ(doc->position(), 3000u);
    emit controls.nextRequested();
    EXPECT_EQ(arrangement(), "s0 s1 [s2]") << "nothing after the last";
    emit controls.previousRequested();
    EXPECT_EQ(arrangement(), "s0 [s1] s2");
    EXPECT_EQ(doc->position(), 1000u);
}

// The media controls read the position, seek, stop back at the start and share the window's
// volume slider.
TEST_F(ZelkWindowTest, MediaControlsSeekStopAndSetTheVolume)
{
    MprisService controls;
    window->attachMediaControls(&controls);
    installSong(SongShape{{1000, 2000, 3000}});
    doc->setPosition(1500);
    EXPECT_EQ(controls.position(), 1500u);

    emit controls.seekRequested(4000);
    EXPECT_EQ(doc->position(), 4000u);
    EXPECT_EQ(controls.position(), 4000u);
    emit controls.seekRequested(999999);
    EXPECT_EQ(doc->position(), 6000u) << "not past the end";
    emit controls.stopRequested();
    EXPECT_FALSE(doc->isPlaying());
    EXPECT_EQ(doc->position(), 0u);

    EXPECT_EQ(controls.volume(), 1.0) << "the slider starts at its top";
    emit controls.volumeRequested(0.5);
    EXPECT_EQ(volumeSlider()->value(), 50);
    EXPECT_FLOAT_EQ(doc->volume(), 0.5f);
    volumeSlider()->setValue(33);
    EXPECT_DOUBLE_EQ(controls.volume(), 33 / 99.0);
}

// After the controls' Stop they report Stopped at position 0, whatever was shown before; Play
// then starts from the start.
TEST_F(ZelkWindowTest, MediaControlsStopReportsStoppedAtTheStart)
{
    MprisService controls;
    window->attachMediaControls(&controls);
    installSong(SongShape{{40000, 40000}});
    emit controls.seekRequested(60000);
    ASSERT_EQ(controls.position(), 60000u);
    EXPECT_EQ(controls.playbackStatus(), "Paused");
    emit controls.stopRequested();
    EXPECT_EQ(controls.playbackStatus(), "Stopped");
    EXPECT_EQ(controls.position(), 0u);
    EXPECT_EQ(doc->position(), 0u);
    // Play goes on from there (the null sound device plays faster than time: no position
    // after it says where it began).
    emit controls.playRequested();
    EXPECT_EQ(controls.playbackStatus(), doc->isPlaying() ? "Playing" : "Stopped");
    emit controls.pauseRequested();
    EXPECT_FALSE(doc->isPlaying());
}

// A click on Open opens the file dialog; its menu (a right click, Ctrl+R) offers the recent
// files, newest first and a missing one greyed, and the library, which opens songs too.
TEST_F(ZelkWindowTest, OpenMenuOffersRecentFilesAndTheLibrary)
{
    const StoreIsolation store;
    const QString gone = dir.path() + "/gone.zlk";
    ASSERT_TRUE(RecentFiles::add(gone));
    installSong(SongShape{{1000}});
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    window->load(songFile, true);
    installSong(SongShape{{2000}});
    const Song *installed = doc->song();

    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "&1 song.zlk"); };
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_GE(windowDialogs->menuTexts.size(), 5);
    EXPECT_EQ(windowDialogs->menuTexts.mid(0, 5),
              QStringList({"Open…", "New Song from Stems…", "-", "&1 song.zlk", "&2 gone.zlk (missing)"}));
    EXPECT_EQ(windowDialogs->menuTexts.last(), "Library…");
    EXPECT_NE(doc->song(), installed) << "the recent file was opened";
    EXPECT_EQ(doc->songFileName(), songFile);

    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "Open…"); };
    windowDialogs->openName.clear();
    emit button("load")->customContextMenuRequested({});
    EXPECT_EQ(windowDialogs->menuTexts.value(3), "&1 song.zlk");

    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "Library…"); };
    emit button("load")->customContextMenuRequested({});
    LibraryWindow *library = links()->library();
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->isVisible());
    installSong(SongShape{{2000}});
    installed = doc->song();
    QModelIndex row;
    for (int i = 0; i < library->model()->rowCount(); ++i) {
        if (library->model()->fileAt(library->model()->index(i, 0)) == songFile)
            row = library->model()->index(i, 0);
    }
    ASSERT_TRUE(row.isValid());
    library->view()->setCurrentIndex(row);
    QTest::keyClick(library->view(), Qt::Key_Return);
    EXPECT_NE(doc->song(), installed) << "opened from the library";
    library->close();
}

// Which volume rows were open comes back with the song, in this window or the next.
TEST_F(ZelkWindowTest, OpenVolumeRowsAreRememberedPerSong)
{
    const StoreIsolation store;
    installSong(SongShape{{1000}});
    const QString songFile = dir.path() + "/rows.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    window->load(songFile, true);
    ASSERT_GE(trackList()->lanes().size(), 2u);
    trackList()->lanes()[1]->expandButton()->toggle();
    const QString open = trackList()->lanes()[1]->track()->name();

    window = std::make_unique<ZelkWindow>(doc.get(), windowDialogs = new ScriptedWindowDialogs);
    installSong(SongShape{{1000}});
    window->load(songFile, true);
    ASSERT_GE(trackList()->lanes().size(), 2u);
    EXPECT_FALSE(trackList()->lanes()[0]->expandButton()->isExpanded());
    EXPECT_TRUE(trackList()->lanes()[1]->expandButton()->isExpanded()) << open.toStdString();
}

// Save and export add their extension (in any case it is already there) and report failures
// in a box named after the action; Ctrl+S follows the save button. Their dialogs start in the
// song's folder, then in the folder last saved or exported to.
TEST_F(ZelkWindowTest, SaveAndExportNameTheirFiles)
{
    docfixture::isolatedStore();
    installSong(SongShape{{1000}}, [](Song *song) {
        song->options()->set("Save", "enabled");
        song->options()->set("Export Audio", "enabled");
    });
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);

    ASSERT_TRUE(QDir(dir.path()).mkdir("out"));
    windowDialogs->saveName = dir.path() + "/out/mix";
    QTest::mouseClick(button("export"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(dir.path() + "/out/mix.wav"));
    windowDialogs->saveName = dir.path() + "/LOUD.WAV";
    QTest::mouseClick(button("export"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(dir.path() + "/LOUD.WAV"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/LOUD.WAV.wav"));

    windowDialogs->saveName = dir.path() + "/mine";
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFile::exists(dir.path() + "/mine.zlk"));
    ASSERT_EQ(windowDialogs->saveFilters.size(), 3);
    EXPECT_TRUE(
        windowDialogs->saveFilters[0].startsWith("WAV 16-bit (*.wav);;WAV 24-bit (*.wav);;FLAC (*.flac)"))
        << windowDialogs->saveFilters[0].toStdString();
    EXPECT_EQ(windowDialogs->saveFilters[2], "*.zlk zlk");
    EXPECT_EQ(windowDialogs->saveFolders, QStringList({dir.path(), dir.path() + "/out", dir.path()}));

    windowDialogs->saveName = dir.path() + "/no such folder/x";
    QTest::mouseClick(button("export"), Qt::LeftButton);
    QTest::mouseClick(button("save"), Qt::LeftButton);
    ASSERT_EQ(windowDialogs->warnings.size(), 2);
    EXPECT_TRUE(windowDialogs->warnings[0].startsWith("Export error: "));
    EXPECT_TRUE(windowDialogs->warnings[1].startsWith("Save error: "));

    window->setSettings({});
    installSong(SongShape{{1000}});
    ASSERT_TRUE(button("save")->isHidden());
    windowDialogs->saveFilters.clear();
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(windowDialogs->saveFilters.isEmpty()) << "no saving where the song hides the button";
}

// The export's file type decides the format where the name's extension does not: the two
// depths of WAV and FLAC, and a name without extension; a name's own extension wins over the
// type. "Export tracks…" writes each track into the folder chosen.
TEST_F(ZelkWindowTest, ExportsInTheFormatChosen)
{
    installSong(SongShape{{1000}}, [](Song *song) { song->options()->set("Export Audio", "enabled"); });
    const struct
    {
        const char *name;
        const char *type;
        const char *written;
        const char *magic;
        int bits;
    } cases[] = {
        {"a", "WAV 24-bit (*.wav)", "a.wav", "RIFF", 24},
        {"b.wav", "WAV 16-bit (*.wav)", "b.wav", "RIFF", 16},
        {"c.WAV", "WAV 24-bit (*.wav)", "c.WAV", "RIFF", 24},
        {"d", "Opus (*.opus)", "d.opus", "OggS", 0},
        {"e.flac", "WAV 24-bit (*.wav)", "e.flac", "fLaC", 0},
        {"f", "", "f.wav", "RIFF", 16},
        {"g.x", "MP3 (*.mp3)", "g.x.mp3", "\xff\xfb", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        windowDialogs->saveName = dir.path() + "/" + c.name;
        windowDialogs->chosenFilter = c.type;
        QTest::mouseClick(button("export"), Qt::LeftButton);
        QFile file(dir.path() + "/" + c.written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(36);
        EXPECT_TRUE(head.startsWith(c.magic)) << head.left(4).toStdString();
        if (c.bits != 0) {
            EXPECT_EQ(int(head[34]), c.bits);
        }
    }
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();

    // The dialog's loudness choice: checked, the file is the normalised mix, not the plain one.
    EXPECT_EQ(windowDialogs->saveOption, "Normalise loudness to −14 LUFS");
    windowDialogs->saveName = dir.path() + "/loud.wav";
    windowDialogs->chosenFilter = "WAV 16-bit (*.wav)";
    windowDialogs->checkOption = true;
    QTest::mouseClick(button("export"), Qt::LeftButton);
    windowDialogs->checkOption = false;
    EXPECT_TRUE(windowDialogs->warnings.isEmpty()) << windowDialogs->warnings.join("\n").toStdString();
    QFile plain(dir.path() + "/b.wav");
    QFile loud(dir.path() + "/loud.wav");
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly) && loud.open(QIODevice::ReadOnly));
    EXPECT_NE(plain.readAll(), loud.readAll());

    ASSERT_TRUE(QDir(dir.path()).mkdir("tracks"));
    windowDialogs->folderName = dir.path() + "/tracks";
    QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QDir(dir.path() + "/tracks").entryList(QDir::Files), QStringList({"bass.wav", "drums.wav"}));
}

// Saving a mix reads the song back: the expanded volume rows stay open in the grid and the
// track list alike, so that the rows beside each other still belong to the same track.
TEST_F(ZelkWindowTest, SavingAMixKeepsTheExpandedRows)
{
    docfixture::isolatedStore();
    installSong(SongShape{{1000, 1000}}, [](Song *song) { song->options()->set("Save", "enabled"); });
    const QString songFile = dir.path() + "/song.zlk";
    writeSong(songFile, doc->song(), SAVE_CHAINED);
    doc->loadSong(songFile, false);
    window->show();
    TrackList *list = trackList();
    QTest::mouseClick(list->lanes()[0]->expandButton(), Qt::LeftButton);
    ASSERT_TRUE(grid()->controllers()[0]->isVisible());

    const Song *before = doc->song();
    windowDialogs->saveName = dir.path() + "/mine";
    QTest::mouseClick(button("save"), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(dir.path() + "/mine.zlk"));
    ASSERT_NE(before, doc->song()) << "the saved mix is read back";

    EXPECT_TRUE(grid()->controllers()[0]->isVisible());
    EXPECT_TRUE(list->controllers()[0]->isVisible());
    EXPECT_TRUE(list->lanes()[0]->expandButton()->isExpanded());
    EXPECT_FALSE(grid()->controllers()[1]->isVisible());
    EXPECT_EQ(list->lanes()[1]->y(), grid()->lanes()[1]->y()) << "the bass rows side by side";
}

// With a point of a volume line selected, Delete and Backspace delete the point and leave the
// arrangement alone; with none selected they are the window's again and delete the section.
TEST_F(ZelkWindowTest, DeleteOnASelectedVolumePointDeletesThePoint)
{
    installSong(SongShape{{1000, 1000, 1000}});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    clickSection(1);
    grid()->setExpanded("bass", true);
    GridController *line = grid()->controllers()[1];
    ASSERT_TRUE(line->isVisible());
    ASSERT_EQ(volumePoints("bass"), 0u);

    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() / 2, line->height() / 2));
    ASSERT_EQ(volumePoints("bass"), 1u) << "the click added a point";
    ASSERT_EQ(line->selectedIndex(), 0);
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Delete);
    EXPECT_EQ(volumePoints("bass"), 0u);
    EXPECT_EQ(arrangement(), "s0 [s1] s2") << "the section stays";

    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(line->width() / 3, line->height() / 2));
    line->setFocus();
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_EQ(volumePoints("bass"), 0u);
    EXPECT_EQ(arrangement(), "s0 [s1] s2");

    ASSERT_EQ(line->selectedIndex(), -1);
    QTest::keyClick(line, Qt::Key_Delete);
    EXPECT_EQ(arrangement(), "s0 [s2]") << "no point selected: the section goes";
}

// Held, Space repeats; playback toggles once per press. Repeats come flagged, or, from an X
// server that does not flag them, as a release and a press at the same moment.
TEST_F(ZelkWindowTest, HeldSpaceTogglesPlaybackOnce)
{
    installSong(SongShape{{441000}});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    QApplication::sendEvent(window.get(), &press);
    ASSERT_TRUE(doc->isPlaying()) << windowDialogs->warnings.join("\n").toStdString();
    for (int i = 0; i < 5; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
        QApplication::sendEvent(window.get(), &repeat);
        EXPECT_TRUE(repeat.isAccepted());
    }
    EXPECT_TRUE(doc->isPlaying()) << "repeats toggle nothing";
    for (unsigned long t = 1000; t < 1100; t += 33) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        release.setTimestamp(t);
        QApplication::sendEvent(window.get(), &release);
        QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        again.setTimestamp(t);
        QApplication::sendEvent(window.get(), &again);
    }
    EXPECT_TRUE(doc->isPlaying()) << "unflagged repeats toggle nothing either";
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
    release.setTimestamp(1200);
    QApplication::sendEvent(window.get(), &release);
    QKeyEvent next(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    next.setTimestamp(1400);
    QApplication::sendEvent(window.get(), &next);
    EXPECT_FALSE(doc->isPlaying()) << "the next press stops";
}

// A point dragged in a volume line is heard while the mouse is still down (the document's
// line, which the Player renders, follows every move), and the whole drag is one step back.
TEST_F(ZelkWindowTest, PlaybackFollowsAVolumeDragThatIsOneUndoStep)
{
    installSong(SongShape{{20000, 20000}});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    grid()->setExpanded("drums", true);
    GridController *line = grid()->controllers()[0];
    ASSERT_TRUE(line->isVisible());
    auto render = [this] {
        doc->setPosition(0);
        std::vector<std::int16_t> block(ZelkDoc::BUFFER_SIZE * 2);
        doc->audioCallback(block.data(), ZelkDoc::BUFFER_SIZE);
        return block;
    };
    const std::vector<std::int16_t> full = render();

    const QPoint top(line->width() / 2, 5);
    QTest::mousePress(line, Qt::LeftButton, {}, top);
    QTest::mouseMove(line, top + QPoint(10, 10));
    QTest::mouseMove(line, QPoint(top.x() + 20, line->height() - 1));
    ASSERT_EQ(volumePoints("drums"), 1u) << "the document has the point before the release";
    EXPECT_EQ(volumeLevels("drums")->value(0), 0.0f);
    const std::vector<std::int16_t> dragged = render();
    EXPECT_NE(dragged, full) << "the drums are silenced while the mouse is down";
    EXPECT_TRUE(modified());
    EXPECT_EQ(window->history()->stack()->count(), 0) << "nothing recorded yet";

    QTest::mouseRelease(line, Qt::LeftButton, {}, QPoint(top.x() + 20, line->height() - 1));
    EXPECT_EQ(window->history()->stack()->count(), 1) << "the drag is one step";
    EXPECT_EQ(volumePoints("drums"), 1u);
    EXPECT_EQ(render(), dragged);

    window->history()->stack()->undo();
    EXPECT_EQ(volumePoints("drums"), 0u) << "undo takes back the whole drag";
    EXPECT_FALSE(modified());
    EXPECT_EQ(render(), full);

    // The drums' line at 0 sounds as the drums switched off.
    window->history()->stack()->redo();
    const std::vector<std::int16_t> zero = render();
    for (U32 s = 0; s < 2; ++s)
        doc->togglePart("drums", s, "main");
    doc->setLevels(new Levels, "drums");
    EXPECT_EQ(render(), zero);
}

// The boxes that report a failed load or save come after the wait cursor has gone.
TEST_F(ZelkWindowTest, BoxesComeWithoutTheWaitCursor)
{
    installSong(SongShape{{1000}}, [](Song *song) { song->options()->set("Save", "enabled"); });
    window->load(dir.path() + "/missing.zlk", true);
    windowDialogs->saveName = dir.path() + "/no such folder/x";
    QTest::mouseClick(button("save"), Qt::LeftButton);
    ASSERT_EQ(windowDialogs->warnings.size(), 2);
    EXPECT_TRUE(windowDialogs->underWaitCursor.isEmpty())
        << windowDialogs->underWaitCursor.join(", ").toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Cut with a single section copies it and keeps it; Delete says why the section stays.
TEST_F(ZelkWindowTest, TheOnlySectionIsCopiedByCutAndNeverDeleted)
{
    installSong(SongShape{{1000}});
    clickSection(0);
    QTest::keyClick(window.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(arrangement(), "[s0]");
    EXPECT_NE(doc->copySong(), nullptr) << "copied before the delete was refused";
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(arrangement(), "[s0]");
    ASSERT_EQ(windowDialogs->notices.size(), 2);
    EXPECT_TRUE(windowDialogs->notices[0].contains("not cut")) << windowDialogs->notices[0].toStdString();
    EXPECT_TRUE(windowDialogs->notices[1].contains("cannot be deleted"))
        << windowDialogs->notices[1].toStdString();
    QTest::keyClick(window.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(arrangement(), "s0 [s0]") << "the cut section pastes";
}

// The help lists every command that has keys, with its keys, as the key handling runs them;
// the section menu shows the same keys.
TEST_F(ZelkWindowTest, HelpAndMenuShowTheKeysOfTheCommands)
{
    const QString help = helpText();
    int listed = 0;
    for (const WindowCommand &command : commands().commands()) {
        if (command.keys.empty())
            continue;
        ++listed;
        EXPECT_TRUE(help.contains(command.help)) << command.name.toStdString();
        for (const KeyBinding &key : command.keys)
            EXPECT_TRUE(help.contains(key.text()))
                << command.name.toStdString() << ": " << key.text().toStdString();
    }
    EXPECT_GE(listed, 14);
    EXPECT_TRUE(help.contains("Insert a copy of the selected section after it"));
    EXPECT_TRUE(help.contains("Ctrl+Shift+Z")) << "the toolkit's shortcuts too";
    EXPECT_EQ(actionNamed(sectionMenuWidget(), "Cut")->shortcut(), QKeySequence("Ctrl+X"));
    EXPECT_EQ(actionNamed(sectionMenuWidget(), "Delete")->shortcut(), QKeySequence(Qt::Key_Delete));
}

// The practice controls reach the document and show what it reports: the track list's M and
// S buttons, L for a loop of the selected run (moved by a new selection, ended by L again), a
// mix chosen to compare with and B to flip, with the side shown. None of it modifies the mix.
TEST_F(ZelkWindowTest, PracticeControlsLoopMuteSoloAndCompare)
{
    installSong(SongShape{{1000, 1000, 1000, 1000}},
                [](Song *song) { song->mixes()->add(new Mix("Other", "tester", true, song->activeMix())); });
    window->show();

    QTest::mouseClick(trackList()->muteButton(1), Qt::LeftButton);
    EXPECT_TRUE(doc->isTrackMuted("bass"));
    EXPECT_TRUE(grid()->lanes()[1]->isDimmed());
    QTest::mouseClick(trackList()->soloButton(1), Qt::LeftButton);
    EXPECT_TRUE(doc->isTrackSoloed("bass"));
    EXPECT_TRUE(grid()->lanes()[0]->isDimmed()) << "not soloed";
    EXPECT_TRUE(trackList()->muteButton(1)->isChecked());

    commands().run("Loop");
    EXPECT_FALSE(doc->hasLoop());
    EXPECT_EQ(windowDialogs->notices.join(","), "Select the sections to loop first");
    clickSection(1);
    shiftClickSection(2);
    QTest::keyClick(window.get(), Qt::Key_L);
    ASSERT_TRUE(doc->hasLoop());
    EXPECT_EQ(doc->loopFirst(), 1u);
    EXPECT_EQ(doc->loopLast(), 2u);
    EXPECT_EQ(locator()->loopFirst(), 1);
    EXPECT_EQ(grid()->loopFirst(), 1);
    EXPECT_EQ(grid()->loopLast(), 2);
    clickSection(3);
    EXPECT_EQ(doc->loopFirst(), 3u) << "the loop follows the selection";
    EXPECT_EQ(locator()->loopLast(), 3);
    EXPECT_EQ(grid()->loopFirst(), 3);
    EXPECT_FALSE(grid()->loopRect().isEmpty());
    commands().run("Loop");
    EXPECT_FALSE(doc->hasLoop());
    EXPECT_EQ(locator()->loopFirst(), -1);
    EXPECT_TRUE(grid()->loopRect().isEmpty()) << "the grid's mark goes with the loop";

    EXPECT_FALSE(commands().isEnabled("Flip Mix"));
    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "Other"); };
    commands().run("Compare With");
    EXPECT_EQ(windowDialogs->menuTexts.join(","), "Other");
    ASSERT_NE(doc->compareMix(), nullptr);
    EXPECT_EQ(sideButton()->text(), "A");
    EXPECT_FALSE(sideButton()->isHidden());
    // It is laid out beside the tempo panel, over no other control (it once sat on the slider).
    window->layout()->activate();
    auto inWindow = [&](const QWidget *w) { return QRect(w->mapTo(window.get(), QPoint()), w->size()); };
    EXPECT_FALSE(inWindow(sideButton()).intersects(inWindow(slider())));
    EXPECT_GT(inWindow(sideButton()).left(), inWindow(tempoPitchPanel()).right());
    QTest::keyClick(window.get(), Qt::Key_B);
    EXPECT_TRUE(doc->isPlayingCompareMix());
    EXPECT_EQ(sideButton()->text(), "B");
    QTest::mouseClick(sideButton(), Qt::LeftButton);
    EXPECT_FALSE(doc->isPlayingCompareMix()) << "the side button flips back";
    windowDialogs->choose = [](QMenu *menu) { return actionNamed(menu, "No comparison"); };
    commands().run("Compare With");
    EXPECT_EQ(doc->compareMix(), nullptr);
    EXPECT_TRUE(sideButton()->isHidden());
    EXPECT_FALSE(modified());
}

// While B plays the mix compared with, the banner names that mix; back on A, the active one.
TEST_F(ZelkWindowTest, BannerNamesTheMixHeard)
{
    installSong(SongShape{{1000, 1000}},
                [](Song *song) { song->mixes()->add(new Mix("Other", "tester", true, song->activeMix())); });
    const QString active = doc->song()->activeMix()->name();
    EXPECT_EQ(window->banner()->shownMixName(), active);
    doc->setCompareMix("Other", true);
    EXPECT_EQ(window->banner()->shownMixName(), active) << "A still plays";
    QTest::keyClick(window.get(), Qt::Key_B);
    ASSERT_TRUE(doc->isPlayingCompareMix());
    EXPECT_EQ(window->banner()->shownMixName(), "Other");
    QTest::keyClick(window.get(), Qt::Key_B);
    EXPECT_EQ(window->banner()->shownMixName(), active);
    doc->setCompareMix("Other", true);
    QTest::keyClick(window.get(), Qt::Key_B);
    doc->clearCompareMix();
    EXPECT_EQ(window->banner()->shownMixName(), active) << "the comparison ended";
}

// The section menu opened by key opens under the selected section's box in the section bar;
// a right click opens it at the pointer.
TEST_F(ZelkWindowTest, SectionMenuByKeyOpensUnderTheSection)
{
    installSong(SongShape{{1000, 2000, 3000}});
    window->resize(900, 600);
    window->show();
    window->layout()->activate();
    clickSection(2);
    QTest::keyClick(window.get(), Qt::Key_Down);
    ASSERT_EQ(locator()->boxes().size(), 3u);
    const QPoint under = locator()->mapToGlobal(QPoint(locator()->boxes()[2].x1, locator()->height()));
    EXPECT_EQ(windowDialogs->menuAt, under);
    EXPECT_FALSE(windowDialogs->menuTexts.isEmpty()) << "the menu was shown";

    sectionMenu(0);
    EXPECT_EQ(windowDialogs->menuAt, QCursor::pos()) << "a right click: at the pointer";
}

// Insert puts a copy of the selected section after it, as the section menu's Insert does,
// and selects the copy.
TEST_F(ZelkWindowTest, InsertKeyInsertsACopyOfTheSelectedSection)
{
    installSong(SongShape{{1000, 2000, 3000}});
    QTest::keyClick(window.get(), Qt::Key_Insert);
    EXPECT_EQ(arrangement(), "s0 s1 s2") << "nothing selected: nothing to copy";
    clickSection(1);
    QTest::keyClick(window.get(), Qt::Key_Insert);
    EXPECT_EQ(arrangement(), "s0 s1 [s1] s2");
    EXPECT_EQ(doc->position(), 3000u) << "moved to the copy";
    EXPECT_TRUE(modified());
    window->history()->stack()->undo();
    EXPECT_EQ(doc->song()->activeMix()->mixSections()->size(), 3u);
}

// A song of 2^31 frames or more does not fit the slider's int: the slider still spans the
// whole song, shows positions near its end and seeks there.
TEST_F(ZelkWindowTest, SliderSpansASongOf2To31FramesOrMore)
{
    SongShape shape{{0x7fff0000u, 0x40000000u}};
    shape.audioFrames = 1000;
    installSong(shape);
    const U32 length = doc->song()->length();
    ASSERT_EQ(length, 0xbfff0000u);
    EXPECT_TRUE(slider()->isEnabled());
    EXPECT_EQ(slider()->minimum(), 0);
    EXPECT_GT(slider()->maximum(), 0x40000000);

    positionReport(length - 1);
    EXPECT_EQ(slider()->value(), slider()->maximum());
    positionReport(length / 2);
    EXPECT_NEAR(slider()->value(), slider()->maximum() / 2, 1);

    scrollStart();
    emit slider()->sliderReleased(slider()->maximum());
    EXPECT_GE(doc->position(), length - 2) << "the end of the song, not a wrapped place";
    EXPECT_LT(doc->position(), length);
}
