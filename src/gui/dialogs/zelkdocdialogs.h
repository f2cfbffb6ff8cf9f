#pragma once

#include "doc/zelkdoc.h"

#include <memory>

class LoaderDialogs;
class LoaderProgressDialog;
class QWidget;
class SlowDialog;

// The document's windows: the loading window ("Loading Song"), the export's progress
// windows, the slow-system warning and the loader's questions. The loading window stays
// hidden while a question is up, so that it covers no question and takes no click meant for
// one.
//
// Threads: GUI thread only.
class ZelkDocDialogs : public DocDialogs
{
public:
    ZelkDocDialogs();
    ~ZelkDocDialogs() override;

    LoaderProgress *loaderProgress() override;
    ProgressCallback *createProgress(const QString &label) override;
    void showSlowWarning() override;
    LoaderQuestions *loaderQuestions() override;

    // Borrowed, for tests.
    SlowDialog *slowDialog() const { return _slowDialog.get(); }
    LoaderProgressDialog *loaderProgressDialog() const { return _loaderProgress.get(); }

private:
    std::unique_ptr<LoaderProgressDialog> _loaderProgress;
    std::unique_ptr<SlowDialog> _slowDialog;
    std::unique_ptr<LoaderDialogs> _questions;
};
