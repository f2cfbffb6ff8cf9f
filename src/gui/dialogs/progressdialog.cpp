#include "gui/dialogs/progressdialog.h"

#include <QCoreApplication>
#include <QProgressDialog>

ProgressDialog::ProgressDialog(const QString &label, QWidget *parent)
    : _dialog(new QProgressDialog(label, tr("Abort"), 0, 1000, parent))
{
    _dialog->setWindowTitle(label);
    _dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _dialog->setMaximumSize(400, 150);
    _dialog->setWindowModality(Qt::ApplicationModal);
    _dialog->setMinimumDuration(200);
    // The toolkit would show the window 200 ms after construction even if the job never
    // started; the job's first setProgress starts the clock instead.
    _dialog->reset();
    connect(_dialog, &QProgressDialog::canceled, this, &ProgressDialog::cancelled);
}

ProgressDialog::~ProgressDialog()
{
    delete _dialog;
}

void ProgressDialog::setCancelCallback(CancelCallback *callback)
{
    _cancel = callback;
}

void ProgressDialog::setTotal(int total)
{
    _dialog->setMaximum(total);
}

void ProgressDialog::setProgress(int progress)
{
    _dialog->setValue(progress);
    QCoreApplication::processEvents();
}

void ProgressDialog::cancelled()
{
    if (_cancel)
        _cancel->cancel();
}
