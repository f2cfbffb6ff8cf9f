/*
 * Takes the windowed program from its first checks to the end of its event loop. runGui is the
 * path through the code: it installs the translations, shows the splash, creates the document and
 * then either the player or the art editor window, and puts that window through one shared start
 * lambda that loads, sizes and shows it. The other functions are its steps and keep no state
 * between calls, except that missingDisplayMessage is for the entry point, before an application
 * object exists. Order matters throughout: texts are installed before widgets use them, and
 * windows are destroyed before the document they point to.
 */
#include "app/guistartup.h"

#include "app/launchsettings.h"
#include "app/zelkapplication.h"
#include "base/embeddedsong.h"
#include "base/logger.h"
#include "base/version.h"
#include "doc/zelkdoc.h"
#include "gui/arteditor/zelkartwindow.h"
#include "gui/desktop/mprisservice.h"
#include "gui/desktop/windowmemory.h"
#include "gui/dialogs/zelkdocdialogs.h"
#include "gui/geometry/gridgeometry.h"
#include "gui/views/grid.h"
#include "gui/views/gridaccessible.h"
#include "gui/views/gridlane.h"
#include "gui/views/tracklane.h"
#include "gui/views/tracklist.h"
#include "gui/widgets/bandphotoframe.h"
#include "gui/widgets/pictures.h"
#include "gui/widgets/transportbutton.h"
#include "gui/windows/zelkwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSplashScreen>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <type_traits>

QString missingDisplayMessage()
{
    // One variable with a value is enough. A variable that is set but empty counts as missing, so
    // "DISPLAY= zelk" with the other two unset gets the message.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return QString();
    }
    return "No display to show the player window on (neither DISPLAY nor WAYLAND_DISPLAY is set). "
           "Start zelk from a desktop session, or use a batch job: zelk --help lists them.";
}

// Tries the sources from most to least explicit and returns at the first that applies. The source
// matters as much as the name: runGui opens its load dialog for None and shows a load error box
// only for CommandLine. A file from the command line is not checked here, so a wrong name shows up
// as a load error later.
StartFile chooseStartFile(const QString &loadFile, const QString &executable)
{
    if (!loadFile.isEmpty())
        return {StartFile::CommandLine, loadFile};
    if (executable.isEmpty())
        return {};
    if (locateEmbeddedSong(executable).found)
        return {StartFile::Embedded, executable};
    const QDir folder = QFileInfo(executable).absoluteDir();
    // Name filters ignore case unless QDir::CaseSensitive is given, so "SONG.ZLK" matches too.
    // Hidden files count as well. The order is irrelevant, since the result is used only when it
    // has one entry.
    const QStringList songs =
        folder.entryList(QStringList("*.zlk"), QDir::Files | QDir::Hidden, QDir::Unsorted);
    if (songs.size() != 1)
        return {};
    return {StartFile::BesideExecutable, folder.filePath(songs.first())};
}

// Installs up to two translators, each independent of the other. Both are children of the
// application object because installTranslator takes no ownership and they must live as long as
// texts are looked up.
QStringList installTranslations()
{
    QStringList loaded;
    const QLocale locale;
    auto *own = new QTranslator(QCoreApplication::instance());
    if (own->load(locale, "zelk", "_", ":/translations")) {
        QCoreApplication::installTranslator(own);
        // Only the player's own translation is reported; whether the toolkit's was found does not
        // change the result.
        loaded << own->language();
    } else {
        delete own;
    }
    auto *toolkit = new QTranslator(QCoreApplication::instance());
    if (toolkit->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkit);
    else
        delete toolkit;
    return loaded;
}

QPixmap splashPicture()
{
    installFontSubstitutes();
    QPixmap picture = loadPicture(":/gui_images/splash.png");
    QPainter p(&picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::white);
    // Inclusive pixel rows 240 to 260 and 270 to 285, the whole width.
    p.setFont(QFont("Arial", 28, QFont::Bold));
    // A 28-point line can be taller than these 21 rows. TextDontClip lets it stick out evenly
    // above and below instead of being cut off.
    p.drawText(QRect(0, 240, 600, 21), Qt::AlignCenter | Qt::TextDontClip, ZELK_VERSION);
    p.setFont(QFont("Arial", 18, QFont::Normal));
    p.drawText(QRect(0, 270, 600, 16), Qt::AlignCenter | Qt::TextDontClip,
               QString(ZELK_BUILD_DATE) + " " + ZELK_BUILD_TIME);
    return picture;
}

QSize startSize(int preferredHeight, const QSize &available)
{
    // The screen limit is applied last, so it beats the minimum of 750. A preferred height of 600
    // on a free area of 1920 x 1040 gives 1200 x 750; 900 on 1024 x 728 gives 1024 x 728.
    return {std::min(1200, available.width()), std::min(std::max(preferredHeight, 750), available.height())};
}

// Looks the widgets up in the window's object tree and leaves out the line of any it does not
// find, so a reader must not count on a fixed number of lines.
void printTargets(const QWidget &window)
{
    auto print = [](const char *name, const QWidget *widget, QPoint at) {
        const QPoint global = widget->mapToGlobal(at);
        std::printf("target %s %d %d\n", name, global.x(), global.y());
    };
    const Grid *grid = window.findChild<Grid *>();
    // These checks guard the first() and front() calls below: a grid may have no lanes, and a
    // first lane no blocks.
    if (grid && !grid->lanes().isEmpty() && !grid->geometry()->blocks(0).empty()) {
        const GridLane *lane = grid->lanes().first();
        // The block's rectangle is relative to its lane, so the lane's corner is added to get grid
        // coordinates. A lane at (0, 40) with a block centred at (100, 15) gives (100, 55).
        print("block", grid,
              lane->geometry().topLeft() + grid->geometry()->blocks(0).front().rect(lane->height()).center());
    }
    // The button is recognised by its tool tip alone. If the window's text or its translation
    // context changes, this copy has to change with it, or the "www" line disappears silently.
    for (const TransportButton *button : window.findChildren<TransportButton *>()) {
        // The window's tool tip in the language shown.
        if (button->toolTip() == QCoreApplication::translate("ZelkWindow", "Open a web page for the song") &&
            button->isVisible())
            print("www", button, button->rect().center());
    }
    if (const BandPhotoFrame *banner = window.findChild<BandPhotoFrame *>(); banner && banner->isVisible())
        print("banner", banner, banner->rect().center());
    const TrackList *trackList = window.findChild<TrackList *>();
    if (trackList && !trackList->lanes().empty()) {
        const ExpandButton *expand = trackList->lanes().front()->expandButton();
        print("expand", expand, expand->rect().center());
    }
    if (grid && !grid->lanes().isEmpty()) {
        // The volume row opens right below the lane.
        const QRect lane = grid->lanes().first()->geometry();
        // QRect::bottom() is the last row inside the lane, hence the + 1: a lane with top 40 and
        // height 30 has bottom 69, and the space below starts at 70. The position is calculated,
        // so the row need not be open yet.
        const int y = lane.bottom() + 1 + RowLayout::SPACING + RowLayout::CONTROLLER_HEIGHT / 2;
        print("volume", grid, QPoint(lane.center().x(), y));
        print("volume-left", grid, QPoint(lane.left() + lane.width() / 4, y));
    }
    // Output to a pipe is buffered in blocks, and the event loop keeps running after this, so
    // without the flush a waiting reader could see nothing until the program exits.
    std::fflush(stdout);
}

int runGui(const LaunchSettings &settings, const QString &executable)
{
    Logger &log = Logger::getLogger("zelk");
    const QStringList languages = installTranslations();
    if (!languages.isEmpty())
        log.info("Texts in " + languages.join(", "));
    installAccessibility();
    auto splash = std::make_unique<QSplashScreen>(splashPicture());
    // Painted as soon as events run: the song's loading window lets them through.
    splash->show();

    // Declared outside the block so that the windows, the media controls and the document are all
    // gone before the code is returned.
    int exitCode = 0;
    {
        auto *docDialogs = new ZelkDocDialogs;
        ZelkDoc doc(docDialogs);
        // Media keys and the desktop's media widget; the player works without them. They
        // outlive the window, which borrows them.
        MprisService mediaControls;
        // The player, or the art editor's window: the same start for both.
        auto startWindow = [&](auto &window) {
            // The dialogs and the application object are told of the window before the load below,
            // which can already run events.
            docDialogs->setWindow(&window);
            window.setSettings({settings.saveFlags, settings.saveButton});
            ZelkApplication::instance()->setWindow(&window);
            // The branch is dropped at compile time for the art editor, so that window type needs
            // no attachMediaControls.
            if constexpr (std::is_same_v<std::decay_t<decltype(window)>, ZelkWindow>) {
                QString reason;
                if (mediaControls.registerOn(QDBusConnection::sessionBus(), &reason))
                    window.attachMediaControls(&mediaControls);
                else
                    log.info("No desktop media controls: " + reason);
            }

            const StartFile start = chooseStartFile(settings.loadFile, executable);
            if (start.source != StartFile::None) {
                log.info("Loading file from main");
                window.load(start.name, false);
            }

            // Asked for after the load, so that the size hint can take the loaded song into
            // account.
            const QSize size =
                startSize(window.sizeHint().height(), window.screen()->availableGeometry().size());
            window.resize(size);
            window.show();
            window.resize(size);
            // Where it was when it last closed, when that is on a screen now.
            windowmemory::restoreGeometry(&window);
            // Before any box or dialog, which the splash would otherwise cover.
            splash->finish(&window);
            splash.reset();

            // A file the user named must not fail without a word.
            const QString error = window.lastLoadError();
            // "Aborted" is compared as plain text, so the load has to report exactly that word,
            // untranslated, for the box to stay away.
            if (start.source == StartFile::CommandLine && !error.isEmpty() && error != "Aborted")
                QMessageBox::warning(&window, QCoreApplication::translate("GuiStartup", "Load Error"), error,
                                     QMessageBox::Ok);
            // A failed load does not lead here, because its source is still set.
            if (start.source == StartFile::None)
                window.slotLoad();
            // The window is the timer's context object, so the call is dropped if the window is
            // destroyed first. It is captured as a pointer because the call happens after this
            // lambda has returned.
            if (qEnvironmentVariableIsSet("ZELK_PRINT_TARGETS")) {
                // Once the layouts that the first show posted have run.
                QTimer::singleShot(0, &window, [w = &window] {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    printTargets(*w);
                });
            }
        };
        // Only one of the two is filled. Both are declared after doc and mediaControls, so they
        // are destroyed before what they point to.
        std::unique_ptr<ZelkWindow> player;
        std::unique_ptr<ZelkArtWindow> art;
        if (settings.artMode) {
            art = std::make_unique<ZelkArtWindow>(&doc);
            startWindow(*art);
        } else {
            player = std::make_unique<ZelkWindow>(&doc);
            startWindow(*player);
        }

        exitCode = QApplication::exec();
        // Cleared while the window still exists, so the application object is not left with a
        // dangling pointer during the teardown.
        ZelkApplication::instance()->setWindow(nullptr);
    }
    return exitCode;
}
