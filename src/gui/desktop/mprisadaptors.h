/*
 * Translates between D-Bus and MprisService: property reads are answered from the service's
 * current values, and the transport methods turn into its request signals or seek calls. The
 * service creates one adaptor of each kind with itself as parent, which is how QtDBus finds them
 * when the object is registered with ExportAdaptors. Property, slot and signal names are the wire
 * interface, so renaming one changes what the desktop sees. No property has a NOTIFY signal; the
 * service sends the change messages itself, under these same names.
 */
#pragma once

#include "doc/zelkdoc.h"
#include "gui/desktop/mprisservice.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QStringList>

// The two D-Bus interfaces of MprisService, as adaptors that QtDBus exports with it. They
// only forward: the state lives in the service. Used by mprisservice.cpp alone.

// org.mpris.MediaPlayer2: the application as a whole.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The service is also the QObject parent and deletes the adaptor, so _service stays valid for
    // the adaptor's lifetime.
    explicit MprisRootAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), _service(service) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    // False because no track list interface is exported beside these two.
    bool hasTrackList() const { return false; }
    QString identity() const { return "Zelk"; }
    QString desktopEntry() const { return "zelk"; }
    // Empty, in keeping with OpenUri() in the player interface, which does nothing.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise() { emit _service->raiseRequested(); }
    void Quit() { emit _service->quitRequested(); }

private:
    MprisService *_service;
};

// org.mpris.MediaPlayer2.Player: the transport.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ hasSong)
    Q_PROPERTY(bool CanGoPrevious READ hasSong)
    Q_PROPERTY(bool CanPlay READ hasSong)
    Q_PROPERTY(bool CanPause READ hasSong)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), _service(service) {}

    QString playbackStatus() const { return _service->playbackStatus(); }
    // Also read for MinimumRate and MaximumRate, so the range offered is the single value 1.0.
    double rate() const { return 1.0; }
    // Only the normal rate exists; the interface asks that other values be ignored.
    void setRate(double) {}
    QVariantMap metadata() const { return _service->metadata(); }
    double volume() const { return _service->volume(); }
    // Stores nothing: volume() returns the old value until the window reports the new one through
    // MprisService::setVolume().
    void setVolume(double volume) { _service->requestVolume(volume); }
    // Frames to microseconds. The cast comes before the multiplication because 4295 frames times
    // 1000000 already exceeds 32 bits.
    qlonglong position() const { return qlonglong(_service->position()) * 1000000 / ZelkDoc::SAMPLE_RATE; }
    // Backs four Can... properties at once. When its value changes, the service has to announce
    // all of them, and CanSeek too, as MprisService::announceSong() does.
    bool hasSong() const { return _service->hasSong(); }
    bool canSeek() const { return _service->hasSong(); }
    // Constant, and so absent from the service's change messages.
    bool canControl() const { return true; }

public slots:
    void Next() { ifSong(&MprisService::nextRequested); }
    void Previous() { ifSong(&MprisService::previousRequested); }
    void Pause() { ifSong(&MprisService::pauseRequested); }
    void PlayPause() { ifSong(&MprisService::playPauseRequested); }
    void Stop() { ifSong(&MprisService::stopRequested); }
    void Play() { ifSong(&MprisService::playRequested); }
    // Goes without ifSong() because seekBy() and seekTo() check for a song themselves.
    void Seek(qlonglong offset) { _service->seekBy(offset); }
    void SetPosition(const QDBusObjectPath &track, qlonglong position)
    {
        // The track id travels along so that seekTo() can drop a request made for a song that has
        // since been replaced.
        _service->seekTo(track.path(), position);
    }
    void OpenUri(const QString &) {}

signals:
    // Declared for the interface's description; the service sends it (MprisService::seeked).
    void Seeked(qlonglong Position);

private:
    // Without a song the Can... properties are false, and callers must not act.
    void ifSong(void (MprisService::*request)())
    {
        // Calls the signal through the member pointer; emit itself expands to nothing.
        if (_service->hasSong())
            emit(_service->*request)();
    }

    MprisService *_service;
};
