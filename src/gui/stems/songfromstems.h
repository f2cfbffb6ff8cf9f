#pragma once

#include "gui/stems/songbuilderdialog.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QWidget;

class WindowCommands;

// The player window's way to a new song from stems: the "New Song from Stems…" command (on the
// Open button's menu) asks for a folder of stems, and a drop of stems onto the window (a folder,
// several files or a stem file) goes straight to the song builder. The song built opens in the
// player through load.
class SongFromStems : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *COMMAND = "New Song from Stems…";

    SongFromStems(QWidget *window, WindowCommands *commands, std::function<void(const QString &file)> load);

    // Opens the builder on inputs and starts the analysis.
    void open(const QStringList &inputs);
    // Asks for a folder of stems, then opens the builder on it.
    void chooseFolder();
    // Whether dropped files are stems for the builder rather than a song or mix to open.
    static bool isStemDrop(const QStringList &files);
    // The builder while it is open; null otherwise.
    SongBuilderDialog *builder() const { return _builder; }

private:
    QWidget *_window;
    std::function<void(const QString &file)> _load;
    QPointer<SongBuilderDialog> _builder;
};
