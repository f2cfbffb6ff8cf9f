#include "gui/dialogs/loaderdialogs.h"
#include "gui/dialogs/loaderprogressdialog.h"
#include "gui/dialogs/progressdialog.h"
#include "gui/dialogs/slowdialog.h"
#include "gui/dialogs/zelkdocdialogs.h"
#include "gui/guitest.h"
#include "gui/widgets/waitcursor.h"
#include "prefs/preferences.h"
#include "support/childtest.h"
#include "support/docfixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSplashScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <string>

#include <signal.h>
#include <sys/wait.h>

// Fontconfig keeps its caches to the end of the process.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

using guitest::application;

// Whether the toolkit's clock that shows the window by itself is running: it starts one when
// the window is made (4 s, whatever the minimum duration) and when a job starts. A window
// with no clock running stays hidden however long the test would wait.
bool showClockRunning(QProgressDialog *window)
{
    const QList<QTimer *> timers = window->findChildren<QTimer *>();
    return std::any_of(timers.begin(), timers.end(), [](const QTimer *timer) { return timer->isActive(); });
}

bool showsWithin5s(QProgressDialog *window)
{
    return QTest::qWaitFor([window] { return window->isVisible(); });
}

QPushButton *button(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

class CountingCancel : public CancelCallback
{
public:
    void cancel() override { ++count; }
    int count = 0;
};

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        application();
        ASSERT_TRUE(store.isValid());
        // Each test gets its own preference store, far from the developer's.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, store.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, store.path() + "/system");
    }

    QTemporaryDir store;
};

TEST_F(DialogTest, ProgressDialogLooksAsSpecifiedAndAbortCancelsOncePerPress)
{
    ProgressDialog progress("Exporting audio", nullptr);
    QProgressDialog *window = progress.window();
    EXPECT_EQ(window->windowTitle(), "Exporting audio");
    EXPECT_EQ(window->labelText(), "Exporting audio");
    EXPECT_EQ(window->minimumDuration(), 200);
    EXPECT_EQ(window->maximumSize(), QSize(400, 150));
    EXPECT_EQ(window->maximum(), 1000);
    QPushButton *abort = button(window, "Abort");
    ASSERT_NE(abort, nullptr);

    abort->click(); // no cancel callback yet: nothing to call
    CountingCancel target;
    progress.setCancelCallback(&target);
    progress.setTotal(50000);
    EXPECT_EQ(window->maximum(), 50000);
    progress.setProgress(0);
    abort->click();
    EXPECT_EQ(target.count, 1);
    abort->click();
    EXPECT_EQ(target.count, 2);
}

TEST_F(DialogTest, ProgressDialogShowsOnlyForJobsOver200Milliseconds)
{
    {
        ProgressDialog quick("Exporting audio", nullptr);
        quick.setTotal(100);
        for (int i = 0; i <= 90; i += 10)
            quick.setProgress(i);
        EXPECT_FALSE(quick.window()->isVisible());
    }
    {
        // Made but never started: the window does not come up by itself.
        ProgressDialog idle("Exporting audio", nullptr);
        EXPECT_FALSE(showClockRunning(idle.window()));
    }
    ProgressDialog slow("Exporting audio", nullptr);
    slow.setTotal(100);
    slow.setProgress(0);
    EXPECT_TRUE(showClockRunning(slow.window()));
    ASSERT_TRUE(showsWithin5s(slow.window()));
    slow.setProgress(10);
    EXPECT_TRUE(slow.window()->isVisible());
    EXPECT_TRUE(slow.window()->isModal());
}

TEST_F(DialogTest, ProgressDialogProcessesEventsInsideSetProgress)
{
    ProgressDialog progress("Exporting audio", nullptr);
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    progress.setProgress(1);
    EXPECT_TRUE(ran);
}

TEST_F(DialogTest, LoaderProgressDialogShowsOnlyForSlowLoads)
{
    LoaderProgressDialog loader("Loading Song", nullptr);
    QProgressDialog *window = loader.window();
    EXPECT_EQ(window->windowTitle(), "Zelk");
    EXPECT_EQ(window->labelText(), "Loading Song");
    EXPECT_EQ(button(window, "Cancel"), nullptr);
    EXPECT_TRUE(window->findChildren<QPushButton *>().isEmpty());
    EXPECT_EQ(window->maximumSize(), QSize(400, 150));

    // Idle for a long time after construction: never shown.
    EXPECT_FALSE(showClockRunning(window));

    // A quick load: the document's steps, done in well under 500 ms.
    loader.setTotal(1000);
    loader.resetCount();
    loader.step();
    loader.setText("Loading data");
    loader.resetCount();
    loader.setTotal(3);
    loader.step();
    loader.step();
    EXPECT_EQ(loader.count(), 2);
    loader.step();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(showClockRunning(window));
    EXPECT_EQ(window->labelText(), "Loading data");

    // A slow one shows until its count reaches the total.
    loader.resetCount();
    loader.setTotal(3);
    loader.step();
    EXPECT_TRUE(showClockRunning(window));
    ASSERT_TRUE(showsWithin5s(window));
    loader.step();
    EXPECT_TRUE(window->isVisible());
    // Other windows wait: nothing starts a second load or edits the song mid-load.
    EXPECT_TRUE(window->isModal());
    loader.step();
    EXPECT_FALSE(window->isVisible());
    // Steps past the total do not bring it back.
    loader.step();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(showClockRunning(window));
}

TEST_F(DialogTest, LoaderProgressDialogClosesWhenTheLoadFails)
{
    LoaderProgressDialog loader("Loading Song", nullptr);
    loader.setTotal(1000);
    loader.resetCount();
    loader.step();
    ASSERT_TRUE(showsWithin5s(loader.window()));
    loader.setTotal(100);
    loader.step();
    loader.finish();
    EXPECT_FALSE(loader.window()->isVisible());
    EXPECT_FALSE(showClockRunning(loader.window()));
}

bool storedDisabledFlag()
{
    Preferences prefs;
    EXPECT_TRUE(prefs.loadRegistry("Zelk", "prefs"));
    const Prefvalue *value = prefs.value("disable_cdrom_message");
    return value && value->toBool();
}

TEST_F(DialogTest, SlowDialogDoneWithoutTickShowsAgainLater)
{
    SlowDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "System performance problem");
    EXPECT_EQ(dialog.checkBox()->text(), "Do not show this message again");
    const QList<QLabel *> labels = dialog.findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Your system may not be fast enough to keep up with playback.\nIf you hear "
                                 "glitches during playback, ensure no other programs\nare running.");
    EXPECT_FALSE(dialog.isModal());

    dialog.showWarning();
    EXPECT_TRUE(dialog.isVisible());
    button(&dialog, "Done")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(storedDisabledFlag());
    dialog.showWarning();
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(DialogTest, SlowDialogSwitchedOffStaysOffInLaterRuns)
{
    {
        Preferences prefs;
        prefs.createValue("group_song.filename")->setString("/songs/a.zlk");
        ASSERT_TRUE(prefs.saveRegistry("Zelk", "prefs"));
    }
    {
        SlowDialog dialog;
        dialog.showWarning();
        dialog.checkBox()->setChecked(true);
        button(&dialog, "Done")->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(dialog.isDisabled());
        dialog.showWarning();
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(storedDisabledFlag());
    Preferences prefs;
    prefs.loadRegistry("Zelk", "prefs");
    ASSERT_NE(prefs.value("group_song.filename"), nullptr);
    EXPECT_EQ(prefs.value("group_song.filename")->toText(), "/songs/a.zlk");

    SlowDialog later;
    EXPECT_TRUE(later.isDisabled());
    later.showWarning();
    EXPECT_FALSE(later.isVisible());
}

TEST_F(DialogTest, DocumentDialogs)
{
    ZelkDocDialogs dialogs;
    EXPECT_EQ(dialogs.loaderProgressDialog()->window()->labelText(), "Loading Song");
    EXPECT_EQ(dialogs.loaderProgress(), dialogs.loaderProgressDialog());
    std::unique_ptr<ProgressCallback> progress(dialogs.createProgress("Exporting audio"));
    ASSERT_NE(dynamic_cast<ProgressDialog *>(progress.get()), nullptr);
    EXPECT_EQ(static_cast<ProgressDialog *>(progress.get())->window()->windowTitle(), "Exporting audio");
    dialogs.showSlowWarning();
    EXPECT_TRUE(dialogs.slowDialog()->isVisible());
    // The offscreen platform has no one to click.
    ASSERT_NE(dialogs.loaderQuestions(), nullptr);
    EXPECT_FALSE(dialogs.loaderQuestions()->canAnswer());
}

// Abort pressed while the document exports: the export ends early with a valid file.
TEST_F(DialogTest, AbortDuringAnExportStopsIt)
{
    QTemporaryDir dir;
    auto *dialogs = new ZelkDocDialogs;
    ZelkDoc doc(dialogs);
    doc.setSong(docfixture::makeSong(dir.path(), docfixture::SongShape{{30000}}));
    int presses = 0;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<QProgressDialog *>(w);
            if (window && window->windowTitle() == "Exporting audio" && button(window, "Abort")) {
                button(window, "Abort")->click();
                ++presses;
            }
        }
    });
    const QString file = dir.path() + "/out.wav";
    doc.exportWav(file);
    EXPECT_EQ(presses, 1);
    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    ASSERT_GE(bytes.size(), 44);
    EXPECT_LT(bytes.size(), 44 + 30000 * 4);
    EXPECT_EQ(qFromLittleEndian<U32>(bytes.constData() + 40), U32(bytes.size() - 44));
}

// The splash screen stays above other windows: a loader question asked while it shows (a
// moved song file during the start file's load) would hide under it. The splash goes first.
TEST_F(DialogTest, LoaderQuestionsCloseTheSplashScreen)
{
    LoaderDialogs questions;
    for (int question = 0; question < 2; ++question) {
        SCOPED_TRACE(question == 0 ? "warning" : "open dialog");
        QPixmap picture(60, 40);
        picture.fill(Qt::darkBlue);
        QSplashScreen splash(picture);
        splash.show();
        bool splashShownWithTheQuestion = true;
        bool asked = false;
        // Runs inside the question's own event loop.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            asked = box != nullptr;
            splashShownWithTheQuestion = splash.isVisible();
            if (box)
                box->reject();
        });
        if (question == 0)
            questions.warning("Song moved", "Where is it?", {"Find", "Abort"}, 0);
        else
            questions.openFileName("*.zlk");
        EXPECT_TRUE(asked);
        EXPECT_FALSE(splashShownWithTheQuestion);
    }
}

// A load's progress window that came up (or was about to, 500 ms into the load) while the
// loader asks a question is put away first: else it would lie over the question, modal, and
// take the clicks meant for it.
TEST_F(DialogTest, LoaderQuestionsPutTheProgressWindowAway)
{
    LoaderProgressDialog progress("Loading Song", nullptr);
    LoaderDialogs questions(&progress);
    for (int question = 0; question < 2; ++question) {
        for (const bool shown : {false, true}) {
            SCOPED_TRACE(std::string(question == 0 ? "warning" : "open dialog") +
                         (shown ? ", window shown" : ", window about to show"));
            progress.setTotal(1000);
            progress.resetCount();
            progress.step();
            if (shown)
                progress.window()->show();
            bool asked = false;
            bool progressShown = true;
            bool progressTimed = true;
            QTimer::singleShot(0, [&] {
                auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                asked = box != nullptr && box != progress.window();
                progressShown = progress.window()->isVisible();
                // The toolkit's own timer would show the window 500 ms into the load.
                progressTimed = false;
                for (const QTimer *timer : progress.window()->findChildren<QTimer *>())
                    progressTimed = progressTimed || timer->isActive();
                if (box)
                    box->reject();
            });
            if (question == 0)
                questions.warning("Song moved", "Where is it?", {"Find", "Abort"}, 0);
            else
                questions.openFileName("*.zlk");
            EXPECT_TRUE(asked);
            EXPECT_FALSE(progressShown);
            EXPECT_FALSE(progressTimed);
            progress.finish();
        }
    }
}

// The slow-system warning belongs to the main window: closing the window ends the program
// even while the warning shows, and the warning goes with the window.
TEST_F(DialogTest, SlowWarningGoesWithTheWindow)
{
    ZelkDocDialogs dialogs;
    auto window = std::make_unique<QWidget>();
    dialogs.setWindow(window.get());
    window->show();
    dialogs.showSlowWarning();
    SlowDialog *slow = dialogs.slowDialog();
    ASSERT_NE(slow, nullptr);
    EXPECT_TRUE(slow->isVisible());
    EXPECT_TRUE(slow->isWindow()) << "a box of its own, not a part of the window";
    EXPECT_EQ(window.get(), slow->parentWidget());
    window.reset();
    EXPECT_EQ(nullptr, dialogs.slowDialog());
    dialogs.showSlowWarning(); // nobody left to warn: nothing happens

    // A program of its own whose only window closes while the warning shows must end.
    QTemporaryDir logs;
    const QString log = logs.path() + "/child.log";
    const pid_t child = childtest::start("DialogTest.DISABLED_ClosingTheWindowEndsTheProgram", {}, log);
    ASSERT_GT(child, 0);
    int status = -1;
    QElapsedTimer waited;
    waited.start();
    pid_t done = 0;
    while ((done = waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < 60000)
        QThread::msleep(20);
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    QFile output(log);
    output.open(QIODevice::ReadOnly);
    EXPECT_TRUE(done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << output.readAll().toStdString();
}

TEST_F(DialogTest, DISABLED_ClosingTheWindowEndsTheProgram)
{
    ZelkDocDialogs dialogs;
    QWidget window;
    dialogs.setWindow(&window);
    window.show();
    dialogs.showSlowWarning();
    ASSERT_TRUE(dialogs.slowDialog()->isVisible());
    QTimer::singleShot(0, &window, &QWidget::close);
    // Without the fault the loop ends at once; with it, only this ends it.
    bool gaveUp = false;
    QTimer::singleShot(30000, [&] {
        gaveUp = true;
        QApplication::exit(1);
    });
    EXPECT_EQ(0, QApplication::exec());
    EXPECT_FALSE(gaveUp) << "the program went on with no window";
}

} // namespace

// A question asked under a job's wait cursor shows the arrow; the wait cursor comes back after
// it. Without a wait cursor nothing is set.
TEST_F(DialogTest, QuestionsSuspendTheWaitCursor)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        NormalCursor question;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    {
        WaitCursor job;
        {
            NormalCursor question;
            ASSERT_NE(QApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        }
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
