/*
 * Connects the practice controls (loop, mute and solo, mix comparison, tempo and pitch) to the
 * document, which holds their state. Keys, buttons and menu choices call setters on the document;
 * its signals then bring the outcome back to the widgets, mainly through showListening(). No
 * setting is cached here, so a handler reads the document's current values first. The loop is tied
 * to the section selection: toggleLoop() starts or ends it, and followSelection() moves a running
 * one.
 */
#include "gui/windows/practicecontroller.h"

#include "doc/zelkdoc.h"
#include "gui/dialogs/windowdialogs.h"
#include "gui/views/grid.h"
#include "gui/views/gridlane.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/songview.h"
#include "gui/views/tracklane.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/letterbutton.h"
#include "gui/widgets/tempopitchpanel.h"
#include "gui/windows/mixmenu.h"
#include "gui/windows/sectionactions.h"
#include "gui/windows/windowcommands.h"
#include "model/mix.h"
#include "model/song.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>

PracticeController::PracticeController(ZelkDoc *doc, WindowDialogs *dialogs, WindowCommands *commands,
                                       SongView *view, const SectionActions *sections,
                                       LetterButton *sideButton, TempoPitchPanel *tempoPitch, QWidget *anchor,
                                       QObject *parent)
    : QObject(parent), _doc(doc), _dialogs(dialogs), _view(view), _sections(sections),
      _sideButton(sideButton), _tempoPitch(tempoPitch), _anchor(anchor)
{
    // The commands capture this, so the controller has to be alive whenever one of them runs.
    registerCommands(commands);
    // The panel sends one value alone; the other is read from the document at that moment, so that
    // a tempo change leaves the pitch as it is and the reverse.
    connect(_tempoPitch, &TempoPitchPanel::tempoRequested, this, [this](int tempo) {
        _doc->setTempoPitch({tempo, _doc->tempoPitch().pitch});
    });
    connect(_tempoPitch, &TempoPitchPanel::pitchRequested, this, [this](int pitch) {
        _doc->setTempoPitch({_doc->tempoPitch().tempo, pitch});
    });
    connect(_tempoPitch, &TempoPitchPanel::resetRequested, this, [this] { _doc->setTempoPitch({}); });
    // Closes the circle: the panel does not change its own numbers on a click but waits for this
    // signal.
    connect(_doc, &ZelkDoc::tempoPitchChanged, _tempoPitch, &TempoPitchPanel::setTempoPitch);

    _sideButton->setToolTip(tr("Flip between the two mixes compared (B)"));
    connect(_sideButton, &LetterButton::clicked, this, [this] { _doc->flipMix(); });
    connect(_view->trackList(), &TrackList::muteToggled, _doc, &ZelkDoc::setTrackMuted);
    connect(_view->trackList(), &TrackList::soloToggled, _doc, &ZelkDoc::setTrackSoloed);
    // One slot serves all three signals: it reads everything anew, so it does not matter which
    // comes first.
    connect(_doc, &ZelkDoc::listeningChanged, this, &PracticeController::showListening);
    connect(_doc, &ZelkDoc::heardMixChanged, this, &PracticeController::showListening);
    connect(_doc, &ZelkDoc::songChanged, this, &PracticeController::showListening);
    connect(_doc, &ZelkDoc::selectionChanged, this, &PracticeController::followSelection);
}

PracticeController::~PracticeController() = default;

void PracticeController::registerCommands(WindowCommands *commands)
{
    commands->add({.name = "Loop",
                   .keys = {{Qt::Key_L}},
                   .help = tr("Loop the selected sections; again to end the loop"),
                   .run = [this] { toggleLoop(); }});
    // Without a mix to compare with, the key answers with a notice that names the way to choose
    // one.
    commands->add(
        {.name = "Flip Mix",
         .keys = {{Qt::Key_B}},
         .help = tr("Flip between the mix and the one it is compared with"),
         .enabled = [this] { return _doc->compareMix() != nullptr; },
         .run = [this] { _doc->flipMix(); },
         .whenDisabled =
             [this] { _dialogs->notice(tr("Choose a mix to compare with first (Shift+B)"), _anchor); }});
    // The focus stays where it is, so that the cursor's track can be muted and soloed in turn.
    commands->add({.name = "Mute Track",
                   .keys = {{Qt::Key_M}},
                   .help = tr("Mute or unmute the track of the grid's frame"),
                   .takesFocus = false,
                   .enabled = [this] { return !focusedTrack().isEmpty(); },
                   .run =
                       [this] {
                           // The name is fetched once, so the state read and the state set belong
                           // to the same track.
                           const QString track = focusedTrack();
                           _doc->setTrackMuted(track, !_doc->isTrackMuted(track));
                       }});
    commands->add({.name = "Solo Track",
                   .keys = {{Qt::Key_S}},
                   .help = tr("Solo the track of the grid's frame, or end its solo"),
                   .takesFocus = false,
                   .enabled = [this] { return !focusedTrack().isEmpty(); },
                   .run =
                       [this] {
                           const QString track = focusedTrack();
                           _doc->setTrackSoloed(track, !_doc->isTrackSoloed(track));
                       }});
    commands->add({.name = "Compare With",
                   .keys = {{Qt::Key_B, Qt::ShiftModifier}},
                   .help = tr("Choose another mix to compare this one with"),
                   .run = [this] { chooseCompareMix(); }});

    // Tempo and pitch: listening state, so without a song too.
    commands->add({.name = "Slower",
                   .keys = {{Qt::Key_BracketLeft, {}, KeyBinding::WithoutShift}},
                   .help = tr("Slower: %1 % less tempo, the pitch kept (down to %2 %)")
                               .arg(TempoPitchPanel::TEMPO_STEP)
                               .arg(TempoPitch::MIN_TEMPO),
                   .needsSong = false,
                   .repeats = true,
                   .run = [this] { stepTempo(-1); }});
    commands->add({.name = "Faster",
                   .keys = {{Qt::Key_BracketRight, {}, KeyBinding::WithoutShift}},
                   .help = tr("Faster: %1 % more tempo, the pitch kept (up to %2 %)")
                               .arg(TempoPitchPanel::TEMPO_STEP)
                               .arg(TempoPitch::MAX_TEMPO),
                   .needsSong = false,
                   .repeats = true,
                   .run = [this] { stepTempo(1); }});
    // Shift+[ arrives as { on most layouts.
    commands->add({.name = "Pitch Down",
                   .keys = {{Qt::Key_BracketLeft, Qt::ShiftModifier, KeyBinding::WithShift},
                            {Qt::Key_BraceLeft, Qt::ShiftModifier, KeyBinding::WithShift}},
                   .help = tr("Pitch down a semitone, the tempo kept"),
                   .needsSong = false,
                   .repeats = true,
                   .run = [this] { stepPitch(-1); }});
    // Shift+] likewise arrives as } on such layouts, hence the second binding.
    commands->add({.name = "Pitch Up",
                   .keys = {{Qt::Key_BracketRight, Qt::ShiftModifier, KeyBinding::WithShift},
                            {Qt::Key_BraceRight, Qt::ShiftModifier, KeyBinding::WithShift}},
                   .help = tr("Pitch up a semitone, the tempo kept"),
                   .needsSong = false,
                   .repeats = true,
                   .run = [this] { stepPitch(1); }});
    commands->add({.name = "Reset Tempo and Pitch",
                   .keys = {{Qt::Key_0, Qt::ControlModifier}},
                   .help = tr("Reset tempo and pitch: the song as it is"),
                   .needsSong = false,
                   .run = [this] { _doc->setTempoPitch({}); }});
}

bool PracticeController::hasSong() const
{
    return _doc->song() != nullptr && _doc->song()->activeMix() != nullptr;
}

void PracticeController::stepTempo(int steps)
{
    const TempoPitch now = _doc->tempoPitch();
    // With a step of 5, one step down from 100 asks for 95. The sum goes to the document without
    // being held to the range here.
    _doc->setTempoPitch({now.tempo + steps * TempoPitchPanel::TEMPO_STEP, now.pitch});
}

void PracticeController::stepPitch(int steps)
{
    const TempoPitch now = _doc->tempoPitch();
    _doc->setTempoPitch({now.tempo, now.pitch + steps});
}

// An empty name means no track has the frame, and it disables Mute Track and Solo Track. Focus
// counts in two places: on the grid, where the cursor picks the track, and on a lane of the track
// list.
QString PracticeController::focusedTrack() const
{
    const QWidget *focus = QApplication::focusWidget();
    if (!focus || !hasSong())
        return {};
    const Grid *grid = _view->grid();
    if (focus == grid) {
        // The cursor's track is checked against the lanes, since an index outside them would read
        // past the list.
        const int t = grid->cursor().track;
        return t >= 0 && t < grid->lanes().size() ? grid->lanes()[t]->track()->name() : QString();
    }
    for (const TrackLane *lane : _view->trackList()->lanes()) {
        if (focus == lane)
            return lane->track()->name();
    }
    return {};
}

void PracticeController::followSelection()
{
    // A loop follows the selection: another run selected is looped instead, and playback goes
    // on into it.
    const std::vector<U32> selected =
        hasSong() && _doc->hasLoop() ? _sections->selected() : std::vector<U32>();
    // A running loop stays where it is when the selection is emptied.
    if (selected.empty())
        return;
    // Sections 4, 2 and 3 give the ends 2 and 4. If the loop has them already, it is not set
    // again.
    const auto [first, last] = std::minmax_element(selected.begin(), selected.end());
    if (*first != _doc->loopFirst() || *last != _doc->loopLast())
        _doc->setLoop(*first, *last);
}

void PracticeController::toggleLoop()
{
    // A second call ends the loop whatever is selected.
    if (_doc->hasLoop()) {
        _doc->clearLoop();
        return;
    }
    const std::vector<U32> selected = _sections->selected();
    if (selected.empty()) {
        _dialogs->notice(tr("Select the sections to loop first"), _view->locator());
        return;
    }
    const auto [first, last] = std::minmax_element(selected.begin(), selected.end());
    if (!_doc->setLoop(*first, *last))
        _dialogs->notice(tr("These sections cannot be looped"), _view->locator());
    // Into the loop at once, as a listener who asks for it expects.
    if (_doc->hasLoop()) {
        // start is where the first section begins and runEnd where the last one ends; end only
        // takes the values not needed. For sections of 400 to 600 and 600 to 900, a position of
        // 899 stays and 900, already outside, goes to 400.
        U32 start = 0;
        U32 end = 0;
        _doc->song()->sectionRange(*first, &start, &end);
        U32 runEnd = 0;
        _doc->song()->sectionRange(*last, &end, &runEnd);
        if (_doc->position() < start || _doc->position() >= runEnd)
            _doc->setPosition(start);
    }
}

void PracticeController::chooseCompareMix()
{
    const Song *song = _doc->song();
    QMenu menu;
    // The present comparison is ticked, and the active mix is left out because it is the other
    // side.
    addMixEntries(&menu, song, _doc->compareMix(), song->activeMix(), tr(" (saved)"));
    if (_doc->compareMix()) {
        menu.addSeparator();
        // -1 can be no index, so it marks this entry.
        menu.addAction(tr("No comparison"))->setData(-1);
    }
    if (menu.isEmpty()) {
        _dialogs->notice(tr("The song has no other mix to compare with"), _anchor);
        return;
    }
    QAction *chosen = _dialogs->chooseFromMenu(&menu, _anchor->mapToGlobal(QPoint(0, 0)));
    // Closing the menu without a choice leaves the comparison as it was.
    if (!chosen)
        return;
    const int index = chosen->data().toInt();
    // The song's mixes may have changed while the menu was open.
    const std::vector<Mix *> now = _doc->song()->mixes()->items();
    // Both the -1 of No comparison and an index beyond the present list end the comparison. A mix
    // is handed over by name and kind, since a built-in and a saved one may share a name.
    if (index < 0 || size_t(index) >= now.size())
        _doc->clearCompareMix();
    else
        _doc->setCompareMix(now[size_t(index)]->name(), now[size_t(index)]->isBuiltIn());
}

// Sets every widget afresh from the document, also to undo what no longer holds.
void PracticeController::showListening()
{
    Grid *grid = _view->grid();
    _view->trackList()->setListening(_doc->mutedTracks(), _doc->soloedTracks());
    // Without a song the set stays empty, which clears the dimming.
    QSet<QString> dimmed;
    if (const Song *song = _doc->song()) {
        for (const Track *track : song->tracks()->items()) {
            if (!_doc->isTrackAudible(track->name()))
                dimmed.insert(track->name());
        }
    }
    grid->setDimmedTracks(dimmed);
    // -1 stands for no loop on the locator and the grid; the document is asked for the ends only
    // while it has one.
    const int loopFirst = _doc->hasLoop() ? int(_doc->loopFirst()) : -1;
    const int loopLast = _doc->hasLoop() ? int(_doc->loopLast()) : -1;
    _view->locator()->setLoop(loopFirst, loopLast);
    grid->setLoop(loopFirst, loopLast);
    const bool b = _doc->isPlayingCompareMix();
    _sideButton->setText(b ? "B" : "A");
    _sideButton->setChecked(b);
    _sideButton->setVisible(_doc->compareMix() != nullptr);
    const Mix *other = _doc->compareMix();
    // With a mix named Live, side B reads "Playing Live — B flips to this mix". Both names go in
    // by one arg() call, so a %2 inside a mix name is not taken for a place marker.
    if (other)
        _sideButton->setToolTip(
            tr("Playing %1 — B flips to %2")
                .arg(b ? other->name() : tr("this mix"), b ? tr("this mix") : other->name()));
    // The banner names the mix that is heard.
    _view->banner()->setHeardMix(b ? _doc->heardMix() : nullptr);
}
