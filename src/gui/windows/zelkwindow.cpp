/*
 * Builds the player window and joins its widgets to the objects that do the work. Buttons and keys
 * mostly go through the command table, transport signals go to the transport controller, and
 * clicks in the grid go to the mix history. Changes come back as signals: the controller's
 * position and playing state are shown here, and slotSongChanged() sets up the whole window again
 * from the document. Which buttons show depends on the song's options, and some commands in turn
 * ask whether their button is hidden. The constructor's order matters, since later objects take
 * earlier ones as arguments.
 */
#include "gui/windows/zelkwindow.h"

#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "gui/commands/mixhistory.h"
#include "gui/desktop/mediacontrolsbridge.h"
#include "gui/desktop/pagelink.h"
#include "gui/dialogs/helpbrowser.h"
#include "gui/stems/songfromstems.h"
#include "gui/transport/transportcontroller.h"
#include "gui/views/grid.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/display.h"
#include "gui/widgets/letterbutton.h"
#include "gui/widgets/linedframe.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/pictures.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/tempopitchpanel.h"
#include "gui/widgets/transportbutton.h"
#include "gui/windows/keyrouter.h"
#include "gui/windows/practicecontroller.h"
#include "gui/windows/sectionactions.h"
#include "gui/windows/windowdesktoplinks.h"
#include "model/song.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QUndoStack>
#include <QUrl>

#include <vector>

namespace {

Logger &windowLog()
{
    return Logger::getLogger("zelk.mainwindow");
}

} // namespace

ZelkWindow::ZelkWindow(ZelkDoc *doc, QWidget *parent, Qt::WindowFlags flags)
    : ZelkWindow(doc, new WindowDialogs, parent, flags)
{}

// The window keeps dialogs in a smart pointer, so the caller hands over an object made with new
// and must not delete it. The other constructor does just that with the standard dialogs. The
// helper objects made below only borrow the pointer.
ZelkWindow::ZelkWindow(ZelkDoc *doc, WindowDialogs *dialogs, QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags), _doc(doc), _dialogs(dialogs)
{
    ZELK_ASSERT(doc != nullptr);
    ZELK_ASSERT(dialogs != nullptr);
    _history = std::make_unique<MixHistory>(*_doc);

    setWindowTitle("Zelk");
    setWindowIcon(QIcon(loadPicture(":/gui_images/icon.xpm")));
    QPalette background = palette();
    background.setBrush(QPalette::Window, QBrush(loadPicture(":/gui_images/metal.xpm")));
    setPalette(background);
    // Must come before the helpers are made: they are given the buttons, the view and the meter
    // frame as plain pointers, which are set in here.
    layoutWindow();

    // The table calls these at every trigger, so they answer for the song and the document of that
    // moment, not of now.
    _commands.setContext({.hasSong = [this] { return hasSong(); },
                          .isBusy = [this] { return _doc->isBusy(); },
                          .takeFocus = [this] { setFocus(); }});
    _transport = new TransportController(_doc, this);
    // Two hooks rely on objects made further down: slotLoad() needs _files, and the stems command
    // is looked up by name. That works because they run only when a menu entry is chosen.
    // Dismissing the menu yields no action, hence the check on chosen.
    _links =
        new WindowDesktopLinks(this, _doc, trackList(),
                               {[this](const QString &file) { load(file, true); }, [this] { slotLoad(); },
                                [this](QMenu *menu, const QPoint &at) {
                                    if (QAction *chosen = _dialogs->chooseFromMenu(menu, at))
                                        chosen->trigger();
                                },
                                [this] { _commands.run(SongFromStems::COMMAND); }});
    // The opened hook uses _links, which therefore exists already. canSave asks isHidden() and not
    // isVisible(), because isVisible() is also false for every button while the window itself is
    // not on screen.
    _files = new SongFileActions(_doc, _history.get(), _dialogs.get(), &_commands, this,
                                 {.stopPlayback = [this] { _transport->pause(); },
                                  .canSave = [this] { return !_saveButton->isHidden(); },
                                  .hasOtherChanges = {},
                                  .changesSettled = {},
                                  .opened = [this](const QString &file) { _links->opened(file); }});
    _links->registerCommands(&_commands, _loadButton);
    _stems = new SongFromStems(this, &_commands, [this](const QString &file) { _files->load(file, true); });
    _sections = new SectionActions(_doc, _history.get(), _dialogs.get(), &_commands, _view->locator(), this);
    _practice = new PracticeController(_doc, _dialogs.get(), &_commands, _view, _sections, _sideButton,
                                       _tempoPitchPanel, _mixButton, this);
    // The window's own commands join the table after those of the helpers. Since forKey() takes
    // the first match, a helper's binding registered above wins over one given here for the same
    // key.
    registerCommands();
    _mediaControls = new MediaControlsBridge(this, _doc, _transport, &_commands, _meterFrame);

    _helpBrowser = new HelpBrowser(this, Qt::Window);
    // The list is a finished string, not a view of the table. A command registered after this line
    // would work but be missing from the help.
    _helpBrowser->setKeyList(_commands.keyListHtml());
    _helpBrowser->hide();

    connectViews();
    connectTransport();
    setKeyboardOrder();

    _slider->setEnabled(false);
    for (TransportButton *b : {_startButton, _rewindButton, _playButton, _fastForwardButton, _endButton})
        b->setEnabled(false);
    // There is no song yet, so the buttons that act on one start hidden. slotSongChanged() decides
    // on them again; load and help are left out because they work without a song.
    for (QWidget *w : {_wwwButton, _saveButton, _resetButton, _mixButton, _phoneButton, _exportButton})
        w->hide();
    _slider->setToolTip(tr("Sets the song position"));
    setAcceptDrops(true);
    // Sees the keys and clicks for every widget of this window before they do.
    _keys = new KeyRouter(this, _doc, &_commands);

    windowLog().info("Initialising doc audio");
    // A failure is reported and the constructor carries on, so the window still opens when the
    // audio device does not.
    try {
        _doc->initAudio();
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Unable to initialise audio device"), e.message());
    }
}

ZelkWindow::~ZelkWindow()
{
    // Before the widgets it watches go.
    delete _keys;
}

void ZelkWindow::layoutWindow()
{
    ButtonPictures &p = _pictures;
    _loadButton = p.makeButton("buttons", "load", "png", true, tr("Load songs and mixes"));
    _saveButton = p.makeButton("buttons", "save", "xpm", true, tr("Save mixes"));
    _resetButton = p.makeButton("buttons", "reset", "png", true, tr("Reset the mix to its original state"));
    _mixButton = p.makeButton("buttons", "mix", "xpm", true, tr("Select different mixes within a song"));
    // Help has no inactive picture of its own: the active one is passed for the first two states.
    QPixmap *help = p.picture(":/gui_images/buttons/help_active.xpm");
    _helpButton = new TransportButton(help, help, p.picture(":/gui_images/buttons/help_highlighted.xpm"));
    _helpButton->setToolTip(tr("Show help"));
    _exportButton =
        p.makeButton("buttons", "export", "xpm", true, tr("Exports the current mix as a WAV file"));
    _wwwButton = p.makeButton("buttons", "www", "xpm", true, tr("Open a web page for the song"));
    _phoneButton =
        p.makeButton("buttons", "phone", "png", true, tr("Make a ringtone and send it to your phone"));
    _startButton =
        p.makeButton("transport", "start", "xpm", false, tr("Reset the song position to the start"));
    _rewindButton = p.makeButton("transport", "rewind", "xpm", false, tr("Rewind through the song"));
    _playButton = p.makeButton("transport", "play", "xpm", false, tr("Switch between pause and play"));
    _fastForwardButton =
        p.makeButton("transport", "fast_forward", "xpm", false, tr("Fast forward through the song"));
    _endButton = p.makeButton("transport", "end", "xpm", false, tr("Reset the song position to the end"));
    // Both pictures are kept because one button serves for play and pause; showPlaying() swaps
    // them.
    _playImage = p.picture(":/gui_images/transport/play_active.xpm");
    _pauseImage = p.picture(":/gui_images/transport/pause_active.xpm");

    _view = new SongView(_doc);
    setCentralWidget(_view);

    auto *fileButtons = new QVBoxLayout;
    auto *rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const auto &row : {std::vector<QWidget *>{_loadButton, _saveButton, _resetButton, _mixButton},
                            std::vector<QWidget *>{_helpButton, _exportButton, _wwwButton, _phoneButton}}) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(3);
        for (QWidget *button : row)
            line->addWidget(button);
        // The stretch takes the width left over, so the buttons stay packed to the left when a
        // song hides some of them.
        line->addStretch(1000);
        rows->addLayout(line);
    }
    fileButtons->addLayout(rows);
    fileButtons->addStretch(300);

    auto *transport = new QVBoxLayout;
    _slider = new Slider;
    transport->addWidget(_slider);
    auto *counters = new QHBoxLayout;
    _display = new widgets::Display;
    counters->addWidget(_display);
    counters->addSpacing(10);
    _tempoPitchPanel = new TempoPitchPanel;
    counters->addWidget(_tempoPitchPanel);
    // The side of an A/B comparison: shown while a mix is chosen to compare with.
    counters->addSpacing(6);
    // Handed to the practice controller, along with the tempo and pitch panel; nothing in this
    // class shows it again.
    _sideButton = new LetterButton("A", QColor(60, 120, 200));
    _sideButton->hide();
    counters->addWidget(_sideButton, 0, Qt::AlignVCenter);
    counters->addStretch(300);
    counters->addSpacing(10);
    auto *buttonFrame = new RoundedFrame;
    auto *buttons = new QHBoxLayout(buttonFrame);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(4);
    buttons->addSpacing(2);
    for (QWidget *button : {_startButton, _rewindButton, _playButton, _fastForwardButton, _endButton})
        buttons->addWidget(button);
    buttons->addSpacing(2);
    counters->addWidget(buttonFrame);
    counters->addStretch(300);
    counters->addSpacing(10);
    _meterFrame = new MeterFrame;
    counters->addWidget(_meterFrame);
    transport->addLayout(counters);
    _view->setFooter(fileButtons, transport);
}

void ZelkWindow::setKeyboardOrder()
{
    // The grid first, then the buttons as they read, the position, the transport and the
    // volume.
    const QList<QWidget *> order{grid(),        _loadButton,
                                 _saveButton,   _resetButton,
                                 _mixButton,    _helpButton,
                                 _exportButton, _wwwButton,
                                 _phoneButton,  _slider,
                                 _startButton,  _rewindButton,
                                 _playButton,   _fastForwardButton,
                                 _endButton,    _meterFrame->volumeSlider()};
    // setTabOrder() links one pair at a time, so each call must start from the widget the last one
    // ended with: grid to load, load to save, and so on, 15 calls for the 16 widgets. Hidden
    // buttons keep their place in the chain and Qt passes over them, so the order holds when a
    // song shows them.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void ZelkWindow::registerCommands()
{
    // Any modifiers are accepted, so Shift+Space plays too. needsSong keeps its default of true:
    // without a song with an active mix the key passes on.
    _commands.add({.name = "Play/Pause",
                   .keys = {{Qt::Key_Space, {}, KeyBinding::AnyModifiers}},
                   .help = tr("Play or pause"),
                   .takesFocus = false,
                   .run = [this] { _transport->togglePlayback(); }});
    // Follows the help button, which a song can hide.
    _commands.add({.name = "Help",
                   .keys = {{Qt::Key_F1, {}, KeyBinding::AnyModifiers}},
                   .help = tr("Show help"),
                   .needsSong = false,
                   .takesFocus = false,
                   .enabled = [this] { return !_helpButton->isHidden(); },
                   .run = [this] { slotHelp(); }});
    // Closes the window as its title bar's button does, asking about a modified mix first.
    _commands.add({.name = "Quit",
                   .keys = {{Qt::Key_Q, Qt::ControlModifier}},
                   .help = tr("Quit"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { close(); }});
}

void ZelkWindow::connectViews()
{
    connect(_doc, &ZelkDoc::songChanged, this, &ZelkWindow::slotSongChanged);
    connect(_doc, &ZelkDoc::levelsChanged, _meterFrame, &MeterFrame::setLevels);
    // A click opens the file dialog; the recent files and the library are on the menu.
    // Buttons with a command run it through the table, as its keys do.
    auto command = [this](const char *name) { return [this, name] { _commands.run(name); }; };
    // The result of run() is dropped, so a click made while the document is busy simply does
    // nothing.
    connect(_loadButton, &QPushButton::clicked, this, command("Open"));
    _loadButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_loadButton, &QWidget::customContextMenuRequested, this,
            [this] { _links->showOpenMenu(_loadButton); });
    connect(_resetButton, &QPushButton::clicked, _files, &SongFileActions::reset);
    // Its menu opens on the press; the button's release never comes while the menu has the mouse.
    connect(_mixButton, &QPushButton::pressed, this, [this] {
        _mixButton->setDown(false);
        // False means the user cancelled at the question about the modified mix. The window is
        // then set up again from the document, whose mix is still the old one.
        if (!_files->chooseMix(_mixButton))
            slotSongChanged();
    });
    connect(_saveButton, &QPushButton::clicked, this, command("Save"));
    connect(_phoneButton, &QPushButton::clicked, this, [this] {
        _dialogs->information(tr("ZELK Custom Ringtones"),
                              tr("ZELK Custom Ringtones are not available on this song.\n\n"
                                 "Look on the ZELK web site for details of forthcoming releases that let you "
                                 "make ringtones from your mixes."));
    });
    connect(_wwwButton, &QPushButton::clicked, this, &ZelkWindow::slotWWW);
    connect(_helpButton, &QPushButton::clicked, this, command("Help"));
    connect(_exportButton, &QPushButton::clicked, _files, &SongFileActions::exportAudio);
    connect(banner(), &BandPhotoFrame::clicked, this, &ZelkWindow::slotBannerWWW);
    // Edits made in the views go to the history and not straight to the document. Grid::clicked is
    // overloaded, so qOverload picks the signal whose arguments fit togglePart().
    connect(grid(), qOverload<QString, U32, QString>(&Grid::clicked), _history.get(),
            &MixHistory::togglePart);
    // Only a finished change is set through setLevels(); the drag signal below goes to
    // previewLevels() with the same track name and levels.
    connect(grid(), &Grid::levelsChanged, this,
            [this](GridController *gc) { _history->setLevels(gc->levels(), gc->track()->name()); });
    // A point of a volume line is being dragged: playback follows it at once.
    connect(grid(), &Grid::levelsDragged, this,
            [this](GridController *gc) { _history->previewLevels(gc->levels(), gc->track()->name()); });
    // The track list accepts clicks without a song, so hasSong() is asked first. The grid is told
    // only when switchTrack() reports success.
    connect(trackList(), qOverload<QString>(&TrackList::clicked), this, [this](const QString &track) {
        if (hasSong() && _history->switchTrack(track))
            grid()->trackChanged(track);
    });
    connect(_meterFrame, &MeterFrame::volumeChanged, _doc, &ZelkDoc::setVolume);
}

void ZelkWindow::connectTransport()
{
    TransportController *t = _transport;
    connect(t, &TransportController::positionShown, this, &ZelkWindow::showPosition);
    connect(t, &TransportController::playingChanged, this, &ZelkWindow::showPlaying);
    connect(t, &TransportController::error, this,
            [this](const QString &title, const QString &text) { _dialogs->warning(title, text); });
    connect(_startButton, &QPushButton::clicked, t, &TransportController::toStart);
    // Winding lasts from press to release, so each press needs its matching stop with the same
    // direction; a clicked signal would come only at the end.
    connect(_rewindButton, &QPushButton::pressed, t, [t] { t->startWinding(TransportController::REWIND); });
    connect(_rewindButton, &QPushButton::released, t, [t] { t->stopWinding(TransportController::REWIND); });
    connect(_playButton, &QPushButton::clicked, this, [this] { _commands.run("Play/Pause"); });
    connect(_fastForwardButton, &QPushButton::pressed, t,
            [t] { t->startWinding(TransportController::FAST_FORWARD); });
    connect(_fastForwardButton, &QPushButton::released, t,
            [t] { t->stopWinding(TransportController::FAST_FORWARD); });
    connect(_endButton, &QPushButton::clicked, t, &TransportController::toEnd);
    // The slider has its own values, fewer than the frames of a very long song.
    connect(_slider, &Slider::sliderPressed, t, &TransportController::startScrolling);
    connect(_slider, &Slider::valueChanged, t,
            [this, t](int value) { t->scrollTo(_sliderScale.frame(value)); });
    connect(_slider, &Slider::sliderReleased, t,
            [this, t](int value) { t->endScrolling(_sliderScale.frame(value)); });
    // The position line's frames come as a U32 in the int of the signals.
    connect(grid(), &Grid::positionLineGrabbed, t, &TransportController::startScrolling);
    // The cast undoes the passage through int. Frame 3,000,000,000 arrives as -1,294,967,296, and
    // U32() turns it back into 3,000,000,000.
    connect(grid(), &Grid::positionLineChanged, t, [t](int frame) { t->scrollTo(U32(frame)); });
    connect(grid(), &Grid::positionLineReleased, t, [t](int frame) { t->endScrolling(U32(frame)); });
    connect(_view->locator(), &GridLocatorDisplay::doubleClicked, t, &TransportController::jumpToSection);
    connect(_sections, &SectionActions::jumpRequested, t, &TransportController::jumpToSection);
}

void ZelkWindow::attachMediaControls(MprisService *controls)
{
    _mediaControls->attach(controls);
}

void ZelkWindow::setSettings(const WindowSettings &settings)
{
    _settings = settings;
    _files->setSaveFlags(settings.saveFlags);
    // The saveButton setting helps decide whether the save button shows, so the buttons are worked
    // out again even though the song is the same.
    slotSongChanged();
}

void ZelkWindow::load(QString file, bool showErrors)
{
    _files->load(file, showErrors);
}

QString ZelkWindow::lastLoadError() const
{
    return _files->lastLoadError();
}

QString ZelkWindow::startFolder(windowmemory::Dialog dialog) const
{
    return _files->startFolder(dialog);
}

bool ZelkWindow::hasSong() const
{
    // Both parts are needed: a song whose active mix is null counts as no song here, for the
    // commands and in slotSongChanged().
    return _doc->song() != nullptr && _doc->song()->activeMix() != nullptr;
}

void ZelkWindow::showPosition(U32 position)
{
    grid()->setPosition(position);
    _display->setPosition(position);
    // The slider does not count in frames, so the position is scaled to its range first; the
    // slider's own signals are scaled back with frame().
    _slider->setValue(_sliderScale.value(position));
}

void ZelkWindow::showPlaying(bool playing)
{
    _meterFrame->reset();
    _playButton->setActiveImage(playing ? _pauseImage : _playImage);
}

void ZelkWindow::slotLoad()
{
    _files->openDialog();
}

void ZelkWindow::slotSave()
{
    _files->save();
}

void ZelkWindow::slotHelp()
{
    // Without a song the address is empty and the built-in help shows. The null near means that a
    // refused page is only logged, since the user gets the built-in help anyway.
    const QString url = hasSong() ? _doc->song()->options()->get("HelpURL") : QString();
    // The built-in help stands in for a page that is refused.
    if (url.isEmpty() || !openPage(url, nullptr))
        _helpBrowser->show();
}

bool ZelkWindow::openPage(const QString &value, QWidget *near)
{
    const QString file = _doc->songFileName();
    const PageLink link = resolvePageLink(value, QFileInfo(file).absolutePath());
    // A page is resolved against the folder of the song file, so a document without a file name
    // opens nothing even if the link itself was accepted. For "help.html" the reason then reads
    // "No folder for the page help.html".
    if (link.kind == PageLink::Refused || file.isEmpty()) {
        const QString reason =
            link.kind == PageLink::Refused ? link.reason : "No folder for the page " + value;
        windowLog().warn(reason);
        if (near)
            _dialogs->notice(tr("The song's page was not opened: %1").arg(reason), near);
        return false;
    }
    windowLog().debug("Opening URL: " + link.url.toString());
    _dialogs->openUrl(link.url);
    return true;
}

void ZelkWindow::slotWWW()
{
    if (hasSong())
        openPage(_doc->song()->options()->get("Microsite"), _wwwButton);
}

void ZelkWindow::slotBannerWWW()
{
    if (hasSong())
        openPage(_doc->song()->options()->get("BannerSite"), banner());
}

void ZelkWindow::slotSongChanged()
{
    // Many widgets change below; holding back painting until the end shows the new state in one
    // go. Any return added in between must turn updates on again.
    setUpdatesEnabled(false);
    const Song *song = hasSong() ? _doc->song() : nullptr;
    _view->setSong(song);
    if (song) {
        _helpBrowser->setSong(song);
        setWindowTitle(song->name());
        // The scale is replaced before the range is set, as the range comes from its maximum.
        // showPosition() and the slider's signals convert with this same scale.
        _sliderScale = SliderScale(song->length());
        _slider->setRange(0, _sliderScale.maximum());
    }
    // An empty song has nowhere to move to: the slider keeps itself disabled.
    _slider->setEnabled(song != nullptr && _slider->minimum() < _slider->maximum());
    for (TransportButton *b : {_startButton, _rewindButton, _playButton, _fastForwardButton, _endButton})
        b->setEnabled(song != nullptr);
    _phoneButton->setVisible(song != nullptr);
    _resetButton->setVisible(song != nullptr);
    // The button is for choosing another mix, so a song with one mix hides it and a song with two
    // shows it.
    _mixButton->setVisible(song != nullptr && song->mixes()->size() > 1);
    auto option = [song](const char *key) { return song ? song->options()->get(key) : QString(); };
    _wwwButton->setVisible(song != nullptr && !option("Microsite").isEmpty());
    // The defaults differ: help shows unless the option is exactly "disabled", while export needs
    // exactly "enabled". A song that sets neither has a help button and no export button.
    _helpButton->setVisible(song == nullptr || option("Help") != "disabled");
    _exportButton->setVisible(song != nullptr && option("Export Audio") == "enabled");
    // The setting shows the button even when the song does not offer saving. The canSave hook
    // reads this button's state, so hiding it also tells the file actions that saving is not
    // offered.
    _saveButton->setVisible(song != nullptr && (option("Save") == "enabled" || _settings.saveButton));
    setUpdatesEnabled(true);
}

void ZelkWindow::keyPressEvent(QKeyEvent *e)
{
    // A key that the router does not take goes on to QMainWindow, which is what lets commands
    // refuse a key.
    if (_keys->handleKey(e))
        e->accept();
    else
        QMainWindow::keyPressEvent(e);
}

bool ZelkWindow::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        _doc->resetGlitchHistory();
        break;
    case QEvent::Close:
        // The busy test comes first, so no question is asked while the document works. Returning
        // here keeps the event from QMainWindow, and ignoring it leaves the window open. Quit
        // arrives here too, through close().
        if (_doc->isBusy() || !_files->settleUnsavedChanges()) {
            e->ignore();
            return true;
        }
        windowLog().debug("Shutting Down");
        _transport->pause();
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

void ZelkWindow::dragEnterEvent(QDragEnterEvent *e)
{
    SongFileActions::acceptFileDrag(e);
}

void ZelkWindow::dropEvent(QDropEvent *e)
{
    QStringList files;
    // toLocalFile() is empty for web addresses, so only files on disk are considered as stems.
    for (const QUrl &url : e->mimeData()->urls())
        if (!url.toLocalFile().isEmpty())
            files << url.toLocalFile();
    // Stems are tested first because they take the whole list of files, while the ordinary path
    // below loads a single one.
    if (SongFromStems::isStemDrop(files)) {
        e->acceptProposedAction();
        _stems->open(files);
        return;
    }
    SongFileActions::postDroppedFile(e);
}
