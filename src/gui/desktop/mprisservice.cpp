#include "gui/desktop/mprisservice.h"

#include "doc/zelkdoc.h"
#include "gui/desktop/mprisadaptors.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>

namespace {

const char *const OBJECT_PATH = "/org/mpris/MediaPlayer2";
const char *const PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player";

} // namespace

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

bool MprisService::registerOn(QDBusConnection bus, QString *reason)
{
    if (!bus.isConnected()) {
        *reason = "no session bus: " + bus.lastError().message();
        return false;
    }
    if (!bus.registerObject(OBJECT_PATH, this, QDBusConnection::ExportAdaptors)) {
        *reason = "cannot register " + QString(OBJECT_PATH) + ": " + bus.lastError().message();
        return false;
    }
    QString name = "org.mpris.MediaPlayer2.zelk";
    if (!bus.registerService(name)) {
        name += ".instance" + QString::number(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            *reason = "cannot take the name " + name + ": " + bus.lastError().message();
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
    if (!_hasSong)
        return "Stopped";
    return _playing ? "Playing" : "Paused";
}

QVariantMap MprisService::metadata() const
{
    if (!_hasSong)
        return {{"mpris:trackid",
                 QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};
    const qlonglong microseconds = qlonglong(_lengthFrames) * 1000000 / ZelkDoc::SAMPLE_RATE;
    return {
        {"mpris:trackid",
         QVariant::fromValue(QDBusObjectPath(QString("/org/zelk/song/%1").arg(_songNumber)))},
        {"mpris:length", microseconds},
        {"xesam:title", _title},
    };
}

void MprisService::setPlaying(bool playing)
{
    if (playing == _playing)
        return;
    _playing = playing;
    announce({{"PlaybackStatus", playbackStatus()}});
}

void MprisService::setSong(const QString &title, U32 lengthFrames)
{
    _hasSong = true;
    _title = title;
    _lengthFrames = lengthFrames;
    ++_songNumber;
    announceSong();
}

void MprisService::clearSong()
{
    _hasSong = false;
    _playing = false;
    _title.clear();
    _lengthFrames = 0;
    announceSong();
}

void MprisService::announceSong()
{
    announce({{"Metadata", metadata()},
              {"PlaybackStatus", playbackStatus()},
              {"CanPlay", _hasSong},
              {"CanPause", _hasSong},
              {"CanGoNext", _hasSong},
              {"CanGoPrevious", _hasSong}});
}

void MprisService::announce(const QVariantMap &changed)
{
    if (_serviceName.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(OBJECT_PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    signal << QString(PLAYER_INTERFACE) << changed << QStringList();
    _bus.send(signal);
}
