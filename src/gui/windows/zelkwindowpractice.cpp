// The window's practice controls: the track list's mute and solo buttons, the loop and the
// A/B comparison of two mixes. All of it is listening state kept by the document.
#include "gui/windows/zelkwindow.h"

#include "doc/zelkdoc.h"
#include "gui/views/grid.h"
#include "gui/views/gridlane.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/tracklane.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/letterbutton.h"
#include "gui/widgets/transportbutton.h"
#include "model/mix.h"
#include "model/song.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>

// Turns keys, button clicks and menu choices into changes of the document's listening state, and
// paints that state back onto the track list, grid, locator and side button. Commands and signal
// handlers only call the document; its listeningChanged and songChanged signals then lead to
// showListening, which rereads everything from the document. A new way to change the state
// therefore needs no widget code of its own. The command callbacks capture the window and look at
// its state when they are called, not when they are declared here.
void ZelkWindow::declarePracticeCommands()
{
    // Only a window that plays has them (the art editor plays nothing).
    auto plays = [this] { return _transport != nullptr; };
    // Enabled even with nothing selected, so that toggleLoop gets to tell the user what to select.
    _commands.add({.name = "Loop",
                   .keys = {{Qt::Key_L}},
                   .help = tr("Loop the selected sections; again to end the loop"),
                   .enabled = plays,
                   .run = [this] { toggleLoop(); }});
    // Needs a comparison mix as well as a transport. With a transport but no such mix the key
    // brings a notice over the mix button; without a transport it stays silent.
    _commands.add({.name = "Flip Mix",
                   .keys = {{Qt::Key_B}},
                   .help = tr("Flip between the mix and the one it is compared with"),
                   .enabled = [this] { return _transport && _doc->compareMix(); },
                   .run = [this] { _doc->flipMix(); },
                   .whenDisabled =
                       [this] {
                           if (_transport)
                               _dialogs->notice(tr("Choose a mix to compare with first (Shift+B)"),
                                                _mixButton);
                       }});
    // The track of the grid's cursor, or of the track row that has the focus; none otherwise,
    // and the key passes on.
    auto focusedTrack = [this]() -> QString {
        const QWidget *focus = QApplication::focusWidget();
        if (!focus || !hasSong())
            return {};
        if (focus == _grid) {
            // The cursor's track is an index into the grid's lanes. One outside them, such as -1
            // or 3 with three lanes, gives an empty name, which disables Mute Track and Solo
            // Track.
            const int t = _grid->cursor().track;
            return t >= 0 && t < _grid->lanes().size() ? _grid->lanes()[t]->track()->name() : QString();
        }
        for (const TrackLane *lane : _trackList->lanes()) {
            if (focus == lane)
                return lane->track()->name();
        }
        return {};
    };
    // The focus stays where it is, so that the cursor's track can be muted and soloed in turn.
    _commands.add({.name = "Mute Track",
                   .keys = {{Qt::Key_M}},
                   .help = tr("Mute or unmute the track of the grid's frame"),
                   .takesFocus = false,
                   .enabled = [plays, focusedTrack] { return plays() && !focusedTrack().isEmpty(); },
                   .run =
                       [this, focusedTrack] {
                           // The track is looked up afresh here, as the focus decides it at the
                           // moment of the key press. The new state is the opposite of what the
                           // document holds.
                           const QString track = focusedTrack();
                           _doc->setTrackMuted(track, !_doc->isTrackMuted(track));
                       }});
    _commands.add({.name = "Solo Track",
                   .keys = {{Qt::Key_S}},
                   .help = tr("Solo the track of the grid's frame, or end its solo"),
                   .takesFocus = false,
                   .enabled = [plays, focusedTrack] { return plays() && !focusedTrack().isEmpty(); },
                   .run =
                       [this, focusedTrack] {
                           const QString track = focusedTrack();
                           _doc->setTrackSoloed(track, !_doc->isTrackSoloed(track));
                       }});
    _commands.add({.name = "Compare With",
                   .keys = {{Qt::Key_B, Qt::ShiftModifier}},
                   .help = tr("Choose another mix to compare this one with"),
                   .enabled = plays,
                   .run = [this] { chooseCompareMix(); }});
}

// Needs the views and the side button to exist already. Calling it twice would double the
// connections, so that one click on the side button would flip the mix twice.
void ZelkWindow::connectPractice()
{
    _sideButton->setToolTip(tr("Flip between the two mixes compared (B)"));
    connect(_sideButton, &LetterButton::clicked, this, [this] { _doc->flipMix(); });
    // The row buttons hand their track and new state straight to the document, whereas the M and S
    // keys invert the state the document reports.
    connect(_trackList, &TrackList::muteToggled, _doc, &ZelkDoc::setTrackMuted);
    connect(_trackList, &TrackList::soloToggled, _doc, &ZelkDoc::setTrackSoloed);
    connect(_doc, &ZelkDoc::listeningChanged, this, &ZelkWindow::showListening);
    connect(_doc, &ZelkDoc::songChanged, this, &ZelkWindow::showListening);
    // A loop follows the selection: another run selected is looped instead, and playback
    // goes on into it.
    connect(_doc, &ZelkDoc::selectionChanged, this, [this] {
        // Without a song or a loop the list stays empty and the handler stops, so selecting never
        // starts a loop. Clearing the selection ends here too and leaves the running loop as it
        // was.
        const std::vector<U32> selected =
            hasSong() && _doc->hasLoop() ? selectedSections() : std::vector<U32>();
        if (selected.empty())
            return;
        const auto [first, last] = std::minmax_element(selected.begin(), selected.end());
        // Only a changed range reaches the document. With sections 2 to 4 looping, selecting 4, 2,
        // 3 gives the same ends and does nothing; selecting 5 and 6 moves the loop.
        if (*first != _doc->loopFirst() || *last != _doc->loopLast())
            _doc->setLoop(*first, *last);
    });
}

void ZelkWindow::toggleLoop()
{
    // A running loop is ended whatever is selected, so this comes before the selection is looked
    // at.
    if (_doc->hasLoop()) {
        _doc->clearLoop();
        return;
    }
    const std::vector<U32> selected = selectedSections();
    if (selected.empty()) {
        _dialogs->notice(tr("Select the sections to loop first"), _locatorDisplay);
        return;
    }
    // The loop is given by its lowest and highest selected section, in whatever order they were
    // selected: 4, 2, 3 becomes 2 to 4. Both iterators point into selected, which has to stay
    // unchanged while they are used.
    const auto [first, last] = std::minmax_element(selected.begin(), selected.end());
    if (!_doc->setLoop(*first, *last))
        _dialogs->notice(tr("These sections cannot be looped"), _locatorDisplay);
    // Into the loop at once, as a listener who asks for it expects.
    if (_doc->hasLoop()) {
        // The second call overwrites end with the start of the last section, leaving start and
        // runEnd as the bounds of the whole run. If section 2 starts at 100 and section 4 ends at
        // 400, position 399 stays and 400 jumps to 100, because runEnd itself is outside.
        U32 start = 0;
        U32 end = 0;
        _doc->song()->sectionRange(*first, &start, &end);
        U32 runEnd = 0;
        _doc->song()->sectionRange(*last, &end, &runEnd);
        if (_doc->position() < start || _doc->position() >= runEnd)
            _doc->setPosition(start);
    }
}

void ZelkWindow::chooseCompareMix()
{
    const Song *song = _doc->song();
    const Mix *active = song->activeMix();
    QMenu menu;
    const std::vector<Mix *> mixes = song->mixes()->items();
    // Each entry carries its index in the full list, counting the skipped active mix. With three
    // mixes and the second active, the entries carry 0 and 2, which can be used on the list read
    // again below.
    for (U32 i = 0; i < mixes.size(); ++i) {
        if (mixes[i] == active)
            continue;
        QAction *action =
            menu.addAction(mixes[i]->name() + (mixes[i]->isBuiltIn() ? QString() : tr(" (saved)")));
        action->setData(i);
        action->setCheckable(true);
        action->setChecked(mixes[i] == _doc->compareMix());
    }
    if (_doc->compareMix()) {
        menu.addSeparator();
        menu.addAction(tr("No comparison"))->setData(-1);
    }
    // Empty only when there is neither another mix nor a comparison to end, since a running
    // comparison adds its own entry.
    if (menu.isEmpty()) {
        _dialogs->notice(tr("The song has no other mix to compare with"), _mixButton);
        return;
    }
    QAction *chosen = _dialogs->chooseFromMenu(&menu, _mixButton->mapToGlobal(QPoint(0, 0)));
    // Dismissing the menu leaves the comparison as it was; ending it takes the "No comparison"
    // entry. The chosen action belongs to the menu, which lives until this method returns.
    if (!chosen)
        return;
    const int index = chosen->data().toInt();
    // The song's mixes may have changed while the menu was open.
    const std::vector<Mix *> now = _doc->song()->mixes()->items();
    // The -1 of "No comparison" and an index beyond a list that has shrunk both end the
    // comparison. The sign is tested first because -1 cast to size_t would be huge.
    if (index < 0 || size_t(index) >= now.size())
        _doc->clearCompareMix();
    else
        _doc->setCompareMix(now[size_t(index)]->name(), now[size_t(index)]->isBuiltIn());
}

void ZelkWindow::showListening()
{
    _trackList->setListening(_doc->mutedTracks(), _doc->soloedTracks());
    // Asks the document about each track instead of combining the muted and soloed sets here.
    // Without a song the set is empty, which clears earlier dimming.
    QSet<QString> dimmed;
    if (const Song *song = _doc->song()) {
        for (const Track *track : song->tracks()->items()) {
            if (!_doc->isTrackAudible(track->name()))
                dimmed.insert(track->name());
        }
    }
    _grid->setDimmedTracks(dimmed);
    // -1 for both ends tells the views that there is no loop, as 0 is a valid section.
    const int loopFirst = _doc->hasLoop() ? int(_doc->loopFirst()) : -1;
    const int loopLast = _doc->hasLoop() ? int(_doc->loopLast()) : -1;
    _locatorDisplay->setLoop(loopFirst, loopLast);
    _grid->setLoop(loopFirst, loopLast);
    const bool b = _doc->isPlayingCompareMix();
    _sideButton->setText(b ? "B" : "A");
    _sideButton->setChecked(b);
    _sideButton->setVisible(_doc->compareMix() != nullptr);
    // Replaces the general tooltip while comparing. With B playing and the other mix named "Live",
    // it reads "Playing Live — B flips to this mix". Both names go into one arg call, so a "%2"
    // within a mix name is not taken for a placeholder.
    if (const Mix *other = _doc->compareMix())
        _sideButton->setToolTip(
            tr("Playing %1 — B flips to %2")
                .arg(b ? other->name() : tr("this mix"), b ? tr("this mix") : other->name()));
}
