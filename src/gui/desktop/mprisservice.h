#pragma once

#include "base/types.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// The player as the desktop's media controls and media keys see it: the MPRIS interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player on the session bus, at
// /org/mpris/MediaPlayer2 under the name org.mpris.MediaPlayer2.zelk (with ".instance<pid>"
// added when another player took that name). It knows nothing of songs: the window tells it
// the state through the slots and acts on the request signals. Next and previous move by
// section. Position reads ask the window (setPositionSource); seeking asks it to move
// (seekRequested) and the window reports every jump (seeked), as the interface's Seeked signal.
// Volume is the window's volume. Opening URIs and a track list are not offered.
//
// Threads: GUI thread; QtDBus delivers the calls there.
class MprisService : public QObject
{
    Q_OBJECT
public:
    explicit MprisService(QObject *parent = nullptr);
    ~MprisService() override;

    // Registers the object and takes a bus name; false, with a reason, when the bus is not
    // there or refuses. Media controls are a convenience: callers log the reason and go on.
    bool registerOn(QDBusConnection bus, QString *reason);
    // The bus name taken, empty before registerOn succeeded.
    QString serviceName() const { return _serviceName; }

    // What the properties report.
    bool isPlaying() const { return _playing; }
    // "Playing", "Paused" or "Stopped".
    QString playbackStatus() const;
    bool hasSong() const { return _hasSong; }
    QVariantMap metadata() const;
    // The playing position in frames, as the source says; 0 without a source or a song, and
    // while stopped.
    U32 position() const;
    double volume() const { return _volume; }
    // Where Position reads come from: called on every read, so the controls see the position
    // as it is, not as it was when last announced.
    void setPositionSource(std::function<U32()> framesNow) { _positionSource = std::move(framesNow); }
    // The path of the song's track identifier in Metadata.
    QString trackId() const;

public slots:
    // Playing starts or pauses; a start ends a stop.
    void setPlaying(bool playing);
    // Playback was stopped and went back to the start: Stopped at position 0 (and Seeked),
    // until it plays or moves again.
    void setStopped();
    // A song is loaded: title and length in frames. An empty title shows as the file's
    // name, which the caller passes instead.
    void setSong(const QString &title, U32 lengthFrames);
    void clearSong();
    // The position jumped to frame (a seek, a section jump, begin or end, a stop): Seeked.
    void seeked(U32 frame);
    // The window's volume, 0 to 1.
    void setVolume(double volume);

signals:
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void stopRequested();
    void nextRequested();
    void previousRequested();
    void raiseRequested();
    void quitRequested();
    // Move to frame (within the song).
    void seekRequested(U32 frame);
    // Set the window's volume to volume (0 to 1).
    void volumeRequested(double volume);

private:
    friend class MprisRootAdaptor;
    friend class MprisPlayerAdaptor;

    // Sends org.freedesktop.DBus.Properties.PropertiesChanged for the player interface.
    void announce(const QVariantMap &changed);
    // Everything that changes with the song.
    void announceSong();
    // The interface's Seek (offset) and SetPosition (absolute, for the track trackId), in
    // microseconds.
    void seekBy(qlonglong offset);
    void seekTo(const QString &trackId, qlonglong position);
    void requestVolume(double volume);

    QDBusConnection _bus;
    QString _serviceName;
    bool _playing = false;
    bool _stopped = false;
    bool _hasSong = false;
    QString _title;
    U32 _lengthFrames = 0;
    // Changes with each song, so that controls do not take a new song for the old one.
    unsigned _songNumber = 0;
    double _volume = 1.0;
    std::function<U32()> _positionSource;
};
