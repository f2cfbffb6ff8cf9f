#include "base/zelkerror.h"
#include "model/song.h"
#include "songfile/songbinary.h"
#include "support/songfixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The window installs the German translator; the messages thrown by the song file reader
// below it must come out German then, and English again without it (batch jobs, logs).

namespace {

QString thrownMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ZelkError &error) {
        return error.message();
    }
    return "(nothing thrown)";
}

class GermanMessagesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_songfile";
            static char *argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
    }

    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // The translation as the player carries it, compiled from the source.
        const QString qm = _dir.filePath("zelk_de.qm");
        ASSERT_EQ(0, QProcess::execute(ZELK_LRELEASE, {"-silent", ZELK_GERMAN_TS, "-qm", qm}));
        ASSERT_TRUE(_translator.load(qm));
    }

    void TearDown() override { QCoreApplication::removeTranslator(&_translator); }

    QString path(const QString &name) const { return _dir.filePath(name); }

    QTemporaryDir _dir;
    QTranslator _translator;
};

TEST_F(GermanMessagesTest, ReadErrorsOfADamagedSongFileAreGermanWithTheTranslatorOnly)
{
    // A song file's magic number and version 9.0, and nothing after them.
    songfixtures::writeFile(path("cut.zlk"), QByteArray::fromHex("0001677200000009"
                                                                 "00000000"));
    songfixtures::writeFile(path("bad.zlk"), QByteArray::fromHex("0001677300000009"
                                                                 "00000000"));
    const struct
    {
        QString file;
        QString english;
        QString german;
    } rows[] = {
        {"bad.zlk", "Bad magic number in binary file", "Ungültige Kennung (Magic Number) in der Binärdatei"},
        {"none.zlk", "File not found: " + path("none.zlk"), "Datei nicht gefunden: " + path("none.zlk")},
        // The file's message with its reason, itself translated, put in.
        {"cut.zlk", "Unable to read from " + path("cut.zlk") + ": unexpected end of file",
         "Aus " + path("cut.zlk") + " kann nicht gelesen werden: unerwartetes Dateiende"},
    };
    for (const auto &row : rows) {
        const auto read = [&] { delete readSong(path(row.file)); };
        EXPECT_EQ(row.english.toStdString(), thrownMessage(read).toStdString()) << row.file.toStdString();
        ASSERT_TRUE(QCoreApplication::installTranslator(&_translator));
        EXPECT_EQ(row.german.toStdString(), thrownMessage(read).toStdString()) << row.file.toStdString();
        QCoreApplication::removeTranslator(&_translator);
    }
}

TEST_F(GermanMessagesTest, AFileNameThatLooksLikeAPlaceMarkerStaysAsItIs)
{
    // The name goes into texts with two place markers: a "%1" or "%2" in it is not filled in
    // again, in English or German.
    const QString odd = path("take %2 %1.zlk");
    songfixtures::writeFile(odd, QByteArray::fromHex("0001677200000009"
                                                     "00000000"));
    EXPECT_EQ(("Unable to read from " + odd + ": unexpected end of file").toStdString(),
              thrownMessage([&] { delete readSong(odd); }).toStdString());
    ASSERT_TRUE(QCoreApplication::installTranslator(&_translator));
    EXPECT_EQ(("Aus " + odd + " kann nicht gelesen werden: unerwartetes Dateiende").toStdString(),
              thrownMessage([&] { delete readSong(odd); }).toStdString());
}

} // namespace
