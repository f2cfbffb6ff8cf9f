#pragma once

#include <QDialog>
#include <QString>

class QTextEdit;
class Song;

// The built-in help: a read-only page of HTML with the window's pictures, followed by the
// song's copyright notice. The notice comes from the song file, so the view loads nothing
// but the program's own pictures and data: URLs (no local files, no network).
//
// Threads: GUI thread only.
class HelpBrowser : public QDialog
{
    Q_OBJECT

public:
    explicit HelpBrowser(QWidget *parent = nullptr, Qt::WindowFlags flags = {});

    // The page followed by the song's "CopyrightNotice" option, when it has one.
    void setSong(const Song *s);

    // The window's keys, an HTML table made from its commands, for the page's "Keys" section.
    void setKeyList(const QString &html);

    // The built-in page, its key list left out.
    static QString helpPage();
    // Borrowed, for tests.
    QTextEdit *view() const { return _view; }

private:
    // The built-in page with the key list, then the notice.
    QString page() const;

    QTextEdit *_view;
    QString _keyList;
    QString _notice;
};
