/*
 * Asks the user through modal boxes and file dialogs and returns the answer as a plain value. The
 * methods that open a box or a file dialog first close the splash screen and then hold a
 * NormalCursor until they return. openFileName() starts in a remembered folder and updates it,
 * whereas saveFileName() and directoryName() start where the caller says.
 */
#include "gui/dialogs/windowdialogs.h"

#include "gui/desktop/windowmemory.h"
#include "gui/dialogs/splash.h"
#include "gui/widgets/waitcursor.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>

void WindowDialogs::warning(const QString &title, const QString &text)
{
    closeSplash();
    NormalCursor cursor;
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

void WindowDialogs::information(const QString &title, const QString &text)
{
    closeSplash();
    NormalCursor cursor;
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

WindowDialogs::SaveAnswer WindowDialogs::askSaveChanges(bool canSave)
{
    closeSplash();
    NormalCursor cursor;
    QMessageBox box(QMessageBox::Information, "Zelk",
                    QCoreApplication::translate("WindowDialogs", "Save changes to current mix?"));
    // S, D and C answer from the keyboard.
    QPushButton *save = canSave ? box.addButton(QCoreApplication::translate("WindowDialogs", "&Save"),
                                                QMessageBox::AcceptRole)
                                : nullptr;
    QPushButton *discard =
        box.addButton(QCoreApplication::translate("WindowDialogs", "&Discard"), QMessageBox::DestructiveRole);
    QPushButton *cancel =
        box.addButton(QCoreApplication::translate("WindowDialogs", "&Cancel"), QMessageBox::RejectRole);
    // Enter saves where saving is offered and otherwise cancels, so that Discard is not the
    // default.
    box.setDefaultButton(save ? save : cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // save is null without canSave, and clickedButton() is null when the box ended without a
    // click; testing save first keeps those two nulls from matching as Save.
    if (save && box.clickedButton() == save)
        return Save;
    if (box.clickedButton() == discard)
        return Discard;
    // An end without a click on Save or Discard counts as Cancel.
    return Cancel;
}

QString WindowDialogs::openFileName(const QString &filter)
{
    closeSplash();
    NormalCursor cursor;
    const QString file =
        QFileDialog::getOpenFileName(nullptr, QString(), windowmemory::folder(windowmemory::OPEN), filter);
    // A cancelled dialog gives an empty name and leaves the remembered folder as it was.
    if (!file.isEmpty())
        windowmemory::setFolder(windowmemory::OPEN, QFileInfo(file).absolutePath());
    return file;
}

QString WindowDialogs::saveFileName(const QString &filter, const QString &suffix, const QString &folder,
                                    QString *selectedFilter, const QString &option, bool *optionChecked)
{
    closeSplash();
    NormalCursor cursor;
    QFileDialog dialog(nullptr, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Holds until the user picks another filter, which may replace it below.
    dialog.setDefaultSuffix(suffix);
    // "FLAC (*.flac)" chosen: a name typed without suffix gets ".flac".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &chosen) {
        // For "FLAC (*.flac)" indexOf() gives 6, so from is 8; the loop stops at the bracket, at
        // 12, and mid(8, 4) is "flac". Without "*." indexOf() gives −1 and from is 1, which the
        // loop's test refuses. Then, as for "*.*", to equals from and the suffix in force stays.
        const qsizetype from = chosen.indexOf("*.") + 2;
        qsizetype to = from;
        while (from >= 2 && to < chosen.size() && chosen[to].isLetterOrNumber())
            ++to;
        if (to > from)
            dialog.setDefaultSuffix(chosen.mid(from, to - from));
    });
    QCheckBox *box = nullptr;
    if (!option.isEmpty()) {
        // Only the toolkit's own dialog takes a widget of ours.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        // The box gets a new last row across all columns. Should the layout not be a grid, box
        // stays null and the option is reported as unchecked.
        if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
            box = new QCheckBox(option, &dialog);
            grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    // On cancel selectedFilter and optionChecked keep what the caller put there.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    if (optionChecked)
        *optionChecked = box && box->isChecked();
    return dialog.selectedFiles().first();
}

QAction *WindowDialogs::chooseFromMenu(QMenu *menu, const QPoint &at)
{
    return menu->exec(at);
}

void WindowDialogs::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QString WindowDialogs::directoryName(const QString &caption, const QString &folder)
{
    closeSplash();
    NormalCursor cursor;
    return QFileDialog::getExistingDirectory(nullptr, caption, folder);
}

bool WindowDialogs::confirm(const QString &title, const QString &text)
{
    closeSplash();
    NormalCursor cursor;
    // No is the default, and an answer other than Yes gives false.
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void WindowDialogs::notice(const QString &text, QWidget *near)
{
    // Both branches give global coordinates, which showText() expects; without near the tip
    // appears at the mouse pointer.
    const QPoint at = near ? near->mapToGlobal(near->rect().center()) : QCursor::pos();
    QToolTip::showText(at, text, near);
}
