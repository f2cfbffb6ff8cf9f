#include "base/embeddedsong.h"
#include "base/virtualfile.h"
#include "manifestreader.h"
#include "model/song.h"
#include "songfile/songbinary.h"
#include "support/audiofixtures.h"
#include "toolfixtures.h"
#include "trackaudio.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sndfile.h>

#include <memory>

namespace {

using toolfixtures::describe;
using toolfixtures::run;

// A manifest that uses every field: stems in three formats (one copied unchanged), images,
// options everywhere, pick-ups, a part ringing on, groups, two mixes with part states,
// volume and other automation lines. At 120 BPM a beat is 22050 frames.
const char *const richManifest = R"({
  "name": "Rich", "identifier": "rich-0001", "parentIdentifier": "", "descriptionA": "first",
  "descriptionB": "second", "minimumLevel": 0.5, "quality": 0.1,
  "options": [["bpm", "120"], ["Export Audio", "enabled"], ["BandImage", "Band"]],
  "tracks": [
    {"name": "Drums", "stem": "stems/drums.wav", "order": 2, "options": {"track_hue": 20, "image": "Drums_label"}},
    {"name": "Bass", "stem": "stems/bass.ogg"},
    {"name": "Lead", "stem": "stems/lead.flac", "order": 0}
  ],
  "images": [
    {"name": "Band", "file": "band.png", "options": {"credit": "us"}},
    {"name": "Drums_label", "file": "label.png"}
  ],
  "sections": [
    {"name": "intro", "label": "Intro", "position": "1 beat", "length": "2 beats",
     "options": {"colour": "red"},
     "parts": {"Drums": {"start": "-1 beat", "options": {"fill": "yes"}}, "Bass": {}}},
    {"name": "verse", "length": 22050,
     "groups": [{"name": "leads", "min": 0, "max": 1, "options": {"why": "one at a time"}}],
     "parts": {"Bass": [{"name": "low", "end": 11025}, {"name": "high", "start": 11025, "end": "1 beat 0.5 beat"}],
               "Lead": {"group": "leads"}, "Drums": {"group": "leads", "start": "-0.25 beat"}}}
  ],
  "mixes": [
    {"name": "Album", "creator": "The Band", "options": {"note": "as released"},
     "arrangement": ["intro", {"section": "verse", "off": ["Lead"], "options": {"mark": "1"},
                               "parts": {"Bass": {"high": {"on": false, "options": {"why": "quiet"}}}}},
                     "verse"],
     "volume": {"Bass": [[0, 0.25], ["0.5s", 0.75]]},
     "tracks": {"Lead": {"options": {"solo": "no"},
                         "automations": [{"name": "Pan", "options": {"unit": "lr"}, "points": [[100, 0.5]]},
                                         {"name": "Volume", "points": [["1 beat", 1]]}]}}},
    {"name": "Album", "builtIn": false, "creator": "me", "arrangement": ["verse"]}
  ],
  "activeMix": "Album"
})";

class SongToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        QDir(_dir.path()).mkpath("stems");
        // Two seconds each: the WAV at 48 kHz mono is resampled to 88,200 frames.
        toolfixtures::writeAudio(path("stems/drums.wav"), SF_FORMAT_WAV, 48000, 1, 96000, 220);
        _bassOgg = toolfixtures::writeOgg(path("stems/bass.ogg"), 44100, 2, 88200, 110);
        toolfixtures::writeAudio(path("stems/lead.flac"), SF_FORMAT_FLAC, 44100, 2, 88200, 660);
        toolfixtures::writePng(path("band.png"), 120, 40);
        toolfixtures::writePng(path("label.png"), 60, 20);
        toolfixtures::writeText(path("rich.json"), richManifest);
    }

    QString path(const QString &name) const { return _dir.filePath(name); }

    // Builds a manifest and expects success.
    void build(const QString &manifest, const QString &song)
    {
        std::string out, err;
        ASSERT_EQ(0, run({"build", manifest, "-o", song}, &out, &err)) << err;
        EXPECT_EQ("", err);
        EXPECT_NE(std::string::npos, out.find("Wrote " + song.toStdString())) << out;
    }

    std::unique_ptr<Song> read(const QString &song) { return std::unique_ptr<Song>(readSong(song)); }

    // The encoded stream of every track, in track order.
    std::vector<QByteArray> audio(const Song *song)
    {
        std::vector<QByteArray> streams;
        for (Track *track : song->tracks()->items()) {
            const TrackAudio region(track);
            EXPECT_TRUE(region.readable()) << region.problem().toStdString();
            streams.push_back(region.bytes());
        }
        return streams;
    }

    QTemporaryDir _dir;
    QByteArray _bassOgg;
};

TEST_F(SongToolTest, BuildsASongThatReadsBackAsTheManifestSays)
{
    build(path("rich.json"), path("rich.zlk"));
    const std::unique_ptr<Song> song = read(path("rich.zlk"));

    // The model is what the manifest reader makes of the manifest, with the tracks added.
    Manifest manifest = ManifestReader::read(path("rich.json"));
    for (ManifestTrack &t : manifest.tracks) {
        auto *track = new Track(t.name, "", "vorbis", 0, t.order);
        track->setOptions(t.options.release());
        manifest.song->tracks()->add(track);
    }
    EXPECT_EQ(describe(manifest.song.get()), describe(song.get()));

    // Every track is two seconds at 44,100 Hz; the Ogg Vorbis stem is copied unchanged and the
    // file_length option measures each stream.
    const std::vector<Track *> tracks = song->tracks()->items();
    ASSERT_EQ(3u, tracks.size());
    EXPECT_EQ("Lead", tracks[0]->name());
    for (Track *track : tracks) {
        SCOPED_TRACE(track->name().toStdString());
        const TrackAudio region(track);
        ASSERT_TRUE(region.readable()) << region.problem().toStdString();
        EXPECT_EQ(path("rich.zlk"), region.file());
        EXPECT_EQ(track->options()->getInt("file_length", 0), region.bytes().size());
        EXPECT_EQ(audiofixtures::decode(region.bytes()).size(), 88200u * 2);
        EXPECT_TRUE(region.isSongFormat());
        if (track->name() == "Bass") {
            EXPECT_EQ(_bassOgg, region.bytes());
        }
    }
    // The mixes' timelines: the drums' pick-up gives the intro a lead-in of a beat.
    EXPECT_EQ(22050, song->leadIn("Album"));
    EXPECT_EQ(11025, song->tail("Album"));
}

TEST_F(SongToolTest, InfoDescribesTheSongAndWhereItsAudioLies)
{
    build(path("rich.json"), path("rich.zlk"));
    std::string out, err;
    ASSERT_EQ(0, run({"info", path("rich.zlk"), "--json"}, &out, &err)) << err;
    QJsonParseError error;
    const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error).object();
    ASSERT_EQ(QJsonParseError::NoError, error.error) << out;

    EXPECT_EQ("rich-0001", info["identifier"].toString());
    const QJsonArray tracks = info["tracks"].toArray();
    ASSERT_EQ(3, tracks.size());
    qint64 end = 0;
    for (const QJsonValue &t : tracks) {
        const QJsonObject audio = t["audio"].toObject();
        EXPECT_EQ(88200, audio["frames"].toInt()) << t["name"].toString().toStdString();
        EXPECT_EQ(2, audio["channels"].toInt());
        // The streams lie one after the other, in track order, at the end of the file.
        if (end) {
            EXPECT_EQ(end, audio["offset"].toInteger());
        }
        end = audio["offset"].toInteger() + audio["length"].toInteger();
    }
    EXPECT_EQ(QFileInfo(path("rich.zlk")).size(), end);

    const QJsonObject album = info["mixes"].toArray()[0].toObject();
    EXPECT_EQ("Album", album["name"].toString());
    EXPECT_TRUE(album["builtIn"].toBool());
    EXPECT_EQ(22050, album["leadIn"].toInt());
    EXPECT_EQ(22050 + 44100 + 22050 + 22050 + 11025, album["length"].toInt());
    EXPECT_EQ(QJsonArray({"verse", 88200, 88200 + 22050 + 11025}), album["timeline"].toArray()[2].toArray());
    const QJsonObject band = info["images"].toArray()[0].toObject()["picture"].toObject();
    EXPECT_EQ(120, band["width"].toInt());
    EXPECT_EQ("png", band["format"].toString());

    ASSERT_EQ(0, run({"info", path("rich.zlk")}, &out, &err)) << err;
    for (const char *text :
         {"Song \"Rich\"", "Drums / intro: -22050 to 44100", "pick-up",
          "group leads: at least 0, at most 1 on", "Album (saved) by me", "off: Bass/high, Lead/verse",
          "Audio regions:", "length 38588 frames (0:00.875), lead-in 5513, tail 11025"})
        EXPECT_NE(std::string::npos, out.find(text)) << text << "\n" << out;
}

TEST_F(SongToolTest, UnpackAndBuildGiveBackTheSameSong)
{
    build(path("rich.json"), path("rich.zlk"));
    std::string out, err;
    ASSERT_EQ(0, run({"unpack", path("rich.zlk"), path("unpacked")}, &out, &err)) << err;
    EXPECT_EQ("", err);
    const std::unique_ptr<Song> original = read(path("rich.zlk"));
    for (const char *image : {"unpacked/images/Band.png", "unpacked/images/Drums_label.png"})
        EXPECT_TRUE(QFile::exists(path(image))) << image;
    EXPECT_EQ(_bassOgg, toolfixtures::readAll(path("unpacked/stems/Bass.ogg")));
    EXPECT_EQ(toolfixtures::readAll(path("band.png")),
              toolfixtures::readAll(path("unpacked/images/Band.png")));

    build(path("unpacked/manifest.json"), path("again.zlk"));
    const std::unique_ptr<Song> again = read(path("again.zlk"));
    EXPECT_EQ(describe(original.get()), describe(again.get()));
    EXPECT_EQ(audio(original.get()), audio(again.get()));
    EXPECT_EQ(toolfixtures::readAll(path("rich.zlk")), toolfixtures::readAll(path("again.zlk")));

    // A directory that holds files is not overwritten.
    EXPECT_EQ(1, run({"unpack", path("rich.zlk"), path("unpacked")}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("the directory is not empty")) << err;
}

TEST_F(SongToolTest, UnpackKeepsStreamsTheToolWouldEncodeAfresh)
{
    // Ogg Vorbis at another rate, copied on request, survives unpack and build unchanged.
    const QByteArray odd = toolfixtures::writeOgg(path("stems/odd.ogg"), 22050, 1, 22050);
    toolfixtures::writeText(path("odd.json"), R"({"name": "Odd", "identifier": "odd",
        "tracks": [{"name": "Odd", "stem": "stems/odd.ogg", "copy": true}],
        "sections": [{"name": "A", "length": 1000}]})");
    build(path("odd.json"), path("odd.zlk"));
    std::string err;
    ASSERT_EQ(0, run({"unpack", path("odd.zlk"), path("odd")}, nullptr, &err)) << err;
    build(path("odd/manifest.json"), path("odd2.zlk"));
    EXPECT_EQ(std::vector<QByteArray>{odd}, audio(read(path("odd2.zlk")).get()));
}

TEST_F(SongToolTest, RefusesBadStemsLeavingNoOutputBehind)
{
    toolfixtures::writeAudio(path("stems/short.wav"), SF_FORMAT_WAV, 44100, 2, 30000);
    toolfixtures::writeText(path("stems/notes.wav"), "no sound here");
    struct Row
    {
        const char *stems;
        const char *sections;
        QStringList messages;
    };
    const QString manifest = path("bad.json");
    const Row rows[] = {
        {R"({"name": "A", "stem": "stems/lead.flac"}, {"name": "B", "stem": "stems/short.wav"})",
         "",
         {manifest + ": the stems differ in length", path("stems/lead.flac") + " (track \"A\"): 88200 frames",
          path("stems/short.wav") + " (track \"B\"): 30000 frames", "\"pad\": true"}},
        {R"({"name": "A", "stem": "stems/lead.flac"}, {"name": "B", "stem": "stems/none.wav"})",
         "",
         {manifest + ": tracks[1].stem: Stem not found: " + path("stems/none.wav")}},
        {R"({"name": "A", "stem": "stems/notes.wav"})",
         "",
         {manifest + ": tracks[0].stem: " + path("stems/notes.wav") + ": not an audio file"}},
        {R"({"name": "A", "stem": "stems/lead.flac"})",
         R"(, {"name": "B", "length": "2s"})",
         {manifest + ": sections: section \"B\" ends at 89200 frames",
          "beyond the end of the recordings at 88200"}},
    };
    toolfixtures::writeText(path("out.zlk"), "the old song");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stems);
        toolfixtures::writeText(manifest, QString(R"({"name": "S", "identifier": "s", "tracks": [%1],
            "sections": [{"name": "A", "length": 1000}%2]})")
                                              .arg(row.stems, row.sections)
                                              .toUtf8());
        const QStringList before = QDir(_dir.path()).entryList(QDir::Files);
        std::string err;
        EXPECT_EQ(1, run({"build", manifest, "-o", path("out.zlk")}, nullptr, &err));
        for (const QString &message : row.messages)
            EXPECT_NE(std::string::npos, err.find(message.toStdString())) << message.toStdString() << "\n"
                                                                          << err;
        EXPECT_EQ("the old song", toolfixtures::readAll(path("out.zlk")));
        EXPECT_EQ(before, QDir(_dir.path()).entryList(QDir::Files));
    }
}

TEST_F(SongToolTest, PadsShorterStemsWhenTheManifestAsks)
{
    toolfixtures::writeAudio(path("stems/short.wav"), SF_FORMAT_WAV, 44100, 2, 30000);
    toolfixtures::writeText(path("pad.json"), R"({"name": "S", "identifier": "s", "pad": true,
        "tracks": [{"name": "A", "stem": "stems/lead.flac"}, {"name": "B", "stem": "stems/short.wav"}],
        "sections": [{"name": "A", "length": 44100}]})");
    build(path("pad.json"), path("pad.zlk"));
    for (const QByteArray &stream : audio(read(path("pad.zlk")).get()))
        EXPECT_EQ(88200u * 2, audiofixtures::decode(stream).size());
}

TEST_F(SongToolTest, CommandLineErrorsAreMessagesWithExitCodes)
{
    struct Row
    {
        QStringList arguments;
        int code;
        const char *message;
    };
    toolfixtures::writeText(path("junk.zlk"), "junk junk junk junk");
    const Row rows[] = {
        {{}, 2, "Usage:"},
        {{"bake"}, 2, "zelk-song: unknown command bake"},
        {{"build", path("rich.json")}, 2, "zelk-song: build needs the output file: -o SONG.zlk"},
        {{"build", path("rich.json"), "-o"}, 2, "zelk-song: -o needs a value"},
        {{"build", path("rich.json"), "-o", path("x.zlk"), "--fast"}, 2, "zelk-song: unknown option --fast"},
        {{"build", path("rich.json"), "-o", path("x.zlk"), "--quality", "9"}, 2, "--quality takes a number"},
        {{"build", path("none.json"), "-o", path("x.zlk")}, 1, "zelk-song: Manifest not found: "},
        {{"info"}, 2, "zelk-song: expected SONG"},
        {{"info", path("none.zlk")}, 1, "zelk-song: File not found: "},
        {{"info", path("junk.zlk")}, 1, "zelk-song: Bad magic number in binary file"},
        {{"unpack", path("junk.zlk"), path("junk")}, 1, "zelk-song: Bad magic number in binary file"},
        {{"embed", path("junk.zlk"), "-o", path("p"), "--player", path("rich.json")}, 1, "Bad magic number"},
        {{"embed", path("rich.json"), "-o", path("p"), "--player", path("none")}, 1, "No player found at "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.arguments.join(" ").toStdString());
        std::string out, err;
        EXPECT_EQ(row.code, run(row.arguments, &out, &err));
        EXPECT_NE(std::string::npos, err.find(row.message)) << err;
        EXPECT_EQ("", out);
    }
    EXPECT_FALSE(QFile::exists(path("x.zlk")));
    EXPECT_FALSE(QFile::exists(path("junk")));
    EXPECT_FALSE(QFile::exists(path("p")));
}

TEST_F(SongToolTest, InfoReadsAMixFileThatUnpackAndEmbedRefuse)
{
    build(path("rich.json"), path("rich.zlk"));
    const std::unique_ptr<Song> song = read(path("rich.zlk"));
    writeMix(path("take.zlk"), song.get(), "abcdefghijklmnopqrstuvwxyzabcdef");

    std::string out, err;
    ASSERT_EQ(0, run({"info", path("take.zlk")}, &out, &err)) << err;
    EXPECT_NE(std::string::npos, out.find("parent identifier: rich-0001 (a mix file)")) << out;
    ASSERT_EQ(0, run({"info", path("take.zlk"), "--json"}, &out, &err)) << err;
    const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_EQ("rich-0001", info["parentIdentifier"].toString());
    EXPECT_TRUE(info["tracks"].toArray().isEmpty());
    EXPECT_EQ("take", info["activeMix"].toString());

    EXPECT_EQ(1, run({"unpack", path("take.zlk"), path("take")}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("holds no tracks")) << err;
    EXPECT_EQ(1, run({"embed", path("take.zlk"), "-o", path("p"), "--player", path("rich.zlk")}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("holds no tracks")) << err;
    EXPECT_FALSE(QFile::exists(path("take")));
    EXPECT_FALSE(QFile::exists(path("p")));
}

TEST_F(SongToolTest, EmbedMakesAPlayerThatCarriesTheSong)
{
    build(path("rich.json"), path("rich.zlk"));
    const QString player = path("player");
    toolfixtures::writeText(player, "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(player, QFile::permissions(player) | QFile::ExeOwner);
    std::string out, err;
    ASSERT_EQ(0, run({"embed", path("rich.zlk"), "-o", path("rich-player"), "--player", player}, &out, &err))
        << err;

    EXPECT_EQ(toolfixtures::readAll(path("rich.zlk")), readEmbeddedSong(path("rich-player")));
    EXPECT_TRUE(QFile::permissions(path("rich-player")) & QFile::ExeOwner);
    EXPECT_TRUE(toolfixtures::readAll(path("rich-player")).startsWith("#!/bin/sh\nexit 0\n"));

    // Started, the player opens its own file, which the file factory serves from the song
    // it carries: the model and every track's audio come out as in the song file.
    const QString previous = theFileFactory.executablePath();
    theFileFactory.setExecutablePath(path("rich-player"));
    const std::unique_ptr<Song> carried = read(path("rich-player"));
    const std::vector<QByteArray> carriedAudio = audio(carried.get());
    theFileFactory.setExecutablePath(previous);
    const std::unique_ptr<Song> song = read(path("rich.zlk"));
    EXPECT_EQ(describe(song.get()), describe(carried.get()));
    EXPECT_EQ(audio(song.get()), carriedAudio);

    // A player is no song to embed, and info reads the song it carries.
    EXPECT_EQ(1, run({"embed", path("rich-player"), "-o", path("p2"), "--player", player}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("is a player carrying a song")) << err;
    ASSERT_EQ(0, run({"info", path("rich-player")}, &out, &err)) << err;
    EXPECT_NE(std::string::npos, out.find("(carried by a player)")) << out;
    theFileFactory.setExecutablePath(previous);
}

} // namespace
