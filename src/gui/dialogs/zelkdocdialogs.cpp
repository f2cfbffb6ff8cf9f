/*
 * Creates the document's dialogs and hands them out through the DocDialogs interface. The loading
 * window and the questions live as long as this object. The slow-system warning may pass to the
 * main window, so its pointer is tested before use.
 */
#include "gui/dialogs/zelkdocdialogs.h"

#include "gui/dialogs/loaderdialogs.h"
#include "gui/dialogs/loaderprogressdialog.h"
#include "gui/dialogs/progressdialog.h"
#include "gui/dialogs/slowdialog.h"

#include <QCoreApplication>

// Members are built in the order of their declaration, so _loaderProgress exists when _questions
// receives its pointer, and outlives it.
ZelkDocDialogs::ZelkDocDialogs()
    : _loaderProgress(std::make_unique<LoaderProgressDialog>(
          QCoreApplication::translate("ZelkDocDialogs", "Loading Song"), nullptr)),
      _slowDialog(new SlowDialog), _questions(std::make_unique<LoaderDialogs>(_loaderProgress.get()))
{}

ZelkDocDialogs::~ZelkDocDialogs()
{
    // Null when the window it was handed to has deleted it.
    delete _slowDialog.data();
}

void ZelkDocDialogs::setWindow(QWidget *window)
{
    // The flags are passed again because a bare setParent() would clear them and embed the dialog
    // in the window.
    if (_slowDialog)
        _slowDialog->setParent(window, _slowDialog->windowFlags());
}

LoaderProgress *ZelkDocDialogs::loaderProgress()
{
    return _loaderProgress.get();
}

ProgressCallback *ZelkDocDialogs::createProgress(const QString &label)
{
    // It has no parent and no pointer is kept here, so the caller owns it.
    return new ProgressDialog(label, nullptr);
}

SlowDialog *ZelkDocDialogs::slowDialog() const
{
    return _slowDialog.data();
}

void ZelkDocDialogs::showSlowWarning()
{
    // After the window has gone there is nobody to warn.
    if (_slowDialog)
        _slowDialog->showWarning();
}

LoaderQuestions *ZelkDocDialogs::loaderQuestions()
{
    return _questions.get();
}
