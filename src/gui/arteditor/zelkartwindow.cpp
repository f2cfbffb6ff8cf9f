/*
 * Builds the art editor's main window and connects its parts: the song view, the file and section
 * actions, the key router and the editor. The load and save buttons run commands from the same
 * table that the key router is given, while reset and the mix choice call the file actions
 * directly. When the document reports a changed song, slotSongChanged() brings the view, title and
 * buttons in line with it. The order of construction matters, because later parts are handed
 * pointers to earlier ones.
 */
#include "gui/arteditor/zelkartwindow.h"

#include "doc/zelkdoc.h"
#include "gui/arteditor/artdialogs.h"
#include "gui/arteditor/arteditor.h"
#include "gui/commands/mixhistory.h"
#include "gui/views/grid.h"
#include "gui/widgets/pictures.h"
#include "gui/widgets/transportbutton.h"
#include "gui/windows/keyrouter.h"
#include "gui/windows/sectionactions.h"
#include "model/song.h"
#include "songfile/saveflags.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>

ZelkArtWindow::ZelkArtWindow(ZelkDoc *doc, QWidget *parent, Qt::WindowFlags flags)
    : ZelkArtWindow(doc, new WindowDialogs, new ArtDialogs, parent, flags)
{}

ZelkArtWindow::ZelkArtWindow(ZelkDoc *doc, WindowDialogs *dialogs, ArtDialogs *artDialogs, QWidget *parent,
                             Qt::WindowFlags flags)
    : QMainWindow(parent, flags), _doc(doc), _dialogs(dialogs), _history(std::make_unique<MixHistory>(*doc))
{
    setWindowTitle("Zelk Art Editor");
    setWindowIcon(QIcon(loadPicture(":/gui_images/icon.xpm")));
    QPalette background = palette();
    background.setBrush(QPalette::Window, QBrush(loadPicture(":/gui_images/metal.xpm")));
    setPalette(background);
    // Has to run before the actions and the editor are made, as they take _view and _exportButton.
    layoutWindow();

    _commands.setContext({.hasSong = [this] { return hasSong(); },
                          .isBusy = [this] { return _doc->isBusy(); },
                          .takeFocus = [this] { setFocus(); }});
    // Two of these hooks use _editor, which is created further down. They capture this and read
    // the member when called, so neither may be called before the editor exists.
    _files = new SongFileActions(_doc, _history.get(), _dialogs.get(), &_commands, this,
                                 {.stopPlayback = {},
                                  .canSave = {},
                                  .hasOtherChanges = [this] { return _editor->isModified(); },
                                  .changesSettled = [this] { _editor->clearModified(); },
                                  .opened = {}});
    _sections = new SectionActions(_doc, _history.get(), _dialogs.get(), &_commands, _view->locator(), this);
    _editor = new ArtEditor(_doc, _view, _exportButton, _dialogs.get(), _files, this, artDialogs);

    connect(_doc, &ZelkDoc::songChanged, this, &ZelkArtWindow::slotSongChanged);
    // Buttons with a command run it through the table, as its keys do.
    connect(_loadButton, &QPushButton::clicked, this, [this] { _commands.run("Open"); });
    connect(_saveButton, &QPushButton::clicked, this, [this] { _commands.run("Save"); });
    connect(_resetButton, &QPushButton::clicked, _files, &SongFileActions::reset);
    // The choice starts on the press, so the button is raised by hand instead of waiting for the
    // release. When chooseMix() returns false, the window is brought back in line with the
    // document here.
    connect(_mixButton, &QPushButton::pressed, this, [this] {
        _mixButton->setDown(false);
        if (!_files->chooseMix(_mixButton))
            slotSongChanged();
    });
    setAcceptDrops(true);
    _keys = new KeyRouter(this, _doc, &_commands);
    // Comes last because it needs _files for the flags and _view and the buttons for the first
    // slotSongChanged().
    setSettings(WindowSettings());
}

ZelkArtWindow::~ZelkArtWindow()
{
    // Members are destroyed after this body, so the router is gone before _commands, to which it
    // holds a pointer.
    delete _keys;
}

void ZelkArtWindow::layoutWindow()
{
    ButtonPictures &p = _pictures;
    _loadButton = p.makeButton("buttons", "load", "png", true, tr("Load songs and mixes"));
    _saveButton = p.makeButton("buttons", "save", "xpm", true, tr("Save the whole song"));
    _resetButton = p.makeButton("buttons", "reset", "png", true, tr("Reset the mix to its original state"));
    _mixButton = p.makeButton("buttons", "mix", "xpm", true, tr("Select different mixes within a song"));
    _exportButton =
        p.makeButton("buttons", "export", "xpm", true, tr("Export the song's pictures and options"));
    _view = new SongView(_doc);
    setCentralWidget(_view);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(3);
    for (QWidget *button : {_loadButton, _saveButton, _resetButton, _mixButton, _exportButton})
        buttons->addWidget(button);
    buttons->addStretch(1000);
    auto *left = new QVBoxLayout;
    left->addLayout(buttons);
    left->addStretch(300);
    _view->setFooter(left, new QVBoxLayout);
    setTabOrder(_view->grid(), _loadButton);
    // These buttons need a song, so they stay hidden until slotSongChanged() finds one.
    for (QWidget *w : {_saveButton, _resetButton, _mixButton, _exportButton})
        w->hide();
}

void ZelkArtWindow::setSettings(const WindowSettings &settings)
{
    // The OR only adds SAVE_CHAINED; the flags that were asked for stay set.
    _files->setSaveFlags(settings.saveFlags | SAVE_CHAINED);
    slotSongChanged();
}

void ZelkArtWindow::load(QString file, bool showErrors)
{
    _files->load(file, showErrors);
}

QString ZelkArtWindow::lastLoadError() const
{
    return _files->lastLoadError();
}

bool ZelkArtWindow::isSongModified() const
{
    return _editor->isModified();
}

bool ZelkArtWindow::hasSong() const
{
    // A song without an active mix counts as no song, so the commands, view and buttons treat both
    // cases alike.
    return _doc->song() != nullptr && _doc->song()->activeMix() != nullptr;
}

void ZelkArtWindow::slotLoad()
{
    _files->openDialog();
}

void ZelkArtWindow::slotSave()
{
    _files->save();
}

void ZelkArtWindow::slotSongChanged()
{
    const Song *song = hasSong() ? _doc->song() : nullptr;
    _view->setSong(song);
    if (song)
        setWindowTitle(song->name());
    for (QWidget *w : {_saveButton, _resetButton, _exportButton})
        w->setVisible(song != nullptr);
    // The choice needs at least two mixes: with one the button stays hidden, with two it appears.
    _mixButton->setVisible(song != nullptr && song->mixes()->size() > 1);
}

void ZelkArtWindow::keyPressEvent(QKeyEvent *e)
{
    if (_keys->handleKey(e))
        e->accept();
    else
        QMainWindow::keyPressEvent(e);
}

bool ZelkArtWindow::event(QEvent *e)
{
    // While the document is busy the || stops before settleUnsavedChanges(), so nothing is asked
    // and the close is refused. Otherwise a false result refuses it. An ignored close event leaves
    // the window open, and returning true ends its handling here.
    if (e->type() == QEvent::Close && (_doc->isBusy() || !_files->settleUnsavedChanges())) {
        e->ignore();
        return true;
    }
    return QMainWindow::event(e);
}

void ZelkArtWindow::dragEnterEvent(QDragEnterEvent *e)
{
    SongFileActions::acceptFileDrag(e);
}

void ZelkArtWindow::dropEvent(QDropEvent *e)
{
    SongFileActions::postDroppedFile(e);
}
