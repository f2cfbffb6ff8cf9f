/*
 * Keeps the player state that the desktop sees and announces its changes on D-Bus. The window
 * reports through setSong(), clearSong(), setPlaying(), setStopped(), setVolume() and seeked(),
 * which update the state and send messages. Requests from the desktop only emit signals and leave
 * the state alone until the window reports the result. State is kept from the start, but messages
 * go out only once registerOn() has succeeded, which a non-empty _serviceName marks. Lengths and
 * positions are frames inside and microseconds on the bus.
 */
#include "gui/desktop/mprisservice.h"

#include "doc/zelkdoc.h"
#include "gui/desktop/mprisadaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

#include <algorithm>

namespace {

const char *const OBJECT_PATH = "/org/mpris/MediaPlayer2";
const char *const PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player";

qlonglong microseconds(U32 frames)
{
    return qlonglong(frames) * 1000000 / ZelkDoc::SAMPLE_RATE;
}

// Callers pass values from 0 to the song's length; a negative one would wrap in the cast. Both
// conversions round down: at 44100 frames a second, frame 1 becomes 22 microseconds, and those
// become frame 0.
U32 framesAt(qlonglong microseconds)
{
    return U32(microseconds * ZelkDoc::SAMPLE_RATE / 1000000);
}

} // namespace

// QDBusConnection has no default constructor, so _bus starts as an unconnected placeholder that
// registerOn() replaces.
MprisService::MprisService(QObject *parent) : QObject(parent), _bus(QString())
{
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
}

MprisService::~MprisService()
{
    if (!_serviceName.isEmpty()) {
        _bus.unregisterObject(OBJECT_PATH);
        _bus.unregisterService(_serviceName);
    }
}

// Writes to reason only when it returns false, and reason must then point to a string.
bool MprisService::registerOn(QDBusConnection bus, QString *reason)
{
    if (!bus.isConnected()) {
        *reason = "no session bus: " + bus.lastError().message();
        return false;
    }
    // The object is registered before the name, so that a desktop that sees the name appear can
    // already read the properties.
    if (!bus.registerObject(OBJECT_PATH, this, QDBusConnection::ExportAdaptors)) {
        *reason = "cannot register " + QString(OBJECT_PATH) + ": " + bus.lastError().message();
        return false;
    }
    QString name = "org.mpris.MediaPlayer2.zelk";
    if (!bus.registerService(name)) {
        // The plain name is refused when another running instance holds it. Process 4242 then
        // tries org.mpris.MediaPlayer2.zelk.instance4242.
        name += ".instance" + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            *reason = "cannot take the name " + name + ": " + bus.lastError().message();
            // Takes back the first step, so a failed call leaves nothing registered and can be
            // repeated.
            bus.unregisterObject(OBJECT_PATH);
            return false;
        }
    }
    _bus = bus;
    _serviceName = name;
    return true;
}

QString MprisService::playbackStatus() const
{
    if (!_hasSong || _stopped)
        return "Stopped";
    return _playing ? "Playing" : "Paused";
}

QVariantMap MprisService::metadata() const
{
    if (!_hasSong)
        return {{"mpris:trackid",
                 QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    return {
        {"mpris:trackid", QVariant::fromValue(QDBusObjectPath(trackId()))},
        {"mpris:length", microseconds(_lengthFrames)},
        {"xesam:title", _title},
    };
}

QString MprisService::trackId() const
{
    return _hasSong ? QString("/org/zelk/song/%1").arg(_songNumber)
                    : "/org/mpris/MediaPlayer2/TrackList/NoTrack";
}

U32 MprisService::position() const
{
    // While stopped the answer is 0, whatever the source says.
    if (!_hasSong || !_positionSource || _stopped)
        return 0;
    return std::min(_positionSource(), _lengthFrames);
}

void MprisService::seekBy(qlonglong offset)
{
    if (!_hasSong)
        return;
    // Before the start is the start; past the end is the end, where playback stops.
    const qlonglong length = microseconds(_lengthFrames);
    // The inner clamp keeps the sum from overflowing on a huge offset; the outer one keeps it
    // inside the song. With a length of 10000000, a position of 8000000 and an offset of 5000000,
    // the sum 13000000 becomes 10000000.
    const qlonglong target =
        std::clamp(microseconds(position()) + std::clamp(offset, -length, length), 0LL, length);
    emit seekRequested(std::min(framesAt(target), _lengthFrames));
}

void MprisService::seekTo(const QString &trackId, qlonglong position)
{
    // A request meant for an earlier song, or outside this one, is ignored, as the interface asks.
    if (!_hasSong || trackId != this->trackId() || position < 0 || position > microseconds(_lengthFrames))
        return;
    emit seekRequested(std::min(framesAt(position), _lengthFrames));
}

// The state changes even before registration; only the message depends on it. A jump to frame 0
// leaves a stopped player stopped.
void MprisService::seeked(U32 frame)
{
    // Moved away from the start: paused there, no longer stopped.
    if (_stopped && frame != 0) {
        _stopped = false;
        announce({{"PlaybackStatus", playbackStatus()}});
    }
    if (_serviceName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(OBJECT_PATH, PLAYER_INTERFACE, "Seeked");
    signal << microseconds(std::min(frame, _lengthFrames));
    _bus.send(signal);
}

void MprisService::setVolume(double volume)
{
    // Ends the round trip of a volume request, in which the slider reports back a value that may
    // already be known.
    if (volume == _volume)
        return;
    _volume = volume;
    announce({{"Volume", _volume}});
}

// Limits the request to 0 to 1, so 1.5 becomes 1.0 and -0.2 becomes 0.0.
void MprisService::requestVolume(double volume)
{
    // NaN fails every comparison: it falls to 0 like any value below the range.
    emit volumeRequested(volume > 1.0 ? 1.0 : volume >= 0.0 ? volume : 0.0);
}

// Only playing ends the stopped state. setPlaying(false) on a stopped player changes nothing and
// returns early, so Stopped does not turn into Paused.
void MprisService::setPlaying(bool playing)
{
    const bool wasStopped = _stopped;
    if (playing)
        _stopped = false;
    if (playing == _playing && wasStopped == _stopped)
        return;
    _playing = playing;
    announce({{"PlaybackStatus", playbackStatus()}});
}

void MprisService::setStopped()
{
    _playing = false;
    if (!_stopped) {
        _stopped = true;
        announce({{"PlaybackStatus", playbackStatus()}});
    }
    // Runs after _stopped is set, and also when it already was, so the desktop's own position
    // display returns to the start.
    seeked(0);
}

void MprisService::setSong(const QString &title, U32 lengthFrames)
{
    _hasSong = true;
    _stopped = false;
    _title = title;
    _lengthFrames = lengthFrames;
    // Counted up before the announcement, which carries the new id. clearSong() leaves the number
    // alone, so after song/3 the next is song/4 and a late request for the old one cannot match.
    ++_songNumber;
    announceSong();
}

void MprisService::clearSong()
{
    _hasSong = false;
    _playing = false;
    _stopped = false;
    _title.clear();
    _lengthFrames = 0;
    announceSong();
}

// Sends everything that depends on _hasSong in one message, so the desktop does not see a new
// title with outdated buttons.
void MprisService::announceSong()
{
    announce({{"Metadata", metadata()},
              {"PlaybackStatus", playbackStatus()},
              {"CanPlay", _hasSong},
              {"CanPause", _hasSong},
              {"CanGoNext", _hasSong},
              {"CanGoPrevious", _hasSong},
              {"CanSeek", _hasSong}});
}

// QtDBus does not send PropertiesChanged for adaptor properties by itself, so it is built here.
// The keys must be property names of MprisPlayerAdaptor. The empty list at the end says that no
// property changed without its value being included.
void MprisService::announce(const QVariantMap &changed)
{
    if (_serviceName.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(OBJECT_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    signal << QString(PLAYER_INTERFACE) << changed << QStringList();
    _bus.send(signal);
}
