#pragma once

#include "doc/zelkdoc.h"

#include <QObject>
#include <QString>

class QProgressDialog;
class QWidget;

// The window shown while a song loads. Appears only when a load takes longer than 500 ms and
// closes itself when the count reaches the total; it has no cancel button. Modal, like the
// export's window.
class LoaderProgressDialog : public QObject, public LoaderProgress
{
    Q_OBJECT
public:
    LoaderProgressDialog(const QString &label, QWidget *parent);
    ~LoaderProgressDialog() override;

    // Also processes pending events.
    void step() override;
    void setText(const QString &text) override;
    void setTotal(U32 total) override;
    // Starts the 500 ms wait afresh unless the window already shows.
    void resetCount() override;
    void finish() override;
    // Hides the window and stops its clock while the load waits for a question; the next
    // step() shows it again once the load has taken 500 ms.
    void pause();

    int count() const { return _count; }
    // Borrowed, for tests.
    QProgressDialog *window() const { return _dialog; }

private:
    QProgressDialog *_dialog;
    int _count = 0;
};
