#include "gui/windows/zelkwindow.h"

#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "gui/commands/mixhistory.h"
#include "gui/desktop/mprisservice.h"
#include "gui/desktop/pagelink.h"
#include "gui/dialogs/helpbrowser.h"
#include "gui/dialogs/splash.h"
#include "gui/views/envelopecache.h"
#include "gui/views/grid.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/gridtrackheading.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/display.h"
#include "gui/widgets/linedframe.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/pictures.h"
#include "gui/widgets/slider.h"
#include "gui/widgets/transportbutton.h"
#include "gui/widgets/waitcursor.h"
#include "model/mix.h"
#include "model/song.h"
#include "model/songrecords.h"
#include "songfile/saveflags.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace {

Logger &windowLog()
{
    return Logger::getLogger("zelk.mainwindow");
}

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// name with suffix (no dot) unless it already ends in it, in any case.
QString withSuffix(const QString &name, const QString &suffix)
{
    if (name.endsWith("." + suffix, Qt::CaseInsensitive))
        return name;
    return name + "." + suffix;
}

} // namespace

// Keeps the section bar above the grid as wide as the grid's visible part: the grid's
// vertical scroll bar takes room at the right when it shows.
class ScrollBarMonitor : public QObject
{
public:
    ScrollBarMonitor(ZelkWindow *window, QObject *parent) : QObject(parent), _window(window) {}

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        GridLocatorDisplay *locator = _window->_locatorDisplay;
        const int left = locator->leftIndent();
        if (e->type() == QEvent::Show) {
            const int right = left + _window->_gridScrollBar->width() + 1;
            if (locator->rightIndent() != right)
                locator->setIndents(left, right);
        } else if (e->type() == QEvent::Hide) {
            if (locator->rightIndent() != left)
                locator->setIndents(left, left);
        }
        return QObject::eventFilter(watched, e);
    }

private:
    ZelkWindow *_window;
};

ZelkScrollArea::ZelkScrollArea(QWidget *parent) : QScrollArea(parent) {}

void ZelkScrollArea::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    emit contentsMoving(dx, dy);
}

void WindowDialogs::warning(const QString &title, const QString &text)
{
    closeSplash();
    NormalCursor cursor;
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
}

void WindowDialogs::information(const QString &title, const QString &text)
{
    closeSplash();
    NormalCursor cursor;
    QMessageBox::information(nullptr, title, text, QMessageBox::Ok);
}

WindowDialogs::SaveAnswer WindowDialogs::askSaveChanges(bool canSave)
{
    closeSplash();
    NormalCursor cursor;
    QMessageBox box(QMessageBox::Information, "Zelk", "Save changes to current mix?");
    // S, D and C answer from the keyboard.
    QPushButton *save = canSave ? box.addButton("&Save", QMessageBox::AcceptRole) : nullptr;
    QPushButton *discard = box.addButton("&Discard", QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton("&Cancel", QMessageBox::RejectRole);
    box.setDefaultButton(save ? save : cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (save && box.clickedButton() == save)
        return Save;
    if (box.clickedButton() == discard)
        return Discard;
    return Cancel;
}

QString WindowDialogs::openFileName(const QString &filter)
{
    closeSplash();
    NormalCursor cursor;
    return QFileDialog::getOpenFileName(nullptr, QString(), QString(), filter);
}

QString WindowDialogs::saveFileName(const QString &filter, const QString &suffix, const QString &folder)
{
    closeSplash();
    NormalCursor cursor;
    QFileDialog dialog(nullptr, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

QAction *WindowDialogs::chooseFromMenu(QMenu *menu, const QPoint &at)
{
    return menu->exec(at);
}

void WindowDialogs::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}

QString WindowDialogs::directoryName(const QString &caption, const QString &folder)
{
    closeSplash();
    NormalCursor cursor;
    return QFileDialog::getExistingDirectory(nullptr, caption, folder);
}

bool WindowDialogs::confirm(const QString &title, const QString &text)
{
    closeSplash();
    NormalCursor cursor;
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

void WindowDialogs::notice(const QString &text, QWidget *near)
{
    const QPoint at = near ? near->mapToGlobal(near->rect().center()) : QCursor::pos();
    QToolTip::showText(at, text, near);
}

ZelkWindow::ZelkWindow(ZelkDoc *doc, QWidget *parent, Qt::WindowFlags flags)
    : ZelkWindow(doc, new WindowDialogs, parent, flags)
{}

ZelkWindow::ZelkWindow(ZelkDoc *doc, WindowDialogs *dialogs, QWidget *parent, Qt::WindowFlags flags)
    : ZelkWindow(doc, dialogs, false, parent, flags)
{}

ZelkWindow::ZelkWindow(ZelkDoc *doc, WindowDialogs *dialogs, bool artWindow, QWidget *parent,
                       Qt::WindowFlags flags)
    : QMainWindow(parent, flags), _doc(doc), _dialogs(dialogs), _artWindow(artWindow)
{
    ZELK_ASSERT(doc != nullptr);
    ZELK_ASSERT(dialogs != nullptr);
    _history = std::make_unique<MixHistory>(*_doc);
    _envelopes = std::make_unique<EnvelopeCache>();

    setWindowTitle("Zelk");
    setWindowIcon(QIcon(loadPicture(":/gui_images/icon.xpm")));
    _background = loadPicture(":/gui_images/metal.xpm");
    QPalette background = palette();
    background.setBrush(QPalette::Window, QBrush(_background));
    setPalette(background);

    layoutWindow();
    setKeyboardOrder();
    _timer = new QTimer(this);
    _timer->setInterval(TIMER_MS);

    declareCommands();
    _mixMenu = new QMenu(this);
    _sectionMenu = new QMenu(this);
    _insertMenu = _sectionMenu->addMenu("Insert");
    // The menu shows the keys; the window's key handling runs them.
    auto menuAction = [this](const QString &name) {
        QAction *action = _sectionMenu->addAction(name);
        action->setShortcut(QKeySequence(_commands.find(name)->keys.front().text()));
        return action;
    };
    _deleteAction = menuAction("Delete");
    _sectionMenu->addSeparator();
    _cutAction = menuAction("Cut");
    _copyAction = menuAction("Copy");
    _pasteAction = menuAction("Paste");

    // Undo and redo work wherever the focus is in the window; the section menu lists them.
    _undoAction = _history->stack()->createUndoAction(this, "Undo");
    _undoAction->setShortcut(QKeySequence::Undo);
    _redoAction = _history->stack()->createRedoAction(this, "Redo");
    _redoAction->setShortcut(QKeySequence("Ctrl+Shift+Z"));
    addAction(_undoAction);
    addAction(_redoAction);
    _sectionMenu->addSeparator();
    _sectionMenu->addAction(_undoAction);
    _sectionMenu->addAction(_redoAction);
    // Closes the window as its title bar's button does, asking about a modified mix first.
    auto *quit = new QAction("Quit", this);
    // Not QKeySequence::Quit: some platforms (the offscreen one among them) bind nothing to it.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);

    _helpBrowser = new HelpBrowser(this, Qt::Window);
    _helpBrowser->setKeyList(_commands.keyListHtml({{_undoAction->shortcut().toString(), "Undo"},
                                                    {_redoAction->shortcut().toString(), "Redo"},
                                                    {quit->shortcut().toString(), "Quit"}}));
    _helpBrowser->hide();

    connectSignals();

    _slider->setEnabled(false);
    for (TransportButton *b : {_startButton, _rewindButton, _playButton, _fastForwardButton, _endButton})
        b->setEnabled(false);
    for (QWidget *w :
         std::initializer_list<QWidget *>{_wwwButton, _saveButton, _resetButton, _mixButton, _phoneButton,
                                          _exportButton, _bannerFrame, _gridFrame, _trackListFrame})
        w->hide();

    _sizeGrip = new QSizeGrip(this);
    _sizeGrip->resize(_sizeGrip->sizeHint());
    QPalette clear = _sizeGrip->palette();
    clear.setColor(QPalette::Window, QColor(0, 0, 0, 0));
    _sizeGrip->setPalette(clear);
    placeSizeGrip();
    _sizeGrip->raise();
    _sizeGrip->show();

    _slider->setToolTip("Sets the song position");
    setAcceptDrops(true);

    // Sees the keys and clicks for every widget of this window before they do.
    qApp->installEventFilter(this);

    windowLog().info("Initialising doc audio");
    try {
        _doc->initAudio();
    } catch (const ZelkError &e) {
        if (_artWindow)
            windowLog().warn("Unable to initialise audio device: " + e.message());
        else
            _dialogs->warning("Unable to initialise audio device", e.message());
    }
    if (_artWindow)
        setSettings(WindowSettings());
}

ZelkWindow::~ZelkWindow()
{
    qApp->removeEventFilter(this);
    // The grid borrows the cache; it goes first.
    delete _gridScrollArea;
    _grid = nullptr;
}

QPixmap *ZelkWindow::picture(const QString &path)
{
    _pictures.push_back(loadPicture(path));
    return &_pictures.back();
}

TransportButton *ZelkWindow::makeButton(const QString &folder, const QString &name, const QString &ext,
                                        bool hover, const QString &tip)
{
    const QString base = ":/gui_images/" + folder + "/" + name;
    auto *button = new TransportButton(picture(base + "_active." + ext), picture(base + "_inactive." + ext),
                                       hover ? picture(base + "_highlighted." + ext) : nullptr);
    button->setToolTip(tip);
    return button;
}

void ZelkWindow::layoutWindow()
{
    _loadButton = makeButton("buttons", "load", "png", true, "Load songs and mixes");
    _saveButton = makeButton("buttons", "save", "xpm", true, "Save mixes");
    _resetButton = makeButton("buttons", "reset", "png", true, "Reset the mix to its original state");
    _mixButton = makeButton("buttons", "mix", "xpm", true, "Select different mixes within a song");
    QPixmap *help = picture(":/gui_images/buttons/help_active.xpm");
    _helpButton = new TransportButton(help, help, picture(":/gui_images/buttons/help_highlighted.xpm"));
    _helpButton->setToolTip("Show help");
    _exportButton = makeButton("buttons", "export", "xpm", true, "Exports the current mix as a WAV file");
    _wwwButton = makeButton("buttons", "www", "xpm", true, "Open a web page for the song");
    _phoneButton = makeButton("buttons", "phone", "png", true, "Make a ringtone and send it to your phone");
    _startButton = makeButton("transport", "start", "xpm", false, "Reset the song position to the start");
    _rewindButton = makeButton("transport", "rewind", "xpm", false, "Rewind through the song");
    _playButton = makeButton("transport", "play", "xpm", false, "Switch between pause and play");
    _fastForwardButton =
        makeButton("transport", "fast_forward", "xpm", false, "Fast forward through the song");
    _endButton = makeButton("transport", "end", "xpm", false, "Reset the song position to the end");
    _playImage = picture(":/gui_images/transport/play_active.xpm");
    _pauseImage = picture(":/gui_images/transport/pause_active.xpm");

    auto *central = new QFrame;
    setCentralWidget(central);
    auto *layout = new QGridLayout(central);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(7);
    layout->setColumnStretch(0, 0);
    layout->setColumnStretch(1, 20);
    layout->setRowStretch(0, 0);
    layout->setRowStretch(1, 20);
    layout->setRowStretch(2, 0);

    _bannerFrame = new LinedFrame;
    auto *bannerLayout = new QHBoxLayout(_bannerFrame);
    bannerLayout->setContentsMargins(1, 1, 1, 1);
    _banner = new BandPhotoFrame(_bannerFrame);
    bannerLayout->addWidget(_banner);
    layout->addWidget(_bannerFrame, 0, 0, 1, 2);

    _trackListFrame = new LinedFrame;
    auto *trackListLayout = new QGridLayout(_trackListFrame);
    trackListLayout->setContentsMargins(2, 2, 2, 2);
    trackListLayout->setSpacing(0);
    trackListLayout->setRowStretch(1, 100);
    _trackHeading = new GridTrackHeading;
    trackListLayout->addWidget(_trackHeading, 0, 0);
    _trackListScrollArea = new ZelkScrollArea;
    _trackListScrollArea->setFrameStyle(0);
    _trackListScrollArea->setWidgetResizable(true);
    _trackListScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _trackListScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _trackList = new TrackList;
    _trackListScrollArea->setWidget(_trackList);
    trackListLayout->addWidget(_trackListScrollArea, 1, 0);
    layout->addWidget(_trackListFrame, 1, 0);

    _gridFrame = new LinedFrame;
    _gridFrameLayout = new QGridLayout(_gridFrame);
    _gridFrameLayout->setContentsMargins(2, 2, 2, 2);
    _gridFrameLayout->setSpacing(0);
    _gridFrameLayout->setRowStretch(1, 100);
    _locatorDisplay = new GridLocatorDisplay;
    _gridFrameLayout->addWidget(_locatorDisplay, 0, 0);
    _gridScrollArea = new ZelkScrollArea;
    _gridScrollArea->setFrameStyle(0);
    _gridScrollArea->setWidgetResizable(true);
    _grid = new Grid;
    _grid->setEnvelopeCache(_envelopes.get());
    _gridScrollArea->setWidget(_grid);
    _gridScrollBar = _gridScrollArea->verticalScrollBar();
    _gridScrollBar->installEventFilter(new ScrollBarMonitor(this, this));
    _gridFrameLayout->addWidget(_gridScrollArea, 1, 0);
    layout->addWidget(_gridFrame, 1, 1);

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
        line->addStretch(1000);
        rows->addLayout(line);
    }
    fileButtons->addLayout(rows);
    fileButtons->addStretch(300);
    layout->addLayout(fileButtons, 2, 0);

    auto *transport = new QVBoxLayout;
    _slider = new Slider;
    transport->addWidget(_slider);
    auto *counters = new QHBoxLayout;
    _display = new widgets::Display;
    counters->addWidget(_display);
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
    layout->addLayout(transport, 2, 1);
}

void ZelkWindow::setKeyboardOrder()
{
    // The grid first, then the buttons as they read, the position, the transport and the
    // volume. The scroll areas are no stops of their own: the grid inside takes the keys.
    _gridScrollArea->setFocusPolicy(Qt::NoFocus);
    _trackListScrollArea->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget *> order{_grid,         _loadButton,
                                 _saveButton,   _resetButton,
                                 _mixButton,    _helpButton,
                                 _exportButton, _wwwButton,
                                 _phoneButton,  _slider,
                                 _startButton,  _rewindButton,
                                 _playButton,   _fastForwardButton,
                                 _endButton,    _meterFrame->volumeSlider()};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void ZelkWindow::connectSignals()
{
    connect(_doc, &ZelkDoc::reachedEnd, this, &ZelkWindow::slotReachedEnd);
    connect(_doc, &ZelkDoc::positionChanged, this, &ZelkWindow::slotPositionChanged);
    connect(_doc, &ZelkDoc::playbackError, this, &ZelkWindow::slotPlaybackError);
    connect(_doc, &ZelkDoc::songChanged, this, &ZelkWindow::slotSongChanged);
    connect(_doc, &ZelkDoc::levelsChanged, _meterFrame, &MeterFrame::setLevels);
    connect(_doc, &ZelkDoc::trackChanged, _grid, &Grid::trackChanged);
    connect(_doc, &ZelkDoc::partSwitched, _grid, &Grid::partSwitched);
    connect(_doc, &ZelkDoc::selectionChanged, _locatorDisplay, &GridLocatorDisplay::slotSelectionChanged);
    // The grid's handler is private: its connection goes by signature.
    connect(_doc, SIGNAL(selectionChanged()), _grid, SLOT(slotSelectionChanged()));
    connect(_doc, &ZelkDoc::busyChanged, this, &ZelkWindow::slotBusyChanged);
    connect(_timer, &QTimer::timeout, this, &ZelkWindow::slotTimer);
    connect(_grid, qOverload<QString, U32, QString>(&Grid::clicked), this, &ZelkWindow::slotPartSelection);
    connect(_grid, &Grid::levelsChanged, this, &ZelkWindow::slotGridLevels);
    connect(_grid, &Grid::levelsDragged, this, &ZelkWindow::slotGridLevelsDragged);
    connect(_grid, &Grid::positionLineGrabbed, this, &ZelkWindow::slotScrollStart);
    connect(_grid, &Grid::positionLineChanged, this, &ZelkWindow::slotScroll);
    connect(_grid, &Grid::positionLineReleased, this, &ZelkWindow::slotScrollEnd);
    connect(_locatorDisplay, &GridLocatorDisplay::selection, this, &ZelkWindow::slotLocatorSelection);
    connect(_locatorDisplay, &GridLocatorDisplay::rightClicked, this, &ZelkWindow::slotShowSectionMenu);
    connect(_locatorDisplay, &GridLocatorDisplay::drag, this, &ZelkWindow::slotLocatorDrag);
    connect(_locatorDisplay, &GridLocatorDisplay::doubleClicked, this, &ZelkWindow::slotLocatorPosition);
    connect(_trackList, qOverload<QString>(&TrackList::clicked), this, &ZelkWindow::slotTrackListSelection);
    connect(_trackList, &TrackList::expanded, _grid, &Grid::setExpanded);
    connect(_grid, &Grid::expandRequested, _trackList, &TrackList::setExpanded);
    connect(_gridScrollArea, &ZelkScrollArea::contentsMoving, this, &ZelkWindow::slotGridMoving);
    connect(_trackListScrollArea, &ZelkScrollArea::contentsMoving, this, &ZelkWindow::slotTracklistMoving);
    connect(_wwwButton, &QPushButton::clicked, this, &ZelkWindow::slotWWW);
    connect(_loadButton, &QPushButton::clicked, this, &ZelkWindow::slotLoad);
    connect(_resetButton, &QPushButton::clicked, this, &ZelkWindow::slotReset);
    // Its menu opens on the press.
    connect(_mixButton, &QPushButton::pressed, this, &ZelkWindow::slotMix);
    connect(_saveButton, &QPushButton::clicked, this, &ZelkWindow::slotSave);
    connect(_helpButton, &QPushButton::clicked, this, &ZelkWindow::slotHelp);
    connect(_exportButton, &QPushButton::clicked, this, &ZelkWindow::slotExportAudio);
    connect(_phoneButton, &QPushButton::clicked, this, &ZelkWindow::slotPhone);
    connect(_startButton, &QPushButton::clicked, this, &ZelkWindow::slotBegin);
    connect(_rewindButton, &QPushButton::pressed, this, &ZelkWindow::slotRewindPressed);
    connect(_rewindButton, &QPushButton::released, this, &ZelkWindow::slotRewindReleased);
    connect(_playButton, &QPushButton::clicked, this, &ZelkWindow::slotTogglePlayback);
    connect(_fastForwardButton, &QPushButton::pressed, this, &ZelkWindow::slotFastForwardPressed);
    connect(_fastForwardButton, &QPushButton::released, this, &ZelkWindow::slotFastForwardReleased);
    connect(_endButton, &QPushButton::clicked, this, &ZelkWindow::slotEnd);
    connect(_banner, &BandPhotoFrame::clicked, this, &ZelkWindow::slotBannerWWW);
    connect(_slider, &Slider::sliderPressed, this, &ZelkWindow::slotScrollStart);
    // The slots take frames (a U32 in the int of their signature); the slider has its own
    // values, fewer than the frames of a very long song.
    connect(_slider, &Slider::valueChanged, this,
            [this](int value) { slotScroll(int(_sliderScale.frame(value))); });
    connect(_slider, &Slider::sliderReleased, this,
            [this](int value) { slotScrollEnd(int(_sliderScale.frame(value))); });
    connect(_meterFrame, &MeterFrame::volumeChanged, this, &ZelkWindow::slotVolumeChanged);
}

void ZelkWindow::attachMediaControls(MprisService *controls)
{
    _mediaControls = controls;
    // Ignored like any other input while a job runs.
    auto whenIdle = [this](auto action) {
        return [this, action] {
            if (!_doc->isBusy() && hasSong())
                action();
        };
    };
    connect(controls, &MprisService::playPauseRequested, this,
            whenIdle([this] { _commands.run("Play/Pause"); }));
    connect(controls, &MprisService::playRequested, this, whenIdle([this] {
                if (!_doc->isPlaying())
                    _commands.run("Play/Pause");
            }));
    auto pause = whenIdle([this] { stopPlayback(); });
    connect(controls, &MprisService::pauseRequested, this, pause);
    connect(controls, &MprisService::stopRequested, this, pause);
    connect(controls, &MprisService::nextRequested, this, whenIdle([this] { stepSection(1); }));
    connect(controls, &MprisService::previousRequested, this, whenIdle([this] { stepSection(-1); }));
    connect(controls, &MprisService::raiseRequested, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    connect(controls, &MprisService::quitRequested, this, &QWidget::close);
    announceSong();
    announcePlayback();
}

void ZelkWindow::announcePlayback()
{
    if (_mediaControls)
        _mediaControls->setPlaying(_doc->isPlaying());
}

void ZelkWindow::announceSong()
{
    if (!_mediaControls)
        return;
    if (!hasSong()) {
        _mediaControls->clearSong();
        return;
    }
    const QString name = _doc->song()->name();
    _mediaControls->setSong(name.isEmpty() ? QFileInfo(_doc->songFileName()).fileName() : name,
                            _doc->song()->length());
}

void ZelkWindow::stepSection(int direction)
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    const std::int64_t to = last < 0 ? 0 : std::int64_t(last) + direction;
    if (to < 0 || to >= std::int64_t(sectionCount()))
        return;
    selectOnly(U32(to));
    slotLocatorPosition(U32(to));
}

void ZelkWindow::setSettings(const WindowSettings &settings)
{
    _settings = settings;
    if (_artWindow) {
        _settings.artMode = true;
        _settings.saveFlags |= SAVE_CHAINED;
    }
    slotSongChanged();
}

bool ZelkWindow::hasSong() const
{
    return _doc->song() != nullptr && _doc->song()->activeMix() != nullptr;
}

U32 ZelkWindow::songLength() const
{
    return hasSong() ? _doc->song()->length() : 0;
}

void ZelkWindow::placeSizeGrip()
{
    if (_sizeGrip)
        _sizeGrip->move(width() - _sizeGrip->width(), height() - _sizeGrip->height());
}

void ZelkWindow::showPosition(U32 position)
{
    _grid->setPosition(position);
    _display->setPosition(position);
    _slider->setValue(_sliderScale.value(position));
}

void ZelkWindow::stopPlayback()
{
    if (_doc->isPlaying())
        slotTogglePlayback();
}

void ZelkWindow::load(QString file, bool showErrors)
{
    if (_doc->isBusy()) {
        // A drop or a second launch while a job runs: loaded once the job is over.
        windowLog().info("Loading " + file + " once the current job has ended");
        _pendingLoad = file;
        _pendingShowErrors = showErrors;
        return;
    }
    if (!settleUnsavedChanges())
        return;
    stopPlayback();
    _lastLoadError.clear();
    try {
        WaitCursor wait;
        _doc->loadSong(file, false);
    } catch (const ZelkError &e) {
        _lastLoadError = e.message();
    }
    if (_lastLoadError.isEmpty()) {
        changesSettled();
        update();
    } else if (!showErrors || _lastLoadError == "Aborted") {
        windowLog().error("Load error: " + _lastLoadError);
    } else {
        _dialogs->warning("Load Error", _lastLoadError);
    }
}

void ZelkWindow::slotBusyChanged(bool busy)
{
    if (busy || _pendingLoad.isEmpty())
        return;
    const QString file = _pendingLoad;
    _pendingLoad.clear();
    // After the job's own code has finished unwinding.
    QTimer::singleShot(0, this, [this, file, showErrors = _pendingShowErrors] { load(file, showErrors); });
}

bool ZelkWindow::hasUnsavedChanges() const
{
    return hasSong() && _doc->song()->activeMix()->isModified();
}

bool ZelkWindow::settleModifiedMix()
{
    if (!hasSong() || !_doc->song()->activeMix()->isModified())
        return true;
    return askAndSettle(true);
}

bool ZelkWindow::settleUnsavedChanges()
{
    return !hasUnsavedChanges() || askAndSettle(false);
}

bool ZelkWindow::askAndSettle(bool revertOnDiscard)
{
    const bool canSave = !_saveButton->isHidden();
    switch (_dialogs->askSaveChanges(canSave)) {
    case WindowDialogs::Save:
        return canSave && saveTo(_dialogs->saveFileName("*.zlk", "zlk", startFolder()), "zlk");
    case WindowDialogs::Discard:
        if (revertOnDiscard)
            _history->revertMix();
        return true;
    case WindowDialogs::Cancel:
        break;
    }
    return false;
}

bool ZelkWindow::saveTo(QString file, const QString &suffix)
{
    if (file.isEmpty())
        return false;
    file = withSuffix(file, suffix);
    stopPlayback();
    QString error;
    try {
        WaitCursor wait;
        _history->saveSong(file, _settings.saveFlags);
    } catch (const ZelkError &e) {
        error = e.message();
    }
    if (!error.isEmpty()) {
        _dialogs->warning("Save error", error);
        return false;
    }
    rememberFolder(file);
    changesSettled();
    return true;
}

QString ZelkWindow::startFolder() const
{
    if (!_lastFolder.isEmpty())
        return _lastFolder;
    const QFileInfo song(_doc->songFileName());
    // A song carried inside the executable has no folder of its own on disk.
    if (_doc->songFileName().isEmpty() || !song.absoluteDir().exists())
        return QString();
    return song.absolutePath();
}

void ZelkWindow::rememberFolder(const QString &file)
{
    _lastFolder = QFileInfo(file).absolutePath();
}

void ZelkWindow::slotLoad()
{
    const QString file = _dialogs->openFileName("*.zlk");
    if (file.isEmpty())
        return;
    load(file, true);
}

void ZelkWindow::slotReset()
{
    if (hasSong())
        _history->revertMix();
}

void ZelkWindow::slotPhone()
{
    _dialogs->information("ZELK Custom Ringtones",
                          "ZELK Custom Ringtones are not available on this song.\n\n"
                          "Look on the ZELK web site for details of forthcoming releases that let you "
                          "make ringtones from your mixes.");
}

void ZelkWindow::slotSave()
{
    if (!hasSong())
        return;
    const QString suffix = (_settings.saveFlags & SAVE_XML) ? "xml" : "zlk";
    saveTo(_dialogs->saveFileName("*." + suffix, suffix, startFolder()), suffix);
}

void ZelkWindow::slotHelp()
{
    const QString url = hasSong() ? _doc->song()->options()->get("HelpURL") : QString();
    // The built-in help stands in for a page that is refused.
    if (url.isEmpty() || !openPage(url, nullptr))
        _helpBrowser->show();
}

void ZelkWindow::slotExportAudio()
{
    if (!hasSong())
        return;
    QString file = _dialogs->saveFileName("*.wav", "wav", startFolder());
    if (file.isEmpty())
        return;
    file = withSuffix(file, "wav");
    stopPlayback();
    try {
        _doc->exportWav(file);
        rememberFolder(file);
    } catch (const ZelkError &e) {
        _dialogs->warning("Export error", e.message());
    }
}

void ZelkWindow::slotMix()
{
    // The button's release never comes while the menu has the mouse.
    _mixButton->setDown(false);
    if (!hasSong())
        return;
    QAction *chosen = _dialogs->chooseFromMenu(_mixMenu, _mixButton->mapToGlobal(QPoint(0, 0)));
    if (!chosen) {
        rebuildMixMenu();
        return;
    }
    // By name: saving below changes the sorted list the index points into.
    const U32 index = chosen->data().toUInt();
    ZelkMap<Mix> *mixes = _doc->song()->mixes();
    if (index >= mixes->size()) {
        rebuildMixMenu();
        return;
    }
    const QString name = mixes->at(index)->name();
    const bool builtIn = mixes->at(index)->isBuiltIn();
    if (!settleModifiedMix()) {
        slotSongChanged();
        return;
    }
    _doc->selectMix(name, builtIn);
    rebuildMixMenu();
}

void ZelkWindow::rebuildMixMenu()
{
    _mixMenu->clear();
    if (!hasSong())
        return;
    Song *song = _doc->song();
    const Mix *active = song->activeMix();
    const std::vector<Mix *> mixes = song->mixes()->items();
    auto add = [&](U32 index) {
        QAction *action = _mixMenu->addAction(mixes[index]->name());
        action->setCheckable(true);
        action->setData(index);
        // By object: a saved mix may carry a built-in mix's name.
        action->setChecked(mixes[index] == active);
    };
    std::vector<U32> others;
    bool builtIn = false;
    for (U32 i = 0; i < mixes.size(); ++i) {
        if (mixes[i]->isBuiltIn()) {
            add(i);
            builtIn = true;
        } else {
            others.push_back(i);
        }
    }
    if (builtIn)
        _mixMenu->addSeparator();
    std::stable_sort(others.begin(), others.end(),
                     [&](U32 a, U32 b) { return mixes[a]->name().toLower() < mixes[b]->name().toLower(); });
    for (U32 i : others)
        add(i);
}

bool ZelkWindow::openPage(const QString &value, QWidget *near)
{
    const QString file = _doc->songFileName();
    const PageLink link = resolvePageLink(value, QFileInfo(file).absolutePath());
    if (link.kind == PageLink::Refused || file.isEmpty()) {
        const QString reason =
            link.kind == PageLink::Refused ? link.reason : "No folder for the page " + value;
        windowLog().warn(reason);
        if (near)
            _dialogs->notice("The song's page was not opened: " + reason, near);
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
        openPage(_doc->song()->options()->get("BannerSite"), _banner);
}

void ZelkWindow::slotBegin()
{
    stopPlayback();
    _doc->setPosition(0);
}

void ZelkWindow::startWinding(State direction)
{
    _state = direction;
    if (!_doc->isPlaying())
        _timer->start();
}

void ZelkWindow::stopWinding(State direction)
{
    // A box shown during the press (a playback error) can take the press's release.
    if (_state != direction)
        return;
    _state = NORMAL;
    _doc->setPosition(_sliderScale.frame(_slider->value()));
    if (!_doc->isPlaying())
        _timer->stop();
}

void ZelkWindow::slotRewindPressed()
{
    startWinding(REWIND);
}

void ZelkWindow::slotRewindReleased()
{
    stopWinding(REWIND);
}

void ZelkWindow::slotFastForwardPressed()
{
    startWinding(FAST_FORWARD);
}

void ZelkWindow::slotFastForwardReleased()
{
    stopWinding(FAST_FORWARD);
}

void ZelkWindow::slotEnd()
{
    stopPlayback();
    _doc->setPosition(songLength());
}

std::vector<U32> ZelkWindow::selectedSections() const
{
    std::vector<U32> selected;
    if (!hasSong())
        return selected;
    const std::vector<MixSection *> entries = _doc->song()->activeMix()->mixSections()->items();
    for (U32 i = 0; i < entries.size(); ++i) {
        if (entries[i]->selection() != 0)
            selected.push_back(i);
    }
    return selected;
}

U32 ZelkWindow::sectionCount() const
{
    return hasSong() ? _doc->song()->activeMix()->mixSections()->size() : 0;
}

void ZelkWindow::locate()
{
    if (_doc->isPlaying())
        return;
    const std::vector<U32> selected = selectedSections();
    if (!selected.empty())
        slotLocatorPosition(selected.front());
}

void ZelkWindow::slotLocatorSelection(U32 i)
{
    selectWith(i, QApplication::keyboardModifiers());
}

void ZelkWindow::selectWith(U32 i, Qt::KeyboardModifiers modifiers)
{
    if (i >= sectionCount())
        return;
    const std::int32_t anchor = _doc->song()->lastSelectedSection();
    if (modifiers.testFlag(Qt::ShiftModifier) && anchor >= 0) {
        _doc->clearSelection();
        const U32 b = U32(anchor);
        for (U32 s = i; s != b; s = s < b ? s + 1 : s - 1)
            _doc->selectSection(s);
        _doc->selectSection(b);
    } else {
        if (!modifiers.testFlag(Qt::ControlModifier))
            _doc->clearSelection();
        if (_doc->song()->activeMix()->mixSections()->at(i)->selection() != 0)
            _doc->deselectSection(i);
        else
            _doc->selectSection(i);
    }
    locate();
}

void ZelkWindow::selectOnly(U32 section)
{
    _doc->clearSelection();
    _doc->selectSection(section);
}

void ZelkWindow::slotLocatorDrag(U32 selection, U32 section)
{
    if (selection >= sectionCount() || section > sectionCount())
        return;
    if (_doc->song()->activeMix()->mixSections()->at(selection)->selection() == 0)
        selectOnly(selection);
    U32 before = 0;
    for (U32 s : selectedSections())
        before += s < section ? 1 : 0;
    _history->moveSelectedSections(section - before);
}

void ZelkWindow::deleteAndReselect(bool cut)
{
    const std::vector<U32> selected = selectedSections();
    const std::vector<MixSection *> entries = _doc->song()->activeMix()->mixSections()->items();
    const MixSection *next = nullptr;
    if (!selected.empty() && selected.back() + 1 < entries.size())
        next = entries[selected.back() + 1];
    if (cut)
        _history->cutSelectedSections();
    else
        _history->deleteSelectedSections();
    const std::vector<MixSection *> after = _doc->song()->activeMix()->mixSections()->items();
    U32 reselect = 0;
    if (next) {
        reselect = U32(std::find(after.begin(), after.end(), next) - after.begin());
        if (reselect >= after.size())
            reselect = 0;
    } else if (!selected.empty() && !after.empty()) {
        reselect = U32(after.size() - 1);
    }
    selectOnly(reselect);
    locate();
}

void ZelkWindow::insertCopyOfSelected()
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    if (last < 0 || U32(last) >= sectionCount())
        return;
    const QString name = _doc->song()->activeMix()->mixSections()->at(U32(last))->name();
    const std::vector<Section *> sections = _doc->song()->sections()->items();
    const auto found =
        std::find_if(sections.begin(), sections.end(), [&](const Section *s) { return s->name() == name; });
    if (found == sections.end())
        return;
    // As the section menu's Insert of that section does.
    const U32 at = U32(last) + 1;
    _history->insertSection(U32(found - sections.begin()), at);
    selectOnly(at);
    locate();
}

void ZelkWindow::slotShowSectionMenu(U32 section)
{
    if (section >= sectionCount())
        return;
    if (_doc->song()->activeMix()->mixSections()->at(section)->selection() == 0)
        selectOnly(section);
    _insertMenu->clear();
    const std::vector<Section *> sections = _doc->song()->sections()->items();
    for (U32 d = 0; d < sections.size(); ++d)
        _insertMenu->addAction(sections[d]->label())->setData(d);
    _deleteAction->setEnabled(_commands.isEnabled("Delete"));
    _cutAction->setEnabled(_commands.isEnabled("Cut"));
    _copyAction->setEnabled(_commands.isEnabled("Copy"));
    _pasteAction->setEnabled(_commands.isEnabled("Paste"));

    QAction *chosen = _dialogs->chooseFromMenu(_sectionMenu, QCursor::pos());
    if (!chosen || !hasSong())
        return;
    if (chosen == _deleteAction) {
        deleteAndReselect(false);
    } else if (chosen == _cutAction) {
        deleteAndReselect(true);
    } else if (chosen == _copyAction) {
        _doc->copySelectedSections();
    } else if (chosen == _pasteAction) {
        _history->pasteSections(section + 1);
        locate();
    } else if (chosen->parent() == _insertMenu && chosen->data().isValid()) {
        _history->insertSection(chosen->data().toUInt(), section + 1);
        selectOnly(section + 1);
        locate();
    }
}

void ZelkWindow::slotLocatorPosition(U32 section)
{
    if (section >= sectionCount())
        return;
    U32 start = 0;
    U32 end = 0;
    _doc->song()->sectionRange(section, &start, &end);
    _doc->setPosition(start);
}

void ZelkWindow::slotScrollStart()
{
    _state = SCROLLING;
}

// position: a frame, as a U32 carried in the int (a song may be longer than 2^31 frames).
void ZelkWindow::slotScroll(int position)
{
    const U32 frame = U32(position);
    if (_state != SCROLLING || frame > songLength())
        return;
    showPosition(frame);
    _slider->update();
}

void ZelkWindow::slotScrollEnd(int position)
{
    _state = NORMAL;
    const U32 length = songLength();
    if (length == 0)
        return;
    _doc->setPosition(std::min(U32(position), length - 1));
}

void ZelkWindow::slotPartSelection(QString track, U32 section, QString part)
{
    _history->togglePart(track, section, part);
}

void ZelkWindow::slotTrackListSelection(QString track)
{
    if (!hasSong())
        return;
    struct Switch
    {
        U32 section;
        QString part;
        bool on;
    };
    std::vector<Switch> parts;
    bool allOn = true;
    const std::vector<MixSection *> entries = _doc->song()->activeMix()->mixSections()->items();
    for (U32 s = 0; s < entries.size(); ++s) {
        const ZelkMap<MixPart> *trackParts = entries[s]->parts()->find(track);
        if (!trackParts)
            continue;
        for (const MixPart *part : trackParts->items()) {
            parts.push_back({s, part->name(), part->isOn()});
            allOn = allOn && part->isOn();
        }
    }
    if (parts.empty())
        return;
    // One step in the history for the whole track.
    _history->edit("Switch Track", [track, parts, allOn](ZelkDoc &doc) {
        for (const Switch &p : parts) {
            if (allOn || !p.on)
                doc.togglePart(track, p.section, p.part);
        }
    });
    _grid->trackChanged(track);
}

void ZelkWindow::slotSongChanged()
{
    setUpdatesEnabled(false);
    Song *song = hasSong() ? _doc->song() : nullptr;
    _trackList->setSong(song);
    _trackListFrame->setMinimumWidth(_trackList->sizeHint().width() + 4);
    if (song)
        _helpBrowser->setSong(song);
    _locatorDisplay->setSong(song);
    _trackHeading->setSong(song);
    _banner->setSong(song);
    _grid->setSong(song);
    rebuildMixMenu();
    if (song) {
        setWindowTitle(song->name());
        _gridFrame->show();
        _trackListFrame->show();
        _sliderScale = SliderScale(song->length());
        _slider->setRange(0, _sliderScale.maximum());
    }
    // An empty song has nowhere to move to: the slider keeps itself disabled.
    _slider->setEnabled(song != nullptr && _slider->minimum() < _slider->maximum());
    for (TransportButton *b : {_startButton, _rewindButton, _playButton, _fastForwardButton, _endButton})
        b->setEnabled(song != nullptr);
    _bannerFrame->show();
    _phoneButton->setVisible(song != nullptr);
    _resetButton->setVisible(song != nullptr);
    _mixButton->setVisible(song != nullptr && song->mixes()->size() > 1);

    auto option = [song](const char *key) { return song ? song->options()->get(key) : QString(); };
    _wwwButton->setVisible(song != nullptr && !option("Microsite").isEmpty());
    _helpButton->setVisible(song == nullptr || option("Help") != "disabled");
    _exportButton->setVisible(song != nullptr && (option("Export Audio") == "enabled" || _settings.artMode));
    _saveButton->setVisible(song != nullptr &&
                            (option("Save") == "enabled" || _settings.saveButton || _settings.artMode));
    setUpdatesEnabled(true);
    announceSong();
}

void ZelkWindow::slotTimer()
{
    const U32 shown = _sliderScale.frame(_slider->value());
    if (_state == FAST_FORWARD) {
        const U32 length = songLength();
        showPosition(U32(std::min<std::uint64_t>(std::uint64_t(shown) + WIND_STEP, length)));
    } else if (_state == REWIND) {
        showPosition(shown > WIND_STEP ? shown - WIND_STEP : 0);
    }
}

void ZelkWindow::slotGridLevels(GridController *gc)
{
    ZELK_ASSERT(gc != nullptr);
    _history->setLevels(gc->levels(), gc->track()->name());
}

void ZelkWindow::slotGridLevelsDragged(GridController *gc)
{
    ZELK_ASSERT(gc != nullptr);
    _history->previewLevels(gc->levels(), gc->track()->name());
}

void ZelkWindow::slotVolumeChanged(float volume)
{
    _doc->setVolume(volume);
}

void ZelkWindow::slotGridMoving(int, int)
{
    if (_copyingTrackListScroll)
        return;
    _copyingGridScroll = true;
    _trackListScrollArea->verticalScrollBar()->setValue(_gridScrollBar->value());
    _copyingGridScroll = false;
}

void ZelkWindow::slotTracklistMoving(int, int)
{
    if (_copyingGridScroll)
        return;
    _copyingTrackListScroll = true;
    _gridScrollBar->setValue(_trackListScrollArea->verticalScrollBar()->value());
    _copyingTrackListScroll = false;
}

void ZelkWindow::slotReachedEnd()
{
    _playButton->setActiveImage(_doc->isPlaying() ? _pauseImage : _playImage);
    _timer->stop();
    announcePlayback();
}

void ZelkWindow::slotPositionChanged(U32 position)
{
    if (_state == NORMAL)
        showPosition(position);
}

void ZelkWindow::slotPlaybackError(QString error)
{
    _dialogs->warning("Audio device playback error", error);
}

void ZelkWindow::slotTogglePlayback()
{
    _meterFrame->reset();
    try {
        _doc->togglePlayback();
    } catch (const ZelkError &e) {
        _dialogs->warning("Audio device error", e.message());
    }
    if (_doc->isPlaying()) {
        _playButton->setActiveImage(_pauseImage);
        _timer->start();
    } else {
        _playButton->setActiveImage(_playImage);
        _timer->stop();
    }
    announcePlayback();
}

void ZelkWindow::declareCommands()
{
    using K = KeyBinding;
    auto several = [this] { return sectionCount() > 1; };
    auto sectionBar = [this](const QString &text) { _dialogs->notice(text, _locatorDisplay); };
    _commands.add({"Open",
                   {{Qt::Key_O, Qt::ControlModifier}},
                   "Open a song or mix",
                   false,
                   false,
                   false,
                   {},
                   [this] { slotLoad(); },
                   {}});
    _commands.add({"Play/Pause",
                   {{Qt::Key_Space, {}, K::AnyModifiers}},
                   "Play or pause",
                   true,
                   false,
                   false,
                   {},
                   [this] { slotTogglePlayback(); },
                   {}});
    _commands.add({"Previous Section",
                   {{Qt::Key_Left, {}, K::WithoutShift}},
                   "Select the section before the selected one",
                   true,
                   true,
                   true,
                   {},
                   [this] { stepSelection(-1); },
                   {}});
    _commands.add({"Next Section",
                   {{Qt::Key_Right, {}, K::WithoutShift}},
                   "Select the section after the selected one",
                   true,
                   true,
                   true,
                   {},
                   [this] { stepSelection(1); },
                   {}});
    _commands.add({"Grow Left",
                   {{Qt::Key_Left, {}, K::WithShift}},
                   "Select more or fewer sections on the left",
                   true,
                   true,
                   true,
                   {},
                   [this] { growSelection(true); },
                   {}});
    _commands.add({"Grow Right",
                   {{Qt::Key_Right, {}, K::WithShift}},
                   "Select more or fewer sections on the right",
                   true,
                   true,
                   true,
                   {},
                   [this] { growSelection(false); },
                   {}});
    _commands.add({"Select All",
                   {{Qt::Key_A, Qt::ControlModifier}},
                   "Select every section",
                   true,
                   false,
                   true,
                   {},
                   [this] {
                       for (U32 s = 0; s < sectionCount(); ++s)
                           _doc->selectSection(s);
                   },
                   {}});
    _commands.add({"Section Menu",
                   {{Qt::Key_Down, {}, K::AnyModifiers}},
                   "Open the menu of the selected section",
                   true,
                   true,
                   true,
                   {},
                   [this] {
                       const std::int32_t last = _doc->song()->lastSelectedSection();
                       if (last >= 0)
                           slotShowSectionMenu(U32(last));
                   },
                   {}});
    _commands.add({"Insert",
                   {{Qt::Key_Insert, {}, K::AnyModifiers}},
                   "Insert a copy of the selected section after it",
                   true,
                   false,
                   true,
                   {},
                   [this] { insertCopyOfSelected(); },
                   {}});
    // A held key would go on deleting section after section.
    _commands.add({"Delete",
                   {{Qt::Key_Delete, {}, K::AnyModifiers}, {Qt::Key_Backspace, {}, K::AnyModifiers}},
                   "Delete the selected sections (in a volume line: the selected dot)",
                   true,
                   false,
                   true,
                   several,
                   [this] { deleteAndReselect(false); },
                   [sectionBar] {
                       sectionBar("The only section cannot be deleted: a song keeps at least one section.");
                   }});
    _commands.add({"Cut",
                   {{Qt::Key_X, Qt::ControlModifier}},
                   "Cut the selected sections",
                   true,
                   true,
                   true,
                   several,
                   [this] { deleteAndReselect(true); },
                   [this, sectionBar] {
                       // Cut copies first; only the delete is refused.
                       _doc->copySelectedSections();
                       sectionBar("Copied, but not cut: a song keeps at least one section.");
                   }});
    _commands.add({"Copy",
                   {{Qt::Key_C, Qt::ControlModifier}},
                   "Copy the selected sections",
                   true,
                   true,
                   true,
                   {},
                   [this] { _doc->copySelectedSections(); },
                   {}});
    _commands.add({"Paste",
                   {{Qt::Key_V, Qt::ControlModifier}},
                   "Paste sections after the selected one",
                   true,
                   true,
                   true,
                   [this] { return _doc->copySong() != nullptr; },
                   [this] {
                       const std::int32_t last = _doc->song()->lastSelectedSection();
                       _history->pasteSections(last >= 0 ? U32(last) + 1 : 0);
                       locate();
                   },
                   [] {}});
    // Follows the save button: a song that hides it is not saved from the keyboard.
    _commands.add({"Save",
                   {{Qt::Key_S, Qt::ControlModifier}},
                   "Save the mix",
                   true,
                   true,
                   true,
                   [this] { return !_saveButton->isHidden(); },
                   [this] { slotSave(); },
                   {}});
}

void ZelkWindow::stepSelection(int direction)
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    if (last < 0)
        return;
    const std::int64_t to = std::int64_t(last) + direction;
    if (to < 0 || to >= std::int64_t(sectionCount()))
        return;
    selectOnly(U32(to));
    if (!_doc->isPlaying())
        slotLocatorPosition(U32(to));
}

void ZelkWindow::growSelection(bool left)
{
    const std::int32_t last = _doc->song()->lastSelectedSection();
    if (last < 0)
        return;
    const U32 count = sectionCount();
    const U32 a = U32(last);
    // The run of selected sections around the anchor.
    U32 lo = a;
    U32 hi = a;
    const std::vector<MixSection *> entries = _doc->song()->activeMix()->mixSections()->items();
    while (lo > 0 && entries[lo - 1]->selection() != 0)
        --lo;
    while (hi + 1 < count && entries[hi + 1]->selection() != 0)
        ++hi;
    if (left) {
        if (a == hi && lo > 0)
            selectWith(lo - 1, Qt::ShiftModifier);
        else if (a != hi)
            selectWith(hi - 1, Qt::ShiftModifier);
    } else {
        if (a == lo && hi + 1 < count)
            selectWith(hi + 1, Qt::ShiftModifier);
        else if (a != lo)
            selectWith(lo + 1, Qt::ShiftModifier);
    }
}

bool ZelkWindow::handleKey(QKeyEvent *e)
{
    const WindowCommand *command = _commands.forKey(e);
    if (!command || (command->needsSong && !hasSong()))
        return false;
    if (!command->repeats && isKeyRepeat(e))
        return true;
    if (!command->enabled || command->enabled())
        command->run();
    else if (command->whenDisabled)
        command->whenDisabled();
    else
        return false;
    if (command->takesFocus)
        setFocus();
    return true;
}

void ZelkWindow::keyPressEvent(QKeyEvent *e)
{
    if (handleKey(e))
        e->accept();
    else
        QMainWindow::keyPressEvent(e);
}

bool ZelkWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != this)
        return QMainWindow::eventFilter(watched, e);
    if (_doc->isBusy() && isInputEvent(e->type()))
        return true;
    if (e->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<const QKeyEvent *>(e);
        _lastReleasedKey = key->key();
        _lastReleaseTime = key->timestamp();
    }
    // The keyboard table works wherever the focus is: scroll areas would take the arrows. A
    // widget that claims a key for itself (the volume editor's Delete on a point) keeps it.
    if (e->type() == QEvent::KeyPress && watched != this && !QApplication::activePopupWidget() &&
        !QApplication::activeModalWidget()) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (!widgetOwnsKey(watched, key) && handleKey(key)) {
            key->accept();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

bool ZelkWindow::isKeyRepeat(const QKeyEvent *e) const
{
    if (e->isAutoRepeat())
        return true;
    // An X server that repeats without telling (no detectable auto-repeat) sends a release
    // and a press at the same moment for each repeat; no hand is that fast.
    // A time of 0 is none (an event made by the program itself).
    return e->key() == _lastReleasedKey && _lastReleaseTime != 0 && e->timestamp() >= _lastReleaseTime &&
           e->timestamp() - _lastReleaseTime <= REPEAT_GAP_MS;
}

bool ZelkWindow::widgetOwnsKey(QObject *watched, const QKeyEvent *e)
{
    // As Qt asks the focus widget before it tries a shortcut.
    QKeyEvent ask(QEvent::ShortcutOverride, e->key(), e->modifiers(), e->nativeScanCode(),
                  e->nativeVirtualKey(), e->nativeModifiers(), e->text(), e->isAutoRepeat(), e->count());
    ask.ignore();
    QCoreApplication::sendEvent(watched, &ask);
    return ask.isAccepted();
}

bool ZelkWindow::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        _doc->resetGlitchHistory();
        break;
    case QEvent::Close:
        if (_doc->isBusy() || !settleUnsavedChanges()) {
            e->ignore();
            return true;
        }
        windowLog().debug("Shutting Down");
        stopPlayback();
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

void ZelkWindow::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    placeSizeGrip();
}

void ZelkWindow::dragEnterEvent(QDragEnterEvent *e)
{
    for (const QUrl &url : e->mimeData()->urls()) {
        if (!url.toLocalFile().isEmpty()) {
            e->acceptProposedAction();
            return;
        }
    }
}

void ZelkWindow::dropEvent(QDropEvent *e)
{
    // A browser's drag may put web addresses before the file: the first local file counts.
    for (const QUrl &url : e->mimeData()->urls()) {
        const QString file = url.toLocalFile();
        if (!file.isEmpty()) {
            e->acceptProposedAction();
            QCoreApplication::postEvent(qApp, new OpenFileEvent(file, true));
            return;
        }
    }
    e->ignore();
}
