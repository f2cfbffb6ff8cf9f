#pragma once

#include <QString>

class QAction;
class QMenu;
class QPoint;
class QUrl;
class QWidget;

// The boxes and file dialogs through which the window asks the user, so that tests can
// answer them. The default asks with the toolkit's message boxes and file dialogs.
//
// Threads: GUI thread only.
class WindowDialogs
{
public:
    enum SaveAnswer { Save, Discard, Cancel };

    virtual ~WindowDialogs() = default;
    virtual void warning(const QString &title, const QString &text);
    virtual void information(const QString &title, const QString &text);
    // "Save changes to current mix?"; without canSave only Discard and Cancel are offered.
    virtual SaveAnswer askSaveChanges(bool canSave);
    // Empty when the user cancelled.
    virtual QString openFileName(const QString &filter);
    // suffix (without the dot) is added to a name without it before the dialog checks for
    // an existing file, so that the check sees the name that is written; with several
    // filters (";;" between them) the suffix follows the filter chosen, which goes to
    // selectedFilter (where not null). The dialog starts in folder (the working directory
    // when it is empty). With an option (a check box's label), the dialog shows it unchecked
    // and tells through optionChecked whether it was checked.
    virtual QString saveFileName(const QString &filter, const QString &suffix, const QString &folder,
                                 QString *selectedFilter = nullptr, const QString &option = QString(),
                                 bool *optionChecked = nullptr);
    // Shows menu at at (global) and waits for a choice; null when none was made.
    virtual QAction *chooseFromMenu(QMenu *menu, const QPoint &at);
    // Hands url to the desktop's default handler; a failure is not reported.
    virtual void openUrl(const QUrl &url);
    // An existing folder; empty when the user cancelled. Starts in folder, as saveFileName.
    virtual QString directoryName(const QString &caption, const QString &folder);
    // A yes/no question; true for yes.
    virtual bool confirm(const QString &title, const QString &text);
    // Why something the user asked for did not happen, in a few words: a tool tip over near
    // (the button or bar the user acted on), which goes by itself.
    virtual void notice(const QString &text, QWidget *near);
};
