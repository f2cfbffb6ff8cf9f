/*
 * Turns clicks, drags, keys and menu choices on the arrangement into selection changes on the
 * document and edits on the undo history. Keys and menu entries meet in the command table, so both
 * run the same lambda under the same enabled test. Most handlers start from the document's last
 * selected section, which serves as the anchor for ranges, steps and insertions; the selection
 * itself is read afresh from the mix, not cached here. Deleting and inserting then reselect and
 * call locate(), which asks for a playback move only while stopped. Two kinds of index occur:
 * positions in the active mix's arrangement and positions in the song's own list of sections.
 */
#include "gui/windows/sectionactions.h"

#include "doc/zelkdoc.h"
#include "gui/commands/mixhistory.h"
#include "gui/dialogs/windowdialogs.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/windows/windowcommands.h"
#include "model/mix.h"
#include "model/song.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QUndoStack>

SectionActions::SectionActions(ZelkDoc *doc, MixHistory *history, WindowDialogs *dialogs,
                               WindowCommands *commands, GridLocatorDisplay *locator, QObject *parent)
    : QObject(parent), _doc(doc), _history(history), _dialogs(dialogs), _commands(commands), _locator(locator)
{
    // Must come before the menu is built: the entries below look up their commands by name and
    // read the first key, so a command offered in the menu has to be registered already, with at
    // least one key.
    registerCommands();
    _menu = new QMenu(_locator);
    _insertMenu = _menu->addMenu(tr("Insert"));
    // Each entry runs its command through the table and shows the command's key.
    auto entry = [this](const QString &name, QAction *action) {
        action->setShortcut(QKeySequence(_commands->find(name)->keys.front().text()));
        // showMenu reads this name back to ask the table whether the entry is enabled.
        action->setData(name);
        connect(action, &QAction::triggered, this, [this, name] { _commands->run(name); });
        return action;
    };
    auto plain = [this, entry](const QString &name, const QString &label) {
        return entry(name, new QAction(label, _menu));
    };
    _menu->addAction(plain("Delete", tr("Delete")));
    _menu->addSeparator();
    _menu->addAction(plain("Cut", tr("Cut")));
    _menu->addAction(plain("Copy", tr("Copy")));
    _menu->addAction(plain("Paste", tr("Paste")));
    _menu->addSeparator();
    // The undo stack's own actions, for their texts ("Undo Delete Sections"); they run
    // through the table like the others.
    for (const auto &[name, action] :
         {std::pair{QString("Undo"), _history->stack()->createUndoAction(_menu, tr("Undo"))},
          std::pair{QString("Redo"), _history->stack()->createRedoAction(_menu, tr("Redo"))}}) {
        // The stack connects these actions to its own undo and redo. Without the disconnect one
        // choice would act twice, once directly and once through the table.
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        _menu->addAction(entry(name, action));
    }
    // The signal brings only the index, so the modifiers are read at the moment it arrives.
    connect(_locator, &GridLocatorDisplay::selection, this,
            [this](U32 i) { selectWith(i, QApplication::keyboardModifiers()); });
    connect(_locator, &GridLocatorDisplay::rightClicked, this,
            [this](U32 section) { showMenu(section, QCursor::pos()); });
    connect(_locator, &GridLocatorDisplay::drag, this, &SectionActions::dragged);
}

SectionActions::~SectionActions() = default;

void SectionActions::registerCommands()
{
    using K = KeyBinding;
    // Counts the arrangement's entries, not the selected ones: with a single entry left, Delete
    // and Cut are disabled and give their notice instead.
    auto several = [this] { return count() > 1; };
    auto sectionBar = [this](const QString &text) { _dialogs->notice(text, _locator); };
    _commands->add({.name = "Previous Section",
                    .keys = {{Qt::Key_Left, {}, K::WithoutShift}},
                    .help = tr("Select the section before the selected one"),
                    .repeats = true,
                    .run = [this] { stepSelection(-1); }});
    _commands->add({.name = "Next Section",
                    .keys = {{Qt::Key_Right, {}, K::WithoutShift}},
                    .help = tr("Select the section after the selected one"),
                    .repeats = true,
                    .run = [this] { stepSelection(1); }});
    _commands->add({.name = "Grow Left",
                    .keys = {{Qt::Key_Left, {}, K::WithShift}},
                    .help = tr("Select more or fewer sections on the left"),
                    .repeats = true,
                    .run = [this] { growSelection(true); }});
    _commands->add({.name = "Grow Right",
                    .keys = {{Qt::Key_Right, {}, K::WithShift}},
                    .help = tr("Select more or fewer sections on the right"),
                    .repeats = true,
                    .run = [this] { growSelection(false); }});
    _commands->add({.name = "Select All",
                    .keys = {{Qt::Key_A, Qt::ControlModifier}},
                    .help = tr("Select every section"),
                    .run = [this] {
                        // Adds to the selection without clearing it first, and does not call
                        // locate(), so playback stays where it is.
                        for (U32 s = 0; s < count(); ++s)
                            _doc->selectSection(s);
                    }});
    _commands->add({.name = "Section Menu",
                    .keys = {{Qt::Key_Down, {}, K::AnyModifiers}},
                    .help = tr("Open the menu of the selected section"),
                    .repeats = true,
                    .run = [this] {
                        const std::int32_t last = _doc->song()->lastSelectedSection();
                        if (last >= 0)
                            showMenu(U32(last));
                    }});
    _commands->add({.name = "Insert",
                    .keys = {{Qt::Key_Insert, {}, K::AnyModifiers}},
                    .help = tr("Insert a copy of the selected section after it"),
                    .run = [this] { insertCopyOfSelected(); }});
    // A held key would go on deleting section after section.
    _commands->add({.name = "Delete",
                    .keys = {{Qt::Key_Delete, {}, K::AnyModifiers}, {Qt::Key_Backspace, {}, K::AnyModifiers}},
                    .help = tr("Delete the selected sections (in a volume line: the selected dot)"),
                    .enabled = several,
                    .run = [this] { deleteAndReselect(false); },
                    .whenDisabled =
                        [sectionBar] {
                            sectionBar(
                                tr("The only section cannot be deleted: a song keeps at least one section."));
                        }});
    _commands->add({.name = "Cut",
                    .keys = {{Qt::Key_X, Qt::ControlModifier}},
                    .help = tr("Cut the selected sections"),
                    .repeats = true,
                    .enabled = several,
                    .run = [this] { deleteAndReselect(true); },
                    .whenDisabled =
                        [this, sectionBar] {
                            // Cut copies first; only the delete is refused.
                            _doc->copySelectedSections();
                            sectionBar(tr("Copied, but not cut: a song keeps at least one section."));
                        }});
    _commands->add({.name = "Copy",
                    .keys = {{Qt::Key_C, Qt::ControlModifier}},
                    .help = tr("Copy the selected sections"),
                    .repeats = true,
                    .run = [this] { _doc->copySelectedSections(); }});
    // Enabled once something has been copied. The empty whenDisabled handler makes the key do
    // nothing, without a notice, until then.
    _commands->add({.name = "Paste",
                    .keys = {{Qt::Key_V, Qt::ControlModifier}},
                    .help = tr("Paste sections after the selected one"),
                    .repeats = true,
                    .enabled = [this] { return _doc->copySong() != nullptr; },
                    .run = [this] { paste(); },
                    .whenDisabled = [] {}});
    // Wherever the focus is in the window, as the undo stack allows.
    _commands->add({.name = "Undo",
                    .keys = {{Qt::Key_Z, Qt::ControlModifier}},
                    .help = tr("Undo"),
                    .repeats = true,
                    .takesFocus = false,
                    .enabled = [this] { return _history->stack()->canUndo(); },
                    .run = [this] { _history->stack()->undo(); }});
    _commands->add({.name = "Redo",
                    .keys = {{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}},
                    .help = tr("Redo"),
                    .repeats = true,
                    .takesFocus = false,
                    .enabled = [this] { return _history->stack()->canRedo(); },
                    .run = [this] { _history->stack()->redo(); }});
    // Without keys: the desktop's media controls run these.
    _commands->add({.name = "Next Section Start", .run = [this] { stepSection(1); }});
    _commands->add({.name = "Previous Section Start", .run = [this] { stepSection(-1); }});
}

bool SectionActions::hasSong() const
{
    // A song without an active mix counts as no song, because nearly everything here goes through
    // the mix.
    return _doc->song() != nullptr && _doc->song()->activeMix() != nullptr;
}

std::vector<U32> SectionActions::selected() const
{
    // The walk goes up through the arrangement, so the result is ascending; locate() relies on
    // that when it takes the front as the earliest section.
    std::vector<U32> selected;
    if (!hasSong())
        return selected;
    const std::vector<MixSection *> entries = _doc->song()->activeMix()->mixSections()->items();
    for (U32 i = 0; i < entries.size(); ++i) {
        if (entries[i]->selection() != 0)
            selected.push_back(i);
    }
    return selected;
}

// Zero without a song or mix. The index checks in selectWith, dragged and showMenu therefore also
// keep those methods from going through a null pointer.
U32 SectionActions::count() const
{
    return hasSong() ? _doc->song()->activeMix()->mixSections()->size() : 0;
}

void SectionActions::locate()
{
    if (_doc->isPlaying())
        return;
    // Playback goes to the earliest selected section, not the one just clicked: adding section 6
    // to a selected 2 with Ctrl asks for 2. An empty selection asks for nothing.
    const std::vector<U32> chosen = selected();
    if (!chosen.empty())
        emit jumpRequested(chosen.front());
}

void SectionActions::selectWith(U32 i, Qt::KeyboardModifiers modifiers)
{
    if (i >= count())
        return;
    // Taken before the selection is cleared, so the range does not depend on what clearing does to
    // the anchor. It is negative when there is none, and a Shift click is then handled like a
    // plain one.
    const std::int32_t anchor = _doc->song()->lastSelectedSection();
    if (modifiers.testFlag(Qt::ShiftModifier) && anchor >= 0) {
        _doc->clearSelection();
        const U32 b = U32(anchor);
        // Walks from the clicked section towards the anchor in either direction and stops short of
        // it. With i = 5 and b = 2 it selects 5, 4, 3, and the line after the loop adds 2.
        // Selecting the anchor last keeps it the last selected section, so the next Shift click
        // measures from the same place.
        for (U32 s = i; s != b; s = s < b ? s + 1 : s - 1)
            _doc->selectSection(s);
        _doc->selectSection(b);
    } else {
        if (!modifiers.testFlag(Qt::ControlModifier))
            _doc->clearSelection();
        // With Ctrl this toggles the one section and leaves the others alone. Without Ctrl the
        // selection has just been cleared, so the section ends up selected.
        if (_doc->song()->activeMix()->mixSections()->at(i)->selection() != 0)
            _doc->deselectSection(i);
        else
            _doc->selectSection(i);
    }
    locate();
}

void SectionActions::selectOnly(U32 section)
{
    _doc->clearSelection();
    _doc->selectSection(section);
}

void SectionActions::stepSection(int direction)
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    // With nothing selected either direction starts at section 0. The sum is 64-bit, so stepping
    // back from 0 gives -1, which the range check rejects, rather than wrapping to a huge index.
    const std::int64_t to = last < 0 ? 0 : std::int64_t(last) + direction;
    if (to < 0 || to >= std::int64_t(count()))
        return;
    selectOnly(U32(to));
    // Sent even during playback, unlike in stepSelection, because these commands exist to move
    // playback.
    emit jumpRequested(U32(to));
}

void SectionActions::stepSelection(int direction)
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    // The arrow keys need a section to start from; they do not fall back to the first one as
    // stepSection does.
    if (last < 0)
        return;
    const std::int64_t to = std::int64_t(last) + direction;
    if (to < 0 || to >= std::int64_t(count()))
        return;
    selectOnly(U32(to));
    if (!_doc->isPlaying())
        emit jumpRequested(U32(to));
}

// Moves one end of the selected run while the anchor stays put. If the anchor is the right end,
// growing left adds a section; otherwise the same key takes one off the right. With anchor 3 and
// run 1 to 3, left gives 0 to 3 and right gives 2 to 3; with anchor 3 and run 3 to 5, left gives 3
// to 4.
void SectionActions::growSelection(bool left)
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    if (last < 0)
        return;
    const U32 n = count();
    const U32 a = U32(last);
    // The run of selected sections around the anchor.
    U32 lo = a;
    U32 hi = a;
    const std::vector<MixSection *> entries = _doc->song()->activeMix()->mixSections()->items();
    // The bound is tested before the entry is read, so lo - 1 never wraps below zero.
    while (lo > 0 && entries[lo - 1]->selection() != 0)
        --lo;
    while (hi + 1 < n && entries[hi + 1]->selection() != 0)
        ++hi;
    if (left) {
        // The new range comes from a simulated Shift click, which selects from the given section
        // to the anchor and also calls locate(). At the arrangement's edge neither branch applies
        // and nothing changes.
        if (a == hi && lo > 0)
            selectWith(lo - 1, Qt::ShiftModifier);
        else if (a != hi)
            selectWith(hi - 1, Qt::ShiftModifier);
    } else {
        if (a == lo && hi + 1 < n)
            selectWith(hi + 1, Qt::ShiftModifier);
        else if (a != lo)
            selectWith(lo + 1, Qt::ShiftModifier);
    }
}

// The drop position is a gap between sections, so it may equal count(), meaning after the last
// one, while the dragged index may not. Dragging an unselected section first makes it the whole
// selection.
void SectionActions::dragged(U32 selection, U32 section)
{
    if (selection >= count() || section > count())
        return;
    if (_doc->song()->activeMix()->mixSections()->at(selection)->selection() == 0)
        selectOnly(selection);
    // The history gets the position as counted without the moved sections, so those left of the
    // drop are subtracted. With 1 and 3 selected and a drop at 5, before is 2 and the target is 3.
    // At most section indexes lie below section, so the subtraction cannot go negative.
    U32 before = 0;
    for (U32 s : selected())
        before += s < section ? 1 : 0;
    _history->moveSelectedSections(section - before);
}

void SectionActions::deleteAndReselect(bool cut)
{
    // Both values must be read before the edit, which removes the entries they describe; the new
    // selection is worked out from them and the count afterwards.
    const std::vector<U32> chosen = selected();
    const U32 before = count();
    if (cut)
        _history->cutSelectedSections();
    else
        _history->deleteSelectedSections();
    selectOnly(Song::selectionAfterDelete(chosen, before, count()));
    locate();
}

void SectionActions::paste()
{
    U32 at = 0;
    // Set only while an entry of the section menu is running. A key press uses the last selected
    // section instead: after 4 it pastes at 5, with no selection at 0.
    if (_menuSection) {
        at = *_menuSection + 1;
    } else {
        const std::int32_t last = _doc->song()->lastSelectedSection();
        at = last >= 0 ? U32(last) + 1 : 0;
    }
    _history->pasteSections(at);
    locate();
}

void SectionActions::insertCopyOfSelected()
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    if (last < 0)
        return;
    // Translates the arrangement position into the index of the song section played there, which
    // is what insertSection expects; a negative result means there is nothing to copy.
    const std::int32_t section = _doc->song()->sectionIndexOfEntry(U32(last));
    if (section < 0)
        return;
    // As the section menu's Insert of that section does.
    insertSection(U32(section), U32(last) + 1);
}

// songSection indexes the song's sections, at the arrangement. The new entry takes position at, so
// selecting that index marks the copy.
void SectionActions::insertSection(U32 songSection, U32 at)
{
    _history->insertSection(songSection, at);
    selectOnly(at);
    locate();
}

void SectionActions::showMenu(U32 section, std::optional<QPoint> at)
{
    if (section >= count())
        return;
    // A right click inside a larger selection keeps it, so Delete, Cut and Copy act on all of it;
    // elsewhere the clicked section becomes the selection.
    if (_doc->song()->activeMix()->mixSections()->at(section)->selection() == 0)
        selectOnly(section);
    // Refilled at each opening, since the song and its sections may have changed. Each entry
    // carries its index in the song's list.
    _insertMenu->clear();
    const std::vector<Section *> sections = _doc->song()->sections()->items();
    for (U32 d = 0; d < sections.size(); ++d)
        _insertMenu->addAction(sections[d]->label())->setData(d);
    for (QAction *action : _menu->actions()) {
        // The submenu and the separators carry no command name to look up.
        if (!action->menu() && !action->isSeparator())
            action->setEnabled(_commands->isEnabled(action->data().toString()));
    }
    if (!at) {
        // Opened from the keyboard: under the section's box, where the eye already is.
        const std::vector<SectionBox> &boxes = _locator->boxes();
        const int x = section < boxes.size() ? boxes[section].x1 : 0;
        at = _locator->mapToGlobal(QPoint(x, _locator->height()));
    }
    QAction *chosen = _dialogs->chooseFromMenu(_menu, *at);
    // The song is checked again because it may have changed while the menu was open.
    if (!chosen || !hasSong())
        return;
    // The parent tells the two kinds of entry apart: here the data is a section index, in the main
    // menu a command name.
    if (chosen->parent() == _insertMenu && chosen->data().isValid()) {
        insertSection(chosen->data().toUInt(), section + 1);
        return;
    }
    // trigger() runs the command through the connection made in the constructor, so paste() sees
    // this section. It is reset straight after, or later pastes by key would still land here.
    _menuSection = section;
    chosen->trigger();
    _menuSection.reset();
}
