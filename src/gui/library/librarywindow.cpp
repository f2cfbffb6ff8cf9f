/*
 * Shows the library model in a tree and turns clicks and keys into an open request or the removal
 * of an entry. Both actions work on the view's current row, and updateButtons() matches the
 * buttons to it. A model reset clears the current row, so reload() and forgetCurrent() each expand
 * the tree and choose a row again afterwards.
 */
#include "gui/library/librarywindow.h"

#include "gui/library/librarymodel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

LibraryWindow::LibraryWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), _model(new LibraryModel(this)), _view(new QTreeView(this)),
      _openButton(new QPushButton(tr("Open"), this)), _forgetButton(new QPushButton(tr("Forget"), this))
{
    setWindowTitle(tr("Library"));
    setAccessibleName(tr("Library"));
    _view->setModel(_model);
    _view->setAccessibleName(tr("Songs and mixes"));
    _view->setUniformRowHeights(true);
    _view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _view->setTextElideMode(Qt::ElideMiddle);
    _view->setAllColumnsShowFocus(true);
    _view->header()->setSectionResizeMode(QHeaderView::Interactive);
    _view->header()->setStretchLastSection(true);
    _view->setColumnWidth(LibraryModel::TITLE, 220);
    _view->setColumnWidth(LibraryModel::CREATOR, 140);
    _view->setColumnWidth(LibraryModel::LENGTH, 60);
    _forgetButton->setToolTip(tr("Remove the entry from the list of known songs; the file stays"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(_forgetButton);
    buttons->addWidget(_openButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_view);
    layout->addLayout(buttons);
    resize(640, 400);

    // Enter, Return and a double click (per the style) all activate.
    connect(_view, &QAbstractItemView::activated, this, [this] { openCurrent(); });
    connect(_openButton, &QPushButton::clicked, this, &LibraryWindow::openCurrent);
    connect(_forgetButton, &QPushButton::clicked, this, &LibraryWindow::forgetCurrent);
    _view->installEventFilter(this);
    auto *closeKey = new QShortcut(QKeySequence::Cancel, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    // Covers resets that others start through model(), which bypass this window's reload().
    connect(_model, &QAbstractItemModel::modelReset, this, &LibraryWindow::updateButtons);
    // Comes last, as it uses the view, its model and both buttons.
    reload();
}

bool LibraryWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == _view && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->matches(QKeySequence::Delete)) {
        forgetCurrent();
        // Returning true consumes the key press, so the tree does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void LibraryWindow::reload()
{
    _model->reload();
    _view->expandAll();
    if (_model->rowCount() > 0)
        _view->setCurrentIndex(_model->index(0, 0));
    // The selection model exists once setModel() has run. As reload() runs repeatedly, the unique
    // connection keeps updateButtons() from being called several times per change.
    connect(_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &LibraryWindow::updateButtons, Qt::UniqueConnection);
    updateButtons();
}

void LibraryWindow::updateButtons()
{
    const QModelIndex current = _view->currentIndex();
    _openButton->setEnabled(current.isValid() && !_model->isMissing(current));
    _forgetButton->setEnabled(current.isValid());
}

void LibraryWindow::openCurrent()
{
    const QModelIndex current = _view->currentIndex();
    // A missing file would only fail to load; it stays greyed with its tool tip.
    if (current.isValid() && !_model->isMissing(current))
        emit openRequested(_model->fileAt(current));
}

void LibraryWindow::forgetCurrent()
{
    const QModelIndex current = _view->currentIndex();
    if (!current.isValid())
        return;
    // Taken before forget(), whose reset makes current invalid. For a mix it is the song's row, so
    // the selection lands at top level.
    const int row = current.parent().isValid() ? current.parent().row() : current.row();
    _model->forget(current);
    _view->expandAll();
    // The entry that moved up takes over the selection. After forgetting the last of five, row 4
    // is cut to 3; with an empty list nothing is selected and both buttons go grey.
    if (_model->rowCount() > 0)
        _view->setCurrentIndex(_model->index(std::min(row, _model->rowCount() - 1), 0));
    updateButtons();
}
