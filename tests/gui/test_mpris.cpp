// Runs on a private session bus: the CTest starts it under dbus-run-session.
#include "gui/desktop/mprisservice.h"

#include "gui/testapplication.h"

#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include <limits>

namespace {

// MPRIS fixes this object path and the interface name below, so clients find a player by them.
const char *const PATH = "/org/mpris/MediaPlayer2";
const char *const PLAYER = "org.mpris.MediaPlayer2.Player";

// Receives the service's PropertiesChanged signals on the client's connection.
class ChangeListener : public QObject
{
    Q_OBJECT
public:
    // One map for each signal, in order of arrival, holding just the properties that the signal
    // names as changed.
    QList<QVariantMap> changes;

public slots:
    // The parameter types have to match the SLOT() text in the connect calls, because D-Bus
    // connections find the slot by its signature. The last parameter, the invalidated names, is
    // not used.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // PropertiesChanged is shared by all interfaces on the path and names the one concerned in
        // its first argument.
        if (interface == PLAYER)
            changes << changed;
    }
};

// Receives the service's Seeked signals on the client's connection.
class SeekListener : public QObject
{
    Q_OBJECT
public:
    // Microseconds, the unit of MPRIS positions, while the service's own calls take frames.
    QList<qlonglong> positions;

public slots:
    void seeked(qlonglong position) { positions << position; }
};

// The service in this process, a client on a connection of its own, so that every call goes
// through the bus daemon. Calls are asynchronous: the service answers from the event loop.
class MprisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        // A skip here keeps the test body from running, but TearDown still runs, with no client
        // made.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus; run under dbus-run-session";
        QString reason;
        ASSERT_TRUE(service.registerOn(QDBusConnection::sessionBus(), &reason)) << reason.toStdString();
        // A connection opened under its own name is separate from the shared session bus
        // connection that the service uses. TearDown closes it by the same name, so each test
        // starts with a fresh one.
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-client"));
        ASSERT_TRUE(client->isConnected());
    }

    void TearDown() override
    {
        // The handle is dropped first, because Qt closes a named connection only when no
        // QDBusConnection object refers to it any more.
        client.reset();
        QDBusConnection::disconnectFromBus("mpris-test-client");
    }

    // Sends a method call and runs the event loop until it is answered. A blocking call would stop
    // the very thread in which the service has to answer. The result may be an error message, so
    // callers check its type.
    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service.serviceName(), PATH, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = client->asyncCall(message, 5000);
        // The wait is longer than the call's own limit of 5000 ms, so an unanswered call ends as
        // an error reply before the wait gives up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
        return pending.reply();
    }

    // Reads a property as a control would, over the bus. Get returns its value wrapped in a D-Bus
    // variant, which is unwrapped here; an error reply is recorded as a failure and gives an
    // invalid QVariant.
    QVariant property(const QString &interface, const QString &name)
    {
        const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Get", {interface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        if (reply.arguments().isEmpty())
            return {};
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QVariantMap metadata()
    {
        const QVariant value = property(PLAYER, "Metadata");
        // A map nested in a variant arrives still marshalled, as a QDBusArgument, and needs an
        // explicit cast to become a QVariantMap.
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    }

    MprisService service;
    std::unique_ptr<QDBusConnection> client;
};

TEST_F(MprisTest, IdentifiesTheApplication)
{
    EXPECT_EQ(service.serviceName(), "org.mpris.MediaPlayer2.zelk");
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity").toString(), "Zelk");
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "DesktopEntry").toString(), "zelk");
    QSignalSpy raise(&service, &MprisService::raiseRequested);
    // The spy is read right after the reply without a further wait, so the service has to emit its
    // signal before it answers. The other request tests rely on the same order.
    EXPECT_EQ(call("org.mpris.MediaPlayer2", "Raise").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(raise.count(), 1);
}

// Without a song nothing may be asked of the window; the controls see that they cannot.
TEST_F(MprisTest, WithoutASongRequestsAreRefused)
{
    QSignalSpy playPause(&service, &MprisService::playPauseRequested);
    // A refusal is silent: the call gets a normal reply, not an error, and just no request signal
    // comes.
    EXPECT_EQ(call(PLAYER, "PlayPause").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(playPause.count(), 0);
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Stopped");
    EXPECT_FALSE(property(PLAYER, "CanPlay").toBool());
    EXPECT_FALSE(property(PLAYER, "CanSeek").toBool());
    QSignalSpy seek(&service, &MprisService::seekRequested);
    EXPECT_EQ(call(PLAYER, "Seek", {qlonglong(1000000)}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(seek.count(), 0);
    // MPRIS reserves this path for "no track", so the metadata has a track id even without a song.
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

TEST_F(MprisTest, ControlsReachTheWindowAndStateReachesTheControls)
{
    ChangeListener listener;
    // Connected before setSong, so that the song's own change is the first one counted.
    ASSERT_TRUE(client->connect(service.serviceName(), PATH, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &listener,
                                SLOT(propertiesChanged(QString, QVariantMap, QStringList))));

    // The length is given in frames: 3 times 44100 at 44100 a second is 3 s, announced below as
    // 3000000 microseconds.
    service.setSong("Demo Song", 44100 * 3);
    QSignalSpy playPause(&service, &MprisService::playPauseRequested);
    QSignalSpy next(&service, &MprisService::nextRequested);
    QSignalSpy previous(&service, &MprisService::previousRequested);
    // The service only passes the request on. The status stays Paused below until setPlaying
    // reports that playback really started.
    EXPECT_EQ(call(PLAYER, "PlayPause").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(PLAYER, "Next").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(PLAYER, "Next").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call(PLAYER, "Previous").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(playPause.count(), 1);
    EXPECT_EQ(next.count(), 2);
    EXPECT_EQ(previous.count(), 1);

    const QVariantMap data = metadata();
    EXPECT_EQ(data.value("xesam:title").toString(), "Demo Song");
    EXPECT_EQ(data.value("mpris:length").toLongLong(), 3000000);
    EXPECT_TRUE(data.value("mpris:trackid").value<QDBusObjectPath>().path().startsWith("/org/zelk/song/"));
    EXPECT_TRUE(property(PLAYER, "CanGoNext").toBool());

    // A loaded song that has not been played counts as Paused; Stopped is left for no song or an
    // explicit stop.
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Paused");
    service.setPlaying(true);
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Playing");
    // Signals cross the bus and arrive later than the calls that caused them. Exactly two are
    // expected, from setSong and setPlaying, so index 1 is the playback change.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.changes.size() == 2; })) << listener.changes.size();
    EXPECT_EQ(listener.changes[1].value("PlaybackStatus").toString(), "Playing");

    // The playing state was still set, yet without a song the status has to be Stopped.
    service.clearSong();
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Stopped");
    EXPECT_FALSE(metadata().contains("xesam:title"));
}

// The controls read the position as it is now, and seeks stay within the song.
TEST_F(MprisTest, PositionFollowsPlaybackAndSeeksStayInTheSong)
{
    const U32 second = 44100;
    service.setSong("Demo Song", 10 * second);
    // Captured by reference below, so assigning to it moves playback without telling the service.
    U32 now = 2 * second;
    service.setPositionSource([&] { return now; });
    EXPECT_EQ(property(PLAYER, "Position").toLongLong(), 2000000);
    // 3.5 s, which is 154350 frames. It is also the starting point for the Seek rows below, as the
    // requests themselves never change it.
    now = 3 * second + second / 2;
    EXPECT_EQ(property(PLAYER, "Position").toLongLong(), 3500000) << "read when asked, not when announced";
    EXPECT_TRUE(property(PLAYER, "CanSeek").toBool());

    const QDBusObjectPath track(metadata().value("mpris:trackid").value<QDBusObjectPath>());
    // Stands for a song other than the current one, as when a control sends a request that it
    // prepared before the song changed.
    const QDBusObjectPath earlier("/org/zelk/song/0");
    // Seek is relative and clamped: from 3.5 s, 1.5 s ahead is 5 s or frame 220500, and 60 s back
    // is frame 0. The largest 64-bit offset must also end at frame 441000, although adding it to
    // the position would overflow. SetPosition is absolute and ignored when out of range: 7.25 s
    // is frame 319725, 10000000 is exactly the end and still accepted, and one microsecond more is
    // not.
    const struct
    {
        const char *what;
        const char *method;
        QVariantList args;
        qlonglong frame; // -1: no request
    } cases[] = {
        {"ahead", "Seek", {qlonglong(1500000)}, qlonglong(5 * second)},
        {"back", "Seek", {qlonglong(-500000)}, qlonglong(3 * second)},
        {"back before the start", "Seek", {qlonglong(-60000000)}, 0},
        {"past the end", "Seek", {qlonglong(60000000)}, qlonglong(10 * second)},
        {"far past the end", "Seek", {std::numeric_limits<qlonglong>::max()}, qlonglong(10 * second)},
        {"to a position",
         "SetPosition",
         {QVariant::fromValue(track), qlonglong(7250000)},
         qlonglong(7 * second + second / 4)},
        {"to the end",
         "SetPosition",
         {QVariant::fromValue(track), qlonglong(10000000)},
         qlonglong(10 * second)},
        {"of an earlier song", "SetPosition", {QVariant::fromValue(earlier), qlonglong(1000000)}, -1},
        {"before the start", "SetPosition", {QVariant::fromValue(track), qlonglong(-1)}, -1},
        {"after the end", "SetPosition", {QVariant::fromValue(track), qlonglong(10000001)}, -1},
    };
    for (const auto &c : cases) {
        // A new spy for each row, so that its count starts at zero.
        QSignalSpy seek(&service, &MprisService::seekRequested);
        EXPECT_EQ(call(PLAYER, c.method, c.args).type(), QDBusMessage::ReplyMessage) << c.what;
        // An ignored request still gets a normal reply; only the absence of the signal shows it.
        if (c.frame < 0) {
            EXPECT_EQ(seek.count(), 0) << c.what;
        } else {
            ASSERT_EQ(seek.count(), 1) << c.what;
            EXPECT_EQ(seek[0][0].value<U32>(), U32(c.frame)) << c.what;
        }
    }
}

TEST_F(MprisTest, JumpsAreAnnouncedAndTheVolumeIsTheWindows)
{
    SeekListener seeks;
    ASSERT_TRUE(
        client->connect(service.serviceName(), PATH, PLAYER, "Seeked", &seeks, SLOT(seeked(qlonglong))));
    ChangeListener changes;
    ASSERT_TRUE(client->connect(service.serviceName(), PATH, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &changes,
                                SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    service.setSong("Demo Song", 44100 * 10);
    service.seeked(44100 * 4);
    // A jump to 0 must be announced like any other, not taken for "no position".
    service.seeked(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seeks.positions.size() == 2; }));
    EXPECT_EQ(seeks.positions, QList<qlonglong>({4000000, 0}));

    // Full volume is reported until the window sets another.
    EXPECT_EQ(property(PLAYER, "Volume").toDouble(), 1.0);
    service.setVolume(0.25);
    EXPECT_EQ(property(PLAYER, "Volume").toDouble(), 0.25);
    // Looks at the latest change only, because setSong may have announced others before it.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !changes.changes.isEmpty() && changes.changes.last().contains("Volume"); }));

    // Pairs of the asked volume and the one passed on: requests are clamped to 0 to 1, so 3.0
    // becomes 1.0 and -1.0 becomes 0.0.
    const std::pair<double, double> requests[] = {{0.5, 0.5}, {3.0, 1.0}, {-1.0, 0.0}};
    for (const auto &[asked, given] : requests) {
        QSignalSpy volume(&service, &MprisService::volumeRequested);
        // Set expects its value as a D-Bus variant; a bare double would give the call another
        // signature.
        const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Set",
                                        {PLAYER, "Volume", QVariant::fromValue(QDBusVariant(asked))});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_EQ(volume.count(), 1) << asked;
        EXPECT_EQ(volume[0][0].toDouble(), given) << asked;
    }
}

// A stop reads as Stopped at position 0 (announced, with Seeked to 0) whatever the source
// still says, until playback plays or moves again.
TEST_F(MprisTest, StopReportsStoppedAtTheStartUntilPlaybackGoesOn)
{
    SeekListener seeks;
    ASSERT_TRUE(
        client->connect(service.serviceName(), PATH, PLAYER, "Seeked", &seeks, SLOT(seeked(qlonglong))));
    ChangeListener changes;
    ASSERT_TRUE(client->connect(service.serviceName(), PATH, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &changes,
                                SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    const U32 second = 44100;
    service.setSong("Demo Song", 20 * second);
    U32 now = 10 * second;
    service.setPositionSource([&] { return now; });
    service.setPlaying(true);
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Playing");

    // The source goes on returning 10 s, so the zero read below can come only from the stopped
    // state.
    service.setStopped();
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(property(PLAYER, "Position").toLongLong(), 0) << "not the last position shown";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seeks.positions.isEmpty(); }));
    // One jump only, to 0: neither setSong nor setPlaying may have announced a Seeked of its own.
    EXPECT_EQ(seeks.positions, QList<qlonglong>({0}));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return !changes.changes.isEmpty() && changes.changes.last().value("PlaybackStatus") == "Stopped";
    }));

    now = 0;
    // Playing ends the stopped state, and from here on the position comes from the source again,
    // as the read at 1 s shows.
    service.setPlaying(true);
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Playing") << "Play starts again";
    now = second;
    EXPECT_EQ(property(PLAYER, "Position").toLongLong(), 1000000);

    service.setStopped();
    // The other way out of the stopped state: a move without playing, which leaves the song Paused
    // at its new place.
    service.seeked(5 * second);
    now = 5 * second;
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Paused") << "moved away from the start";
    EXPECT_EQ(property(PLAYER, "Position").toLongLong(), 5000000);
}

} // namespace

#include "test_mpris.moc"
