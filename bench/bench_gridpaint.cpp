// The grid's cost during playback: GUI thread CPU time per second of playing the 8-track x
// 3-minute song at 1200 x 750, with the position reported as the document reports it (once
// per 4096-frame buffer). Against it, the same with the whole grid repainted at every report.
// Prints figures; see README.md.

#include "base/logger.h"
#include "gui/views/envelopecache.h"
#include "gui/views/grid.h"
#include "gui/views/gridlane.h"
#include "model/song.h"
#include "benchstems.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

#ifndef ZELK_BENCH_CACHE
#define ZELK_BENCH_CACHE "stem-cache"
#endif

namespace {

// Time the calling thread spends asleep in the event loop does not count, so the figure holds work
// alone, however long the run lasts.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Counts the paint events of the grid and its rows, and the pixels they cover.
class PaintCounter : public QObject
{
public:
    // Only counts: the base class returns false, so the paint still reaches its widget. The
    // rectangle bounds the region to repaint, and an area painted by both the grid and a child
    // counts once for each.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QRect r = static_cast<QPaintEvent *>(event)->rect();
            pixels += double(r.width()) * r.height();
        }
        return QObject::eventFilter(watched, event);
    }
    long paints = 0;
    double pixels = 0;
};

// The figures are per second of wall time, except laneRedraws, which is the total over the run.
struct Run
{
    double cpu;
    long paints;
    double pixels;
    int laneRedraws;
    int lineMoves;
};

// Plays seconds of the song from its start, reporting the position as the document does.
Run play(Grid &grid, double seconds, bool repaintAll)
{
    PaintCounter counter;
    grid.installEventFilter(&counter);
    for (QObject *child : grid.children())
        child->installEventFilter(&counter);
    // GridLane::redraws() is read before and after the run, and the difference leaves out drawing
    // done earlier.
    int redrawsBefore = 0;
    for (const GridLane *lane : grid.lanes())
        redrawsBefore += lane->redraws();
    int lineMoves = 0;
    struct MoveCounter : QObject
    {
        int *moves;
        explicit MoveCounter(int *m) : moves(m) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            *moves += event->type() == QEvent::Move;
            // False lets the move go on to the line.
            return false;
        }
    } moveCounter(&lineMoves);
    grid.positionLine()->installEventFilter(&moveCounter);

    constexpr U32 BUFFER = 4096;
    // Truncated to whole milliseconds: at 44,100 frames per second, 92.9 becomes 92, so reports
    // come slightly more often than buffers would.
    const int intervalMs = int(1000.0 * BUFFER / benchstems::RATE);
    U32 position = 0;
    QTimer reports;
    // Qt's default coarse timer may be off by 5%, which would change the number of reports per
    // second.
    reports.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reports, &QTimer::timeout, [&] {
        position += BUFFER;
        grid.setPosition(position);
        if (repaintAll)
            grid.update();
    });
    QElapsedTimer wall;
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    const double before = threadSeconds();
    wall.start();
    reports.start(intervalMs);
    loop.exec();
    reports.stop();
    const double cpu = threadSeconds() - before;
    // The quit timer is not exact, so the rates are divided by the time measured and not by the
    // time asked for.
    const double played = double(wall.nsecsElapsed()) / 1e9;

    int redrawsAfter = 0;
    for (const GridLane *lane : grid.lanes())
        redrawsAfter += lane->redraws();
    grid.removeEventFilter(&counter);
    for (QObject *child : grid.children())
        child->removeEventFilter(&counter);
    grid.positionLine()->removeEventFilter(&moveCounter);
    // The casts drop fractions: 108 moves in 10 s give 10 per second.
    return {cpu / played, long(counter.paints / played), counter.pixels / played, redrawsAfter - redrawsBefore,
            int(lineMoves / played)};
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Logger::root().setLevel(Logger::ERROR);
    // An empty first argument also selects the default folder, so the seconds can be given without
    // naming one.
    const QString stemDir = argc > 1 && argv[1][0] ? QString(argv[1]) : QString(ZELK_BENCH_CACHE);
    // Text that is not a number reads as 0 and is raised to 1 second.
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;

    const std::vector<QByteArray> stems = benchstems::loadOrMakeStems(stemDir);
    const QString songFile = stemDir + "/gridpaint-song.zlk";
    if (!benchstems::writeSongFile(songFile, stems))
        return 1;
    // Declared before the cache and the grid, so it is destroyed after them; the grid holds a
    // plain pointer to it.
    const std::unique_ptr<Song> song(benchstems::makeSong(songFile, stems));

    QTemporaryDir envelopeDir;
    EnvelopeCache cache(envelopeDir.path());
    // Connected before the grid gets its song, so that no waveform finished from then on is
    // missed.
    QSignalSpy ready(&cache, &EnvelopeCache::envelopeReady);
    Grid grid;
    grid.setEnvelopeCache(&cache);
    grid.setSong(song.get());
    grid.resize(1200, 750);
    grid.show();
    // Waveforms in every block before playing: the drawing that playback must not repeat.
    cache.waitForJobs();
    QElapsedTimer waiting;
    waiting.start();
    // Runs events in slices of up to 50 ms until there is a signal per track. After 60 s the
    // benchmark goes on regardless, and the waveform count printed below shows how many came.
    while (ready.count() < benchstems::TRACKS && waiting.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QEventLoop settle;
    // Lets repaints still pending from the waveforms finish outside the measured time.
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();

    std::printf("Grid %dx%d, %d tracks x %.0f s, %d sections, %d waveforms; %.0f s of playback per run, "
                "a report every 4096 frames\n",
                grid.width(), grid.height(), benchstems::TRACKS, double(song->length()) / benchstems::RATE,
                benchstems::SECTIONS, int(ready.count()), seconds);
    const Run strip = play(grid, seconds, false);
    const Run all = play(grid, seconds, true);
    // cpu is a fraction of one core: 0.02 prints as 2% and 20 ms/s.
    auto print = [](const char *what, const Run &run) {
        std::printf("%-34s GUI thread CPU %5.2f%% of a core (%.1f ms/s); %ld paint events/s over %.0f kpixels/s; "
                    "line moved %d times/s; lanes redrawn %d\n",
                    what, run.cpu * 100, run.cpu * 1000, run.paints, run.pixels / 1000, run.lineMoves,
                    run.laneRedraws);
    };
    print("Line strip only (as the grid does):", strip);
    print("Whole grid at every report:", all);
    std::printf("Goal: <= 5%% of one core for the grid during playback\n");
    return 0;
}
