/*
 * Puts the loader's questions on screen as modal windows and returns the user's choice. Each
 * question first clears away the splash and any progress window, then blocks until it is answered.
 */
#include "gui/dialogs/loaderdialogs.h"

#include "gui/dialogs/loaderprogressdialog.h"
#include "gui/dialogs/splash.h"
#include "gui/widgets/waitcursor.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

LoaderDialogs::LoaderDialogs(LoaderProgressDialog *progress) : _progress(progress) {}

void LoaderDialogs::clearTheWay()
{
    closeSplash();
    if (_progress)
        _progress->pause();
}

bool LoaderDialogs::canAnswer() const
{
    if (!QGuiApplication::instance())
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// Returns the index in buttons of the one clicked, or -1 when none of them was, as with an empty
// list, where the box supplies a button of its own.
int LoaderDialogs::warning(const QString &title, const QString &text, const QStringList &buttons,
                           int defaultButton)
{
    clearTheWay();
    NormalCursor cursor;
    QMessageBox box(QMessageBox::Warning, title, text);
    std::vector<QPushButton *> added;
    for (const QString &button : buttons)
        added.push_back(box.addButton(button, QMessageBox::AcceptRole));
    // An index out of range, such as -1, leaves the default to Qt.
    if (defaultButton >= 0 && defaultButton < int(added.size()))
        box.setDefaultButton(added[size_t(defaultButton)]);
    box.exec();
    for (size_t i = 0; i < added.size(); ++i) {
        if (box.clickedButton() == added[i])
            return int(i);
    }
    return -1;
}

// Returns an empty string when the user cancels.
QString LoaderDialogs::openFileName(const QString &filter)
{
    clearTheWay();
    NormalCursor cursor;
    return QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter);
}
