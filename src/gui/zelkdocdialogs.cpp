/*
 * Supplies the document with its dialogs: the loading progress, slow warning and questions are
 * made once and lent out, still owned here.
 */
#include "zelkdocdialogs.h"

#include "loaderdialogs.h"
#include "loaderprogressdialog.h"
#include "progressdialog.h"
#include "slowdialog.h"

ZelkDocDialogs::ZelkDocDialogs()
    : _loaderProgress(std::make_unique<LoaderProgressDialog>("Loading Song", nullptr)),
      _slowDialog(std::make_unique<SlowDialog>()), _questions(std::make_unique<LoaderDialogs>())
{}

ZelkDocDialogs::~ZelkDocDialogs() = default;

LoaderProgress *ZelkDocDialogs::loaderProgress()
{
    return _loaderProgress.get();
}

// Makes a new dialog on each call and keeps no pointer to it, unlike the loader progress.
ProgressCallback *ZelkDocDialogs::createProgress(const QString &label)
{
    return new ProgressDialog(label, nullptr);
}

void ZelkDocDialogs::showSlowWarning()
{
    _slowDialog->showWarning();
}

LoaderQuestions *ZelkDocDialogs::loaderQuestions()
{
    return _questions.get();
}
