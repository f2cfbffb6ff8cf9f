#pragma once

#include "base/loadercallback.h"

#include <QObject>
#include <QString>

class QProgressDialog;
class QWidget;

// The progress window of a job the user may abort (the WAV export). Appears only when the
// job takes longer than 200 ms; while it shows, the rest of the application takes no input,
// so that nothing can change the song under the job.
class ProgressDialog : public QObject, public ProgressCallback
{
    Q_OBJECT
public:
    ProgressDialog(const QString &label, QWidget *parent);
    ~ProgressDialog() override;

    void setCancelCallback(CancelCallback *callback) override;
    void setTotal(int total) override;
    // Also processes pending events: an Abort click is handled inside this call.
    void setProgress(int progress) override;

    // Borrowed, for tests.
    QProgressDialog *window() const { return _dialog; }

private slots:
    void cancelled();

private:
    QProgressDialog *_dialog;
    CancelCallback *_cancel = nullptr;
};
