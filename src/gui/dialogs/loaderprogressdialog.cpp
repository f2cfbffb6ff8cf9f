#include "gui/dialogs/loaderprogressdialog.h"

#include <QCoreApplication>
#include <QProgressDialog>

#include <algorithm>
#include <climits>

LoaderProgressDialog::LoaderProgressDialog(const QString &label, QWidget *parent)
    : _dialog(new QProgressDialog(label, QString(), 0, 1000, parent))
{
    _dialog->setWindowTitle("Zelk");
    _dialog->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _dialog->setMaximumSize(400, 150);
    // It lets events through while the song loads: no other window may start a load or edit
    // the song meanwhile.
    _dialog->setWindowModality(Qt::ApplicationModal);
    _dialog->setMinimumDuration(500);
    // The window lives as long as the document; without this the toolkit would show it
    // 500 ms after construction, load or no load.
    _dialog->reset();
}

LoaderProgressDialog::~LoaderProgressDialog()
{
    delete _dialog;
}

void LoaderProgressDialog::step()
{
    ++_count;
    // Past the total the toolkit would show the window that the total just closed.
    if (_count <= _dialog->maximum())
        _dialog->setValue(_count);
    QCoreApplication::processEvents();
}

void LoaderProgressDialog::setText(const QString &text)
{
    _dialog->setLabelText(text);
}

void LoaderProgressDialog::setTotal(U32 total)
{
    _dialog->setMaximum(int(std::min<U32>(total, INT_MAX)));
}

void LoaderProgressDialog::resetCount()
{
    _count = 0;
    // The value at the minimum starts the toolkit's clock for the 500 ms.
    _dialog->setValue(0);
}

void LoaderProgressDialog::finish()
{
    _dialog->reset();
}

void LoaderProgressDialog::pause()
{
    // Also stops the toolkit's timer that would show the window over the question.
    _dialog->reset();
}
