#include "gui/dialogs/zelkdocdialogs.h"

#include "gui/dialogs/loaderdialogs.h"
#include "gui/dialogs/loaderprogressdialog.h"
#include "gui/dialogs/progressdialog.h"
#include "gui/dialogs/slowdialog.h"

ZelkDocDialogs::ZelkDocDialogs()
    : _loaderProgress(std::make_unique<LoaderProgressDialog>("Loading Song", nullptr)),
      _slowDialog(std::make_unique<SlowDialog>()),
      _questions(std::make_unique<LoaderDialogs>(_loaderProgress.get()))
{}

ZelkDocDialogs::~ZelkDocDialogs() = default;

LoaderProgress *ZelkDocDialogs::loaderProgress()
{
    return _loaderProgress.get();
}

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
