/*
 * Connects the player window and MprisService in both directions. Requests from the service run
 * named window commands, seek the transport or move the volume slider; changes in the transport,
 * document and slider are passed back to the service. Commands and signal connections are set up
 * in the constructor, but the announce methods do nothing until attach() supplies the service.
 * attach() therefore ends by sending the current song and playback state, which may have been set
 * long before.
 */
#include "gui/desktop/mediacontrolsbridge.h"

#include "doc/zelkdoc.h"
#include "gui/desktop/mprisservice.h"
#include "gui/transport/transportcontroller.h"
#include "gui/widgets/meter.h"
#include "gui/widgets/slider.h"
#include "gui/windows/windowcommands.h"
#include "model/song.h"

#include <QFileInfo>
#include <QWidget>

MediaControlsBridge::MediaControlsBridge(QWidget *window, ZelkDoc *doc, TransportController *transport,
                                         WindowCommands *commands, MeterFrame *meter)
    : QObject(window), _window(window), _doc(doc), _transport(transport), _commands(commands), _meter(meter)
{
    registerCommands(commands);
    connect(_transport, &TransportController::playingChanged, this, &MediaControlsBridge::announcePlayback);
    connect(_transport, &TransportController::jumped, this, &MediaControlsBridge::announceJump);
    connect(_doc, &ZelkDoc::songChanged, this, &MediaControlsBridge::announceSong);
}

MediaControlsBridge::~MediaControlsBridge() = default;

void MediaControlsBridge::registerCommands(WindowCommands *commands)
{
    // Without keys: the desktop's media controls run these.
    commands->add({.name = "Play", .run = [this] { _transport->play(); }});
    commands->add({.name = "Pause", .run = [this] { _transport->pause(); }});
    // If stop() emits jumped, _stopping keeps announceJump() quiet, and setStopped() reports the
    // return to frame 0 itself. It comes after stop() because a plain setPlaying(false) would show
    // a loaded song as Paused.
    commands->add({.name = "Stop", .run = [this] {
                       _stopping = true;
                       _transport->stop();
                       _stopping = false;
                       if (_controls)
                           _controls->setStopped();
                   }});
}

void MediaControlsBridge::attach(MprisService *controls)
{
    _controls = controls;
    // Captures only the pointer, so name must outlive the connection; the string literals below
    // do. Each must match a name in the command table, where this class adds just Play, Pause and
    // Stop.
    auto command = [this](const char *name) { return [this, name] { _commands->run(name); }; };
    connect(controls, &MprisService::playPauseRequested, this, command("Play/Pause"));
    connect(controls, &MprisService::playRequested, this, command("Play"));
    connect(controls, &MprisService::pauseRequested, this, command("Pause"));
    connect(controls, &MprisService::stopRequested, this, command("Stop"));
    connect(controls, &MprisService::nextRequested, this, command("Next Section Start"));
    connect(controls, &MprisService::previousRequested, this, command("Previous Section Start"));
    connect(controls, &MprisService::raiseRequested, _window, [this] {
        _window->showNormal();
        _window->raise();
        _window->activateWindow();
    });
    connect(controls, &MprisService::quitRequested, _window, &QWidget::close);
    // The position is not pushed: the service calls this whenever it needs the current frame.
    controls->setPositionSource([this] { return _transport->shownPosition(); });
    // Ignored like any other input while a job runs.
    connect(controls, &MprisService::seekRequested, this, [this](U32 frame) {
        if (!_doc->isBusy() && _transport->hasSong())
            _transport->seek(frame);
    });
    // The slider's top (99) is the full volume the controls call 1.
    Slider *volume = _meter->volumeSlider();
    // A slider at 50 of 99 is told as 50 / 99, about 0.505.
    controls->setVolume(volume->value() / double(volume->maximum()));
    connect(_meter, &MeterFrame::volumeChanged, controls,
            [controls, volume] { controls->setVolume(volume->value() / double(volume->maximum())); });
    // The way back rounds to a slider step: 0.5 gives qRound(49.5) = 50. The service keeps its old
    // volume until the slider's change is reported to it.
    connect(controls, &MprisService::volumeRequested, this,
            [volume](double level) { volume->setValue(qRound(level * volume->maximum())); });
    // The song goes first, since setSong() clears the stopped state and the status reads Stopped
    // as long as there is no song.
    announceSong();
    announcePlayback();
}

void MediaControlsBridge::announcePlayback()
{
    if (_controls)
        _controls->setPlaying(_doc->isPlaying());
}

void MediaControlsBridge::announceJump(U32 frame)
{
    if (_controls && !_stopping)
        _controls->seeked(frame);
}

// A song without an active mix counts as no song. Each run with a song makes setSong() hand out a
// new track id, even if the song is the same as before. An unnamed song is shown by its file name
// without the folder, such as demo.song for /music/demo.song.
void MediaControlsBridge::announceSong()
{
    if (!_controls)
        return;
    const Song *song = _doc->song();
    if (!song || !song->activeMix()) {
        _controls->clearSong();
        return;
    }
    const QString name = song->name();
    _controls->setSong(name.isEmpty() ? QFileInfo(_doc->songFileName()).fileName() : name, song->length());
}
