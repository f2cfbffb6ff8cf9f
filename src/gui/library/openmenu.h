#pragma once

#include "gui/library/recentfiles.h"

#include <QString>

#include <functional>
#include <vector>

class QMenu;

// The Open button's menu: "Open…" (the file dialog, as a plain click on the button) and "New
// Song from Stems…", the
// recent songs and mixes, newest first, then "Library…". A recent file that is gone is greyed,
// marked "(missing)" and says so in its tool tip. Names are cut to one short line; the full path is the tool
// tip.
struct OpenMenuActions
{
    std::function<void()> openDialog;
    std::function<void(const QString &file)> openFile;
    std::function<void()> showLibrary;
    // Null: no such entry.
    std::function<void()> newFromStems = {};
};

// Replaces menu's actions.
void fillOpenMenu(QMenu *menu, const std::vector<RecentFiles::Entry> &recent, const OpenMenuActions &actions);
