#pragma once

#include "songfile/loaderquestions.h"

// The song loader's questions as modal message boxes and file dialogs. Only a real display
// can answer them: on a windowless platform (a batch run without a display) nobody is
// asked, so nothing waits for a click that cannot come.
class LoaderDialogs : public LoaderQuestions
{
public:
    bool canAnswer() const override;
    int warning(const QString &title, const QString &text, const QStringList &buttons,
                int defaultButton) override;
    QString openFileName(const QString &filter) override;
};
