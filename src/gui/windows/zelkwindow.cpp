#include "gui/windows/zelkwindow.h"

#include "base/logger.h"
#include "base/zelkassert.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "gui/commands/mixhistory.h"
#include "gui/desktop/mprisservice.h"
#include "gui/desktop/pagelink.h"
#include "gui/desktop/windowmemory.h"
#include "gui/dialogs/helpbrowser.h"
#include "gui/dialogs/splash.h"
#include "gui/transport/transportcontroller.h"
#include "gui/views/envelopecache.h"
#include "gui/views/grid.h"
#include "gui/views/gridcontroller.h"
#include "gui/views/gridlocatordisplay.h"
#include "gui/views/gridtrackheading.h"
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
#include "gui/widgets/waitcursor.h"
#include "gui/windows/windowdesktoplinks.h"
#include "model/mix.h"
#include "model/song.h"
#include "model/songrecords.h"
#include "songfile/saveflags.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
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
    QMessageBox box(QMessageBox::Information, "Zelk",
                    QCoreApplication::translate("WindowDialogs", "Save changes to current mix?"));
    // S, D and C answer from the keyboard.
    QPushButton *save = canSave ? box.addButton(QCoreApplication::translate("WindowDialogs", "&Save"),
                                                QMessageBox::AcceptRole)
                                : nullptr;
    QPushButton *discard =
        box.addButton(QCoreApplication::translate("WindowDialogs", "&Discard"), QMessageBox::DestructiveRole);
    QPushButton *cancel =
        box.addButton(QCoreApplication::translate("WindowDialogs", "&Cancel"), QMessageBox::RejectRole);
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
    const QString file =
        QFileDialog::getOpenFileName(nullptr, QString(), windowmemory::folder(windowmemory::OPEN), filter);
    if (!file.isEmpty())
        windowmemory::setFolder(windowmemory::OPEN, QFileInfo(file).absolutePath());
    return file;
}

QString WindowDialogs::saveFileName(const QString &filter, const QString &suffix, const QString &folder,
                                    QString *selectedFilter)
{
    closeSplash();
    NormalCursor cursor;
    QFileDialog dialog(nullptr, QString(), folder, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // "FLAC (*.flac)" chosen: a name typed without suffix gets ".flac".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &chosen) {
        const qsizetype from = chosen.indexOf("*.") + 2;
        qsizetype to = from;
        while (from >= 2 && to < chosen.size() && chosen[to].isLetterOrNumber())
            ++to;
        if (to > from)
            dialog.setDefaultSuffix(chosen.mid(from, to - from));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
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
    : ZelkWindow(doc, dialogs, PlaysNothing(), parent, flags)
{
    _transport = new TransportController(_doc, this);
    connectPlayer();

    windowLog().info("Initialising doc audio");
    try {
        _doc->initAudio();
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Unable to initialise audio device"), e.message());
    }
}

ZelkWindow::ZelkWindow(ZelkDoc *doc, WindowDialogs *dialogs, PlaysNothing, QWidget *parent,
                       Qt::WindowFlags flags)
    : QMainWindow(parent, flags), _doc(doc), _dialogs(dialogs)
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

    declareCommands();
    _mixMenu = new QMenu(this);
    _sectionMenu = new QMenu(this);
    _insertMenu = _sectionMenu->addMenu(tr("Insert"));
    // The menu shows the keys; the window's key handling runs them.
    auto keyText = [this](const QString &name) {
        return QKeySequence(_commands.find(name)->keys.front().text());
    };
    auto menuAction = [this, keyText](const QString &name, const QString &label) {
        QAction *action = _sectionMenu->addAction(label);
        action->setShortcut(keyText(name));
        return action;
    };
    _deleteAction = menuAction("Delete", tr("Delete"));
    _sectionMenu->addSeparator();
    _cutAction = menuAction("Cut", tr("Cut"));
    _copyAction = menuAction("Copy", tr("Copy"));
    _pasteAction = menuAction("Paste", tr("Paste"));
    // The undo stack's own actions, for their texts ("Undo Delete Sections").
    _undoAction = _history->stack()->createUndoAction(this, tr("Undo"));
    _undoAction->setShortcut(keyText("Undo"));
    _redoAction = _history->stack()->createRedoAction(this, tr("Redo"));
    _redoAction->setShortcut(keyText("Redo"));
    _sectionMenu->addSeparator();
    _sectionMenu->addAction(_undoAction);
    _sectionMenu->addAction(_redoAction);

    _helpBrowser = new HelpBrowser(this, Qt::Window);
    _helpBrowser->setKeyList(_commands.keyListHtml());
    _helpBrowser->hide();

    connectSignals();
    _links =
        new WindowDesktopLinks(this, _doc, _trackList,
                               {[this](const QString &file) { load(file, true); }, [this] { slotLoad(); },
                                [this](QMenu *menu, const QPoint &at) {
                                    if (QAction *chosen = _dialogs->chooseFromMenu(menu, at))
                                        chosen->trigger();
                                }});
    // A click opens the file dialog; the recent files and the library are on the menu.
    _loadButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(_loadButton, &QWidget::customContextMenuRequested, this,
            [this] { _links->showOpenMenu(_loadButton); });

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

    _slider->setToolTip(tr("Sets the song position"));
    setAcceptDrops(true);

    // Sees the keys and clicks for every widget of this window before they do.
    qApp->installEventFilter(this);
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
    _loadButton = makeButton("buttons", "load", "png", true, tr("Load songs and mixes"));
    _saveButton = makeButton("buttons", "save", "xpm", true, tr("Save mixes"));
    _resetButton = makeButton("buttons", "reset", "png", true, tr("Reset the mix to its original state"));
    _mixButton = makeButton("buttons", "mix", "xpm", true, tr("Select different mixes within a song"));
    QPixmap *help = picture(":/gui_images/buttons/help_active.xpm");
    _helpButton = new TransportButton(help, help, picture(":/gui_images/buttons/help_highlighted.xpm"));
    _helpButton->setToolTip(tr("Show help"));
    _exportButton = makeButton("buttons", "export", "xpm", true, tr("Exports the current mix as a WAV file"));
    _wwwButton = makeButton("buttons", "www", "xpm", true, tr("Open a web page for the song"));
    _phoneButton =
        makeButton("buttons", "phone", "png", true, tr("Make a ringtone and send it to your phone"));
    _startButton = makeButton("transport", "start", "xpm", false, tr("Reset the song position to the start"));
    _rewindButton = makeButton("transport", "rewind", "xpm", false, tr("Rewind through the song"));
    _playButton = makeButton("transport", "play", "xpm", false, tr("Switch between pause and play"));
    _fastForwardButton =
        makeButton("transport", "fast_forward", "xpm", false, tr("Fast forward through the song"));
    _endButton = makeButton("transport", "end", "xpm", false, tr("Reset the song position to the end"));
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
    counters->addSpacing(10);
    _tempoPitchPanel = new TempoPitchPanel;
    counters->addWidget(_tempoPitchPanel);
    // The side of an A/B comparison: shown while a mix is chosen to compare with.
    counters->addSpacing(6);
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
    connect(_doc, &ZelkDoc::songChanged, this, &ZelkWindow::slotSongChanged);
    connect(_doc, &ZelkDoc::levelsChanged, _meterFrame, &MeterFrame::setLevels);
    connect(_doc, &ZelkDoc::trackChanged, _grid, &Grid::trackChanged);
    connect(_doc, &ZelkDoc::partSwitched, _grid, &Grid::partSwitched);
    connect(_doc, &ZelkDoc::selectionChanged, _locatorDisplay, &GridLocatorDisplay::slotSelectionChanged);
    // The grid's handler is private: its connection goes by signature.
    connect(_doc, SIGNAL(selectionChanged()), _grid, SLOT(slotSelectionChanged()));
    connect(_doc, &ZelkDoc::busyChanged, this, &ZelkWindow::slotBusyChanged);
    connect(_locatorDisplay, &GridLocatorDisplay::selection, this, &ZelkWindow::slotLocatorSelection);
    connect(_locatorDisplay, &GridLocatorDisplay::rightClicked, this, &ZelkWindow::slotShowSectionMenu);
    connect(_locatorDisplay, &GridLocatorDisplay::drag, this, &ZelkWindow::slotLocatorDrag);
    connect(_trackList, &TrackList::expanded, _grid, &Grid::setExpanded);
    connect(_grid, &Grid::expandRequested, _trackList, &TrackList::setExpanded);
    connect(_gridScrollArea, &ZelkScrollArea::contentsMoving, this, &ZelkWindow::slotGridMoving);
    connect(_trackListScrollArea, &ZelkScrollArea::contentsMoving, this, &ZelkWindow::slotTracklistMoving);
    connect(_loadButton, &QPushButton::clicked, this, &ZelkWindow::slotLoad);
    connect(_resetButton, &QPushButton::clicked, this, &ZelkWindow::slotReset);
    // Its menu opens on the press.
    connect(_mixButton, &QPushButton::pressed, this, &ZelkWindow::slotMix);
    connect(_saveButton, &QPushButton::clicked, this, &ZelkWindow::slotSave);
    connect(_phoneButton, &QPushButton::clicked, this, &ZelkWindow::slotPhone);
}

void ZelkWindow::connectPlayer()
{
    // Tempo and pitch are listening state: the document keeps them, the panel shows them.
    connect(_tempoPitchPanel, &TempoPitchPanel::tempoRequested, this, [this](int tempo) {
        _doc->setTempoPitch({tempo, _doc->tempoPitch().pitch});
    });
    connect(_tempoPitchPanel, &TempoPitchPanel::pitchRequested, this, [this](int pitch) {
        _doc->setTempoPitch({_doc->tempoPitch().tempo, pitch});
    });
    connect(_tempoPitchPanel, &TempoPitchPanel::resetRequested, this, [this] { _doc->setTempoPitch({}); });
    connect(_doc, &ZelkDoc::tempoPitchChanged, _tempoPitchPanel, &TempoPitchPanel::setTempoPitch);
    TransportController *t = _transport;
    connect(t, &TransportController::positionShown, this, &ZelkWindow::showPosition);
    connect(t, &TransportController::playingChanged, this, &ZelkWindow::showPlaying);
    connect(t, &TransportController::error, this,
            [this](const QString &title, const QString &text) { _dialogs->warning(title, text); });
    connect(_startButton, &QPushButton::clicked, t, &TransportController::toStart);
    connect(_rewindButton, &QPushButton::pressed, t, [t] { t->startWinding(TransportController::REWIND); });
    connect(_rewindButton, &QPushButton::released, t, [t] { t->stopWinding(TransportController::REWIND); });
    connect(_playButton, &QPushButton::clicked, t, &TransportController::togglePlayback);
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
    connect(_grid, &Grid::positionLineGrabbed, t, &TransportController::startScrolling);
    connect(_grid, &Grid::positionLineChanged, t, [t](int frame) { t->scrollTo(U32(frame)); });
    connect(_grid, &Grid::positionLineReleased, t, [t](int frame) { t->endScrolling(U32(frame)); });
    connect(_locatorDisplay, &GridLocatorDisplay::doubleClicked, t, &TransportController::jumpToSection);

    connect(_grid, qOverload<QString, U32, QString>(&Grid::clicked), this, &ZelkWindow::slotPartSelection);
    connect(_grid, &Grid::levelsChanged, this, &ZelkWindow::slotGridLevels);
    connect(_grid, &Grid::levelsDragged, this, &ZelkWindow::slotGridLevelsDragged);
    connect(_trackList, qOverload<QString>(&TrackList::clicked), this, &ZelkWindow::slotTrackListSelection);
    connect(_meterFrame, &MeterFrame::volumeChanged, this, &ZelkWindow::slotVolumeChanged);
    connect(_wwwButton, &QPushButton::clicked, this, &ZelkWindow::slotWWW);
    connect(_helpButton, &QPushButton::clicked, this, &ZelkWindow::slotHelp);
    connect(_exportButton, &QPushButton::clicked, this, &ZelkWindow::slotExportAudio);
    connect(_banner, &BandPhotoFrame::clicked, this, &ZelkWindow::slotBannerWWW);
    connectPractice();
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
    auto command = [whenIdle, this](const char *name) {
        return whenIdle([this, name] { _commands.run(name); });
    };
    connect(controls, &MprisService::playPauseRequested, this, command("Play/Pause"));
    connect(controls, &MprisService::playRequested, this, command("Play"));
    connect(controls, &MprisService::pauseRequested, this, command("Pause"));
    connect(controls, &MprisService::stopRequested, this, command("Stop"));
    connect(controls, &MprisService::nextRequested, this, command("Next Section Start"));
    connect(controls, &MprisService::previousRequested, this, command("Previous Section Start"));
    connect(controls, &MprisService::raiseRequested, this, [this] {
        showNormal();
        raise();
        activateWindow();
    });
    connect(controls, &MprisService::quitRequested, this, &QWidget::close);
    if (_transport) {
        controls->setPositionSource([this] { return _transport->shownPosition(); });
        connect(controls, &MprisService::seekRequested, this, [this](U32 frame) {
            if (!_doc->isBusy() && hasSong())
                _transport->seek(frame);
        });
        connect(_transport, &TransportController::jumped, controls, &MprisService::seeked);
    }
    // The slider's top (99) is the full volume the controls call 1.
    Slider *volume = _meterFrame->volumeSlider();
    controls->setVolume(volume->value() / double(volume->maximum()));
    connect(_meterFrame, &MeterFrame::volumeChanged, controls,
            [controls, volume] { controls->setVolume(volume->value() / double(volume->maximum())); });
    connect(controls, &MprisService::volumeRequested, this,
            [volume](double level) { volume->setValue(qRound(level * volume->maximum())); });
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
    _transport->jumpToSection(U32(to));
}

void ZelkWindow::setSettings(const WindowSettings &settings)
{
    _settings = effectiveSettings(settings);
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
    if (_transport)
        _transport->pause();
}

void ZelkWindow::showPlaying(bool playing)
{
    _meterFrame->reset();
    _playButton->setActiveImage(playing ? _pauseImage : _playImage);
    announcePlayback();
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
        _links->opened(file);
        changesSettled();
        update();
    } else if (!showErrors || _lastLoadError == "Aborted") {
        windowLog().error("Load error: " + _lastLoadError);
    } else {
        _dialogs->warning(tr("Load Error"), _lastLoadError);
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
        return canSave &&
               saveTo(_dialogs->saveFileName("*.zlk", "zlk", startFolder(windowmemory::SAVE)), "zlk");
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
        _dialogs->warning(tr("Save error"), error);
        return false;
    }
    rememberFolder(file);
    changesSettled();
    return true;
}

QString ZelkWindow::startFolder(windowmemory::Dialog dialog) const
{
    if (const QString remembered = windowmemory::folder(dialog); !remembered.isEmpty())
        return remembered;
    if (!_lastFolder.isEmpty())
        return _lastFolder;
    const QFileInfo song(_doc->songFileName());
    // A song carried inside the executable has no folder of its own on disk.
    if (_doc->songFileName().isEmpty() || !song.absoluteDir().exists())
        return QString();
    return song.absolutePath();
}

void ZelkWindow::rememberFolder(const QString &file, windowmemory::Dialog dialog)
{
    _lastFolder = QFileInfo(file).absolutePath();
    windowmemory::setFolder(dialog, _lastFolder);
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
    _dialogs->information(tr("ZELK Custom Ringtones"),
                          tr("ZELK Custom Ringtones are not available on this song.\n\n"
                             "Look on the ZELK web site for details of forthcoming releases that let you "
                             "make ringtones from your mixes."));
}

void ZelkWindow::slotSave()
{
    if (!hasSong())
        return;
    const QString suffix = (_settings.saveFlags & SAVE_XML) ? "xml" : "zlk";
    saveTo(_dialogs->saveFileName("*." + suffix, suffix, startFolder(windowmemory::SAVE)), suffix);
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
    // The file types, WAV of 16 bits first as it always was. The type chosen decides between
    // the two depths of one extension; a name's own extension decides between the formats.
    static const struct
    {
        const char *filter;
        const char *format;
    } types[] = {
        {"WAV 16-bit (*.wav)", "wav"}, {"WAV 24-bit (*.wav)", "wav24"},
        {"FLAC (*.flac)", "flac"},     {"FLAC 24-bit (*.flac)", "flac24"},
        {"Ogg Vorbis (*.ogg)", "ogg"}, {"Opus (*.opus)", "opus"},
        {"MP3 (*.mp3)", "mp3"},
    };
    QStringList filters;
    for (const auto &t : types)
        filters << t.filter;
    QString chosen;
    QString file =
        _dialogs->saveFileName(filters.join(";;"), "wav", startFolder(windowmemory::EXPORT), &chosen);
    if (file.isEmpty())
        return;
    try {
        ExportFormat format = ExportFormat::choose(file, QString(), QString());
        const QString suffix = QFileInfo(file).suffix();
        const bool named = std::any_of(std::begin(types), std::end(types), [&](const auto &t) {
            return suffix.compare(ExportFormat::choose(QString(), t.format, QString()).extension(),
                                  Qt::CaseInsensitive) == 0;
        });
        for (const auto &t : types) {
            const ExportFormat typed = ExportFormat::choose(QString(), t.format, QString());
            if (chosen == t.filter && (!named || typed.kind == format.kind))
                format = typed;
        }
        file = withSuffix(file, format.extension());
        stopPlayback();
        // With tracks muted or soloed, or another tempo or key, the listener chooses what to
        // export.
        const bool listening = !_doc->mutedTracks().isEmpty() || !_doc->soloedTracks().isEmpty() ||
                               !_doc->tempoPitch().isPlain();
        const bool asHeard =
            listening &&
            _dialogs->confirm(tr("Export"), tr("Export the mix as I hear it: without the tracks I do not "
                                               "hear, at the tempo and pitch I play it? (No: the plain "
                                               "mix)"));
        if (asHeard)
            _doc->exportAudio(file, format, ZelkDoc::Rendering::AsHeard, _doc->tempoPitch());
        else
            _doc->exportAudio(file, format);
        rememberFolder(file, windowmemory::EXPORT);
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Export error"), e.message());
    }
}

void ZelkWindow::exportTracks()
{
    const QString folder =
        _dialogs->directoryName(tr("Export each track to a folder"), startFolder(windowmemory::EXPORT));
    if (folder.isEmpty())
        return;
    stopPlayback();
    try {
        _doc->exportTracks(folder, ExportFormat());
        rememberFolder(folder + "/", windowmemory::EXPORT);
    } catch (const ZelkError &e) {
        _dialogs->warning(tr("Export error"), e.message());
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
        openPage(_doc->song()->options()->get("BannerSite"), _banner);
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
    if (!selected.empty() && _transport)
        _transport->jumpToSection(selected.front());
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
    _history->edit(tr("Switch Track"), [track, parts, allOn](ZelkDoc &doc) {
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
    const Song *song = hasSong() ? _doc->song() : nullptr;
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

void ZelkWindow::declareCommands()
{
    using K = KeyBinding;
    auto several = [this] { return sectionCount() > 1; };
    auto sectionBar = [this](const QString &text) { _dialogs->notice(text, _locatorDisplay); };
    auto plays = [this] { return _transport != nullptr; };
    _commands.add({.name = "Open",
                   .keys = {{Qt::Key_O, Qt::ControlModifier}},
                   .help = tr("Open a song or mix"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { slotLoad(); }});
    _commands.add({.name = "Recent Songs",
                   .keys = {{Qt::Key_R, Qt::ControlModifier}},
                   .help = tr("Open a recent song or mix, or the library"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { _links->showOpenMenu(_loadButton); }});
    _commands.add({.name = "Library",
                   .keys = {{Qt::Key_L, Qt::ControlModifier}},
                   .help = tr("Show every known song and its mixes"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { _links->showLibrary(); }});
    // A window that plays nothing takes the key all the same: a focused button would take it.
    _commands.add({.name = "Play/Pause",
                   .keys = {{Qt::Key_Space, {}, K::AnyModifiers}},
                   .help = tr("Play or pause"),
                   .takesFocus = false,
                   .enabled = plays,
                   .run = [this] { _transport->togglePlayback(); },
                   .whenDisabled = [] {}});
    _commands.add({.name = "Previous Section",
                   .keys = {{Qt::Key_Left, {}, K::WithoutShift}},
                   .help = tr("Select the section before the selected one"),
                   .repeats = true,
                   .run = [this] { stepSelection(-1); }});
    _commands.add({.name = "Next Section",
                   .keys = {{Qt::Key_Right, {}, K::WithoutShift}},
                   .help = tr("Select the section after the selected one"),
                   .repeats = true,
                   .run = [this] { stepSelection(1); }});
    _commands.add({.name = "Grow Left",
                   .keys = {{Qt::Key_Left, {}, K::WithShift}},
                   .help = tr("Select more or fewer sections on the left"),
                   .repeats = true,
                   .run = [this] { growSelection(true); }});
    _commands.add({.name = "Grow Right",
                   .keys = {{Qt::Key_Right, {}, K::WithShift}},
                   .help = tr("Select more or fewer sections on the right"),
                   .repeats = true,
                   .run = [this] { growSelection(false); }});
    _commands.add({.name = "Select All",
                   .keys = {{Qt::Key_A, Qt::ControlModifier}},
                   .help = tr("Select every section"),
                   .run = [this] {
                       for (U32 s = 0; s < sectionCount(); ++s)
                           _doc->selectSection(s);
                   }});
    _commands.add({.name = "Section Menu",
                   .keys = {{Qt::Key_Down, {}, K::AnyModifiers}},
                   .help = tr("Open the menu of the selected section"),
                   .repeats = true,
                   .run = [this] {
                       const std::int32_t last = _doc->song()->lastSelectedSection();
                       if (last >= 0)
                           slotShowSectionMenu(U32(last));
                   }});
    _commands.add({.name = "Insert",
                   .keys = {{Qt::Key_Insert, {}, K::AnyModifiers}},
                   .help = tr("Insert a copy of the selected section after it"),
                   .run = [this] { insertCopyOfSelected(); }});
    // A held key would go on deleting section after section.
    _commands.add({.name = "Delete",
                   .keys = {{Qt::Key_Delete, {}, K::AnyModifiers}, {Qt::Key_Backspace, {}, K::AnyModifiers}},
                   .help = tr("Delete the selected sections (in a volume line: the selected dot)"),
                   .enabled = several,
                   .run = [this] { deleteAndReselect(false); },
                   .whenDisabled =
                       [sectionBar] {
                           sectionBar(
                               tr("The only section cannot be deleted: a song keeps at least one section."));
                       }});
    _commands.add({.name = "Cut",
                   .keys = {{Qt::Key_X, Qt::ControlModifier}},
                   .help = tr("Cut the selected sections"),
                   .repeats = true,
                   .enabled = several,
                   .run = [this] { deleteAndReselect(true); },
                   .whenDisabled =
                       [this, sectionBar] {
                           // Cut copies first; only the delete is refused.
                           _doc->copySelectedSections();
                           sectionBar(tr("Copied, but not cut: a song keeps at least one section."));
                       }});
    _commands.add({.name = "Copy",
                   .keys = {{Qt::Key_C, Qt::ControlModifier}},
                   .help = tr("Copy the selected sections"),
                   .repeats = true,
                   .run = [this] { _doc->copySelectedSections(); }});
    _commands.add({.name = "Paste",
                   .keys = {{Qt::Key_V, Qt::ControlModifier}},
                   .help = tr("Paste sections after the selected one"),
                   .repeats = true,
                   .enabled = [this] { return _doc->copySong() != nullptr; },
                   .run =
                       [this] {
                           const std::int32_t last = _doc->song()->lastSelectedSection();
                           _history->pasteSections(last >= 0 ? U32(last) + 1 : 0);
                           locate();
                       },
                   .whenDisabled = [] {}});
    // Follows the save button: a song that hides it is not saved from the keyboard.
    _commands.add({.name = "Save",
                   .keys = {{Qt::Key_S, Qt::ControlModifier}},
                   .help = tr("Save the mix"),
                   .repeats = true,
                   .enabled = [this] { return !_saveButton->isHidden(); },
                   .run = [this] { slotSave(); }});
    _commands.add({.name = "Export tracks…",
                   .keys = {{Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier}},
                   .help = tr("Export each track of the mix to its own WAV file in a folder"),
                   .run = [this] { exportTracks(); }});
    // Wherever the focus is in the window, as the undo stack allows.
    _commands.add({.name = "Undo",
                   .keys = {{Qt::Key_Z, Qt::ControlModifier}},
                   .help = tr("Undo"),
                   .repeats = true,
                   .takesFocus = false,
                   .enabled = [this] { return _history->stack()->canUndo(); },
                   .run = [this] { _history->stack()->undo(); }});
    _commands.add({.name = "Redo",
                   .keys = {{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}},
                   .help = tr("Redo"),
                   .repeats = true,
                   .takesFocus = false,
                   .enabled = [this] { return _history->stack()->canRedo(); },
                   .run = [this] { _history->stack()->redo(); }});
    // Follows the help button, which a song can hide.
    _commands.add({.name = "Help",
                   .keys = {{Qt::Key_F1, {}, K::AnyModifiers}},
                   .help = tr("Show help"),
                   .needsSong = false,
                   .takesFocus = false,
                   .enabled = [this] { return _transport && !_helpButton->isHidden(); },
                   .run = [this] { slotHelp(); }});
    // Closes the window as its title bar's button does, asking about a modified mix first.
    _commands.add({.name = "Quit",
                   .keys = {{Qt::Key_Q, Qt::ControlModifier}},
                   .help = tr("Quit"),
                   .needsSong = false,
                   .takesFocus = false,
                   .run = [this] { close(); }});

    // Tempo and pitch: listening state, so without a song too.
    const auto stepTempo = [this](int steps) {
        const TempoPitch now = _doc->tempoPitch();
        _doc->setTempoPitch({now.tempo + steps * TempoPitchPanel::TEMPO_STEP, now.pitch});
    };
    const auto stepPitch = [this](int steps) {
        const TempoPitch now = _doc->tempoPitch();
        _doc->setTempoPitch({now.tempo, now.pitch + steps});
    };
    _commands.add({.name = "Slower",
                   .keys = {{Qt::Key_BracketLeft, {}, KeyBinding::WithoutShift}},
                   .help = tr("Slower: 5 % less tempo, the pitch kept (down to 50 %)"),
                   .needsSong = false,
                   .repeats = true,
                   .run = [stepTempo] { stepTempo(-1); }});
    _commands.add({.name = "Faster",
                   .keys = {{Qt::Key_BracketRight, {}, KeyBinding::WithoutShift}},
                   .help = tr("Faster: 5 % more tempo, the pitch kept (up to 150 %)"),
                   .needsSong = false,
                   .repeats = true,
                   .run = [stepTempo] { stepTempo(1); }});
    // Shift+[ arrives as { on most layouts.
    _commands.add({.name = "Pitch Down",
                   .keys = {{Qt::Key_BracketLeft, Qt::ShiftModifier, KeyBinding::WithShift},
                            {Qt::Key_BraceLeft, Qt::ShiftModifier, KeyBinding::WithShift}},
                   .help = tr("Pitch down a semitone, the tempo kept"),
                   .needsSong = false,
                   .repeats = true,
                   .run = [stepPitch] { stepPitch(-1); }});
    _commands.add({.name = "Pitch Up",
                   .keys = {{Qt::Key_BracketRight, Qt::ShiftModifier, KeyBinding::WithShift},
                            {Qt::Key_BraceRight, Qt::ShiftModifier, KeyBinding::WithShift}},
                   .help = tr("Pitch up a semitone, the tempo kept"),
                   .needsSong = false,
                   .repeats = true,
                   .run = [stepPitch] { stepPitch(1); }});
    _commands.add({.name = "Reset Tempo and Pitch",
                   .keys = {{Qt::Key_0, Qt::ControlModifier}},
                   .help = tr("Reset tempo and pitch: the song as it is"),
                   .needsSong = false,
                   .run = [this] { _doc->setTempoPitch({}); }});

    // Without keys: the desktop's media controls run these.
    _commands.add({.name = "Play", .enabled = plays, .run = [this] { _transport->play(); }});
    _commands.add({.name = "Pause", .enabled = plays, .run = [this] { _transport->pause(); }});
    _commands.add({.name = "Stop", .enabled = plays, .run = [this] { _transport->stop(); }});
    _commands.add({.name = "Next Section Start", .enabled = plays, .run = [this] { stepSection(1); }});
    _commands.add({.name = "Previous Section Start", .enabled = plays, .run = [this] { stepSection(-1); }});
    declarePracticeCommands();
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
    if (!_doc->isPlaying() && _transport)
        _transport->jumpToSection(U32(to));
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
