/*
 * Leads from a window command or a set of inputs to the song builder, and passes the finished file
 * to the _load callback. chooseFolder() ends in open(), which keeps one builder at most. A busy
 * builder is raised and the new inputs are dropped; an idle one is deleted and replaced.
 */
#include "gui/stems/songfromstems.h"

#include "gui/stems/songbuilderdialog.h"
#include "gui/windows/windowcommands.h"

#include <QFileDialog>
#include <QFileInfo>

SongFromStems::SongFromStems(QWidget *window, WindowCommands *commands,
                             std::function<void(const QString &file)> load)
    : QObject(window), _window(window), _load(std::move(load))
{
    commands->add({.name = COMMAND,
                   .help = tr("Make a new song from a folder of stems"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { chooseFolder(); }});
}

void SongFromStems::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(_window, tr("New Song from Stems"));
    if (!folder.isEmpty())
        open({folder});
}

void SongFromStems::open(const QStringList &inputs)
{
    // One builder at a time: a second request replaces one that has not started building.
    if (_builder && _builder->busy()) {
        _builder->raise();
        return;
    }
    delete _builder;
    _builder = new SongBuilderDialog(inputs, _window);
    // The dialog deletes itself when closed, and the QPointer then turns null, so builder() does
    // not return a dead one.
    _builder->setAttribute(Qt::WA_DeleteOnClose);
    connect(_builder, &SongBuilderDialog::songBuilt, this, [this](const QString &file) {
        if (_builder)
            _builder->close();
        _load(file);
    });
    _builder->show();
    _builder->analyse();
}

bool SongFromStems::isStemDrop(const QStringList &files)
{
    if (files.size() > 1)
        return true;
    if (files.size() != 1)
        return false;
    // A single file counts only by its ending: Mix.STEM.MP4 does, song.zlk does not.
    const QFileInfo info(files.front());
    return info.isDir() || info.fileName().endsWith(".stem.mp4", Qt::CaseInsensitive);
}
