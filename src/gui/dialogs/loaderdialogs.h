#pragma once

#include "songfile/loaderquestions.h"

class LoaderProgressDialog;

// The song loader's questions as modal message boxes and file dialogs. Only a real display
// can answer them: on a windowless platform (a batch run without a display) nobody is
// asked, so nothing waits for a click that cannot come.
//
// A load's progress window is modal too, and would come up over a question that keeps the
// load waiting and block it: it is put away while the question is up.
//
// Threads: GUI thread only.
class LoaderDialogs : public LoaderQuestions
{
public:
    // progress (borrowed; may be null): the window of the load that asks.
    explicit LoaderDialogs(LoaderProgressDialog *progress = nullptr);

    bool canAnswer() const override;
    int warning(const QString &title, const QString &text, const QStringList &buttons,
                int defaultButton) override;
    QString openFileName(const QString &filter) override;

private:
    // Before any question: the splash and the progress window out of its way.
    void clearTheWay();

    LoaderProgressDialog *_progress;
};
