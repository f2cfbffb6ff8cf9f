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

namespace {

const char *const PATH = "/org/mpris/MediaPlayer2";
const char *const PLAYER = "org.mpris.MediaPlayer2.Player";

// Receives the service's PropertiesChanged signals on the client's connection.
class ChangeListener : public QObject
{
    Q_OBJECT
public:
    QList<QVariantMap> changes;

public slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == PLAYER)
            changes << changed;
    }
};

// The service in this process, a client on a connection of its own, so that every call goes
// through the bus daemon. Calls are asynchronous: the service answers from the event loop.
class MprisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus; run under dbus-run-session";
        QString reason;
        ASSERT_TRUE(service.registerOn(QDBusConnection::sessionBus(), &reason)) << reason.toStdString();
        client = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-client"));
        ASSERT_TRUE(client->isConnected());
    }

    void TearDown() override
    {
        client.reset();
        QDBusConnection::disconnectFromBus("mpris-test-client");
    }

    QDBusMessage call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service.serviceName(), PATH, interface, method);
        message.setArguments(args);
        QDBusPendingCall pending = client->asyncCall(message, 5000);
        EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isFinished(); }, 6000));
        return pending.reply();
    }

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
    EXPECT_EQ(call("org.mpris.MediaPlayer2", "Raise").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(raise.count(), 1);
}

// Without a song nothing may be asked of the window; the controls see that they cannot.
TEST_F(MprisTest, WithoutASongRequestsAreRefused)
{
    QSignalSpy playPause(&service, &MprisService::playPauseRequested);
    EXPECT_EQ(call(PLAYER, "PlayPause").type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(playPause.count(), 0);
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Stopped");
    EXPECT_FALSE(property(PLAYER, "CanPlay").toBool());
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

TEST_F(MprisTest, ControlsReachTheWindowAndStateReachesTheControls)
{
    ChangeListener listener;
    ASSERT_TRUE(client->connect(service.serviceName(), PATH, "org.freedesktop.DBus.Properties",
                                "PropertiesChanged", &listener,
                                SLOT(propertiesChanged(QString, QVariantMap, QStringList))));

    service.setSong("Demo Song", 44100 * 3);
    QSignalSpy playPause(&service, &MprisService::playPauseRequested);
    QSignalSpy next(&service, &MprisService::nextRequested);
    QSignalSpy previous(&service, &MprisService::previousRequested);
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

    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Paused");
    service.setPlaying(true);
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Playing");
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.changes.size() == 2; })) << listener.changes.size();
    EXPECT_EQ(listener.changes[1].value("PlaybackStatus").toString(), "Playing");

    service.clearSong();
    EXPECT_EQ(property(PLAYER, "PlaybackStatus").toString(), "Stopped");
    EXPECT_FALSE(metadata().contains("xesam:title"));
}

} // namespace

#include "test_mpris.moc"
