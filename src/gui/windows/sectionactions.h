#pragma once

#include "base/types.h"

#include <QObject>
#include <QPoint>

#include <optional>
#include <vector>

class GridLocatorDisplay;
class MixHistory;
class QAction;
class QMenu;
class WindowCommands;
class WindowDialogs;
class ZelkDoc;

// What the listener does to the arrangement's sections: selecting them (a click, Shift and
// Ctrl, the arrows, all), moving them by dragging in the section bar, and deleting, cutting,
// copying, pasting and inserting them, with the selection that follows. The section menu
// (a right click in the section bar, or the Down key) offers the same commands; they all run
// through the command table, where this class registers them. Mix edits go through the undo
// history.
//
// Where playback stands is not its business: it asks for a move to a section by
// jumpRequested, which a window that plays connects.
//
// Threads: GUI thread only.
class SectionActions : public QObject
{
    Q_OBJECT
public:
    // Every pointer must outlive this object; locator is the section bar the menu and the
    // notices appear at, parent owns this object.
    SectionActions(ZelkDoc *doc, MixHistory *history, WindowDialogs *dialogs, WindowCommands *commands,
                   GridLocatorDisplay *locator, QObject *parent);
    ~SectionActions() override;

    // Arrangement indexes of the active mix's selected entries, ascending.
    std::vector<U32> selected() const;
    U32 count() const;
    // A click on section i in the section bar with the given modifiers.
    void selectWith(U32 i, Qt::KeyboardModifiers modifiers);
    // The section menu of section; at a global point (a right click), or under the section's
    // box in the section bar when at is empty (the keyboard).
    void showMenu(U32 section, std::optional<QPoint> at = std::nullopt);
    // Next or previous section from the media controls: the one after (before) the last
    // selected, selected, and playback moved there.
    void stepSection(int direction);
    QMenu *menu() const { return _menu; }

signals:
    // Playback should move to the start of section.
    void jumpRequested(U32 section);

private:
    void registerCommands();
    bool hasSong() const;
    void selectOnly(U32 section);
    // Moves to the first selected section unless playing.
    void locate();
    // The keys' own steps: the section before or after the last selected one; the selected
    // run around it grown or shrunk on the left or the right.
    void stepSelection(int direction);
    void growSelection(bool left);
    void dragged(U32 selection, U32 section);
    void deleteAndReselect(bool cut);
    // Pastes after the section the menu was opened on, else after the last selected one.
    void paste();
    // Inserts a copy of the last selected section after it and selects the copy.
    void insertCopyOfSelected();
    void insertSection(U32 songSection, U32 at);

    ZelkDoc *_doc;
    MixHistory *_history;
    WindowDialogs *_dialogs;
    WindowCommands *_commands;
    GridLocatorDisplay *_locator;
    QMenu *_menu = nullptr;
    QMenu *_insertMenu = nullptr;
    // The section whose menu is open.
    std::optional<U32> _menuSection;
};
