#pragma once

#include "doc/zelkdoc.h"

#include <QPointer>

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

    // The main window, once there is one: the slow-system warning becomes its child, so that
    // it goes with the window and never keeps the program running after the window closed.
    void setWindow(QWidget *window);

    LoaderProgress *loaderProgress() override;
    ProgressCallback *createProgress(const QString &label) override;
    void showSlowWarning() override;
    LoaderQuestions *loaderQuestions() override;

    // Borrowed, for tests; null once the window that owned it is gone.
    SlowDialog *slowDialog() const;
    LoaderProgressDialog *loaderProgressDialog() const { return _loaderProgress.get(); }

private:
    std::unique_ptr<LoaderProgressDialog> _loaderProgress;
    // Owned here until setWindow() hands it to the window.
    QPointer<SlowDialog> _slowDialog;
    std::unique_ptr<LoaderDialogs> _questions;
};
