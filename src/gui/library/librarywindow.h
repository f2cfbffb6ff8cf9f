#pragma once

#include <QWidget>

class LibraryModel;
class QPushButton;
class QTreeView;

// The library: every song the registry knows with its mixes, in a tree (LibraryModel). A
// double click, Enter or "Open" asks for the row's file to be opened; "Forget" removes the
// row's entry from the registry. The window that shows it does the loading.
//
// Threads: GUI thread.
class LibraryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit LibraryWindow(QWidget *parent = nullptr);

    LibraryModel *model() const { return _model; }
    QTreeView *view() const { return _view; }

    // Reads the registry again (it changes with every song opened or mix saved).
    void reload();

signals:
    void openRequested(QString file);

protected:
    // Delete in the list forgets the current row.
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void openCurrent();
    void forgetCurrent();
    void updateButtons();

    LibraryModel *_model;
    QTreeView *_view;
    QPushButton *_openButton;
    QPushButton *_forgetButton;
};
