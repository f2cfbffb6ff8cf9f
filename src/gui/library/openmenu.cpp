/*
 * Rebuilds the Open menu from the recent files and ties each entry to a callback supplied by the
 * caller. The menu is the context of every connection, so the connections end with it.
 */
#include "gui/library/openmenu.h"

#include "gui/library/librarymodel.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>

namespace {

// Applies to the name before ampersands are doubled and the missing mark is added.
constexpr int MAX_NAME = 60;
constexpr int MAX_TIP = 300;

} // namespace

void fillOpenMenu(QMenu *menu, const std::vector<RecentFiles::Entry> &recent, const OpenMenuActions &actions)
{
    menu->clear();
    menu->setToolTipsVisible(true);
    QObject::connect(menu->addAction(QCoreApplication::translate("OpenMenu", "Open…")), &QAction::triggered,
                     menu, actions.openDialog);
    if (actions.newFromStems)
        QObject::connect(menu->addAction(QCoreApplication::translate("OpenMenu", "New Song from Stems…")),
                         &QAction::triggered, menu, actions.newFromStems);
    menu->addSeparator();
    if (recent.empty()) {
        menu->addAction(QCoreApplication::translate("OpenMenu", "No recent songs"))->setEnabled(false);
    }
    int number = 0;
    for (const RecentFiles::Entry &entry : recent) {
        ++number;
        QString name = LibraryModel::elided(QFileInfo(entry.file).fileName(), MAX_NAME);
        // Qt reads a single ampersand as a shortcut marker. Doubling follows the cut, which could
        // otherwise split a pair.
        name.replace('&', "&&");
        if (entry.missing)
            name = QCoreApplication::translate("OpenMenu", "%1 (missing)").arg(name);
        // The first nine entries get their digit as a shortcut key; from the tenth on, the name
        // stands alone.
        QAction *action = menu->addAction(number < 10 ? QString("&%1 %2").arg(number).arg(name) : name);
        const QString path = LibraryModel::elided(entry.file, MAX_TIP);
        action->setToolTip(
            entry.missing ? QCoreApplication::translate("OpenMenu", "File not found: %1").arg(path) : path);
        action->setEnabled(!entry.missing);
        // The lambda holds its own copies, since recent and actions may be gone when the entry is
        // chosen.
        QObject::connect(action, &QAction::triggered, menu,
                         [open = actions.openFile, file = entry.file] { open(file); });
    }
    menu->addSeparator();
    QObject::connect(menu->addAction(QCoreApplication::translate("OpenMenu", "Library…")),
                     &QAction::triggered, menu, actions.showLibrary);
}
