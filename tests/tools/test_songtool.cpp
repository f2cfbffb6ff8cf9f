/*
 * Drives the zelk-song commands from end to end on small generated stems and images. A fixture
 * fills a temporary directory with a manifest and its inputs; the tests run commands there and
 * check the exit code, the two output texts and the files left behind. Songs that were built are
 * read back through the model, and their encoded streams are compared byte for byte or decoded and
 * measured. Most tests start by building the same rich manifest, so a change to it moves the frame
 * numbers and texts expected in several of them.
 */
#include "base/embeddedsong.h"
#include "base/virtualfile.h"
#include "gui/arteditor/artexport.h"
#include "model/song.h"
#include "songfile.h"
#include "songfile/songbinary.h"
#include "songmaker/manifestreader.h"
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
#include <QProcess>
#include <QTemporaryDir>

#include <sndfile.h>

#include <csignal>
#include <memory>
#include <thread>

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
                     {"section": "verse", "off": ["Drums"]}],
     "volume": {"Bass": [[0, 0.25], ["0.5s", 0.75]]},
     "tracks": {"Lead": {"options": {"solo": "no"},
                         "automations": [{"name": "Pan", "options": {"unit": "lr"}, "points": [[100, 0.5]]},
                                         {"name": "Volume", "points": [["1 beat", 1]]}]}}},
    {"name": "Album", "builtIn": false, "creator": "me", "arrangement": [{"section": "verse", "off": ["Lead"]}]}
  ],
  "activeMix": "Album"
})";

// Gives each test its own directory with the stems, images and manifest already written. The paths
// in the manifest are relative, so it has to stay in the directory that holds stems/ and the
// images.
class SongToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // directory to write in.
        ASSERT_TRUE(_dir.isValid());
        QDir(_dir.path()).mkpath("stems");
        // Two seconds each: the WAV at 48 kHz mono is resampled to 88,200 frames.
        toolfixtures::writeAudio(path("stems/drums.wav"), SF_FORMAT_WAV, 48000, 1, 96000, 220);
        // The encoded bytes are kept because the tool is expected to copy this stem as it is;
        // later tests compare against them.
        _bassOgg = toolfixtures::writeOgg(path("stems/bass.ogg"), 44100, 2, 88200, 110);
        toolfixtures::writeAudio(path("stems/lead.flac"), SF_FORMAT_FLAC, 44100, 2, 88200, 660);
        toolfixtures::writePng(path("band.png"), 120, 40);
        toolfixtures::writePng(path("label.png"), 60, 20);
        toolfixtures::writeFile(path("rich.json"), richManifest);
    }

    QString path(const QString &name) const { return _dir.filePath(name); }

    // Builds a manifest and expects success.
    void build(const QString &manifest, const QString &song)
    {
        // An ASSERT in a helper returns from the helper only, so after a failed build the calling
        // test still runs on. The error text has to be empty as well, which means this helper
        // suits only manifests that build without a warning.
        std::string out, err;
        ASSERT_EQ(0, run({"build", manifest, "-o", song}, &out, &err)) << err;
        EXPECT_EQ("", err);
        EXPECT_NE(std::string::npos, out.find("Wrote " + song.toStdString())) << out;
    }

    // The caller owns the song. Where the result is used as a temporary, the song lives to the end
    // of that full expression, long enough for audio() to collect its streams.
    std::unique_ptr<Song> read(const QString &song) { return std::unique_ptr<Song>(readSong(song)); }

    // The encoded stream of every track, in track order.
    std::vector<QByteArray> audio(const Song *song)
    {
        // EXPECT is used here since ASSERT cannot return from a function with a result. An
        // unreadable track still adds an entry, so positions in the result keep matching the track
        // order.
        std::vector<QByteArray> streams;
        for (Track *track : song->tracks()->items()) {
            const TrackAudio region(track);
            EXPECT_TRUE(region.readable()) << region.problem().toStdString();
            streams.push_back(region.bytes());
        }
        return streams;
    }

    // Removes the directory and everything in it when the fixture is destroyed at the end of the
    // test.
    QTemporaryDir _dir;
    QByteArray _bassOgg;
};

TEST_F(SongToolTest, BuildsASongThatReadsBackAsTheManifestSays)
{
    build(path("rich.json"), path("rich.zlk"));
    const std::unique_ptr<Song> song = read(path("rich.zlk"));

    // The model is what the manifest reader makes of the manifest, with the tracks added.
    Manifest manifest = ManifestReader::read(path("rich.json"));
    // The reader keeps the tracks apart from the song, so they are added by hand before the two
    // models can be compared. release() gives up the manifest's ownership of the options, so after
    // this loop they belong to the tracks and manifest.tracks no longer holds them.
    for (ManifestTrack &t : manifest.tracks) {
        auto *track = new Track(t.name, "", "vorbis", 0, t.order);
        track->setOptions(t.options.release());
        manifest.song->tracks()->add(track);
    }
    EXPECT_EQ(describe(manifest.song.get()), describe(song.get()));

    // Every track is two seconds at 44,100 Hz; the Ogg Vorbis stem is copied unchanged and the
    // file_length option measures each stream.
    const std::vector<Track *> tracks = song->tracks()->items();
    // Fatal, because the next line indexes the vector.
    ASSERT_EQ(3u, tracks.size());
    // Lead comes last in the manifest, but its order of 0 puts it first in the song.
    EXPECT_EQ("Lead", tracks[0]->name());
    for (Track *track : tracks) {
        SCOPED_TRACE(track->name().toStdString());
        const TrackAudio region(track);
        ASSERT_TRUE(region.readable()) << region.problem().toStdString();
        EXPECT_EQ(path("rich.zlk"), region.file());
        EXPECT_EQ(track->options()->getInt("file_length", 0), region.bytes().size());
        // decode() returns interleaved samples, so two seconds in stereo are 176,400 values. The
        // drums reach the same count although their stem is mono, so the tool must have widened
        // them to two channels.
        EXPECT_EQ(audiofixtures::decode(region.bytes()).size(), 88200u * 2);
        EXPECT_TRUE(region.isSongFormat());
        if (track->name() == "Bass") {
            EXPECT_EQ(_bassOgg, region.bytes());
        }
    }
    // The mixes' timelines: the drums' pick-up gives the intro a lead-in of a beat.
    EXPECT_EQ(22050, song->leadIn("Album"));
    // The last entry is a verse of 22,050 frames in which the high bass part ends at 1.5 beats, or
    // 33,075. It rings on for the difference, 11,025 frames.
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
    // End of the previous stream within the file; 0 means that there is none yet, so the first
    // track is not compared with a predecessor. After the loop it has to equal the file size,
    // which shows that nothing follows the last stream.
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
    // Lead-in, intro, two verses and tail, 121,275 frames in all. The quarter-beat pick-up of the
    // drums in the second entry adds nothing, as it overlaps the intro before it.
    EXPECT_EQ(22050 + 44100 + 22050 + 22050 + 11025, album["length"].toInt());
    // The third entry starts after the lead-in, the intro and one verse: 22,050 + 44,100 + 22,050
    // = 88,200. Its end takes in the tail, so it equals the length of the whole mix.
    EXPECT_EQ(QJsonArray({"verse", 88200, 88200 + 22050 + 11025}), album["timeline"].toArray()[2].toArray());
    const QJsonObject band = info["images"].toArray()[0].toObject()["picture"].toObject();
    EXPECT_EQ(120, band["width"].toInt());
    EXPECT_EQ("png", band["format"].toString());

    // The last text belongs to the second mix, a single verse. Its drums start a quarter of a beat
    // early, 5512.5 frames, which is rounded to 5513; with the verse and the tail that makes 5513
    // + 22,050 + 11,025 = 38,588 frames, or 0.875 seconds.
    ASSERT_EQ(0, run({"info", path("rich.zlk")}, &out, &err)) << err;
    for (const char *text :
         {"Song \"Rich\"", "Drums / intro: -22050 to 44100", "pick-up",
          "group leads: at least 0, at most 1 on", "Album (saved) by me", "off: Bass/high, Lead/verse",
          "Audio regions:", "length 38588 frames (0:00.875), lead-in 5513, tail 11025"})
        EXPECT_NE(std::string::npos, out.find(text)) << text << "\n" << out;
}

// The art editor's export and unpack hand out the same bytes for every picture.
TEST_F(SongToolTest, ArtExportWritesThePicturesThatUnpackWrites)
{
    build(path("rich.json"), path("rich.zlk"));
    std::string err;
    ASSERT_EQ(0, run({"unpack", path("rich.zlk"), path("unpacked")}, nullptr, &err)) << err;
    // The test makes the directory for the export itself, whereas unpack creates its own target.
    ASSERT_TRUE(QDir().mkpath(path("art")));
    const std::unique_ptr<Song> song = read(path("rich.zlk"));
    ArtExport(song.get(), path("art")).write();
    // Without a picture the loop below would check nothing and the test would still pass.
    ASSERT_GT(song->images()->size(), 0u);
    for (const Image *image : song->images()->items()) {
        const QString name = image->name();
        EXPECT_EQ(toolfixtures::readFile(path("unpacked/images/" + name + ".png")),
                  toolfixtures::readFile(path("art/" + name + ".png")))
            << name.toStdString();
    }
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
    // Unpacked files are named after the track or image, not after the file the manifest first
    // named: stems/bass.ogg comes out as stems/Bass.ogg.
    EXPECT_EQ(_bassOgg, toolfixtures::readFile(path("unpacked/stems/Bass.ogg")));
    EXPECT_EQ(toolfixtures::readFile(path("band.png")),
              toolfixtures::readFile(path("unpacked/images/Band.png")));

    // The manifest written by unpack is an input like any other, with its stems and images beside
    // it. The build helper also demands that it raises no warning.
    build(path("unpacked/manifest.json"), path("again.zlk"));
    const std::unique_ptr<Song> again = read(path("again.zlk"));
    EXPECT_EQ(describe(original.get()), describe(again.get()));
    EXPECT_EQ(audio(original.get()), audio(again.get()));
    // The strictest of the three checks: the files agree in every byte, so unpack and build must
    // not encode a stream a second time. The two checks before it help to tell whether a
    // difference lies in the model or in the audio.
    EXPECT_EQ(toolfixtures::readFile(path("rich.zlk")), toolfixtures::readFile(path("again.zlk")));

    // A directory that holds files is not overwritten.
    EXPECT_EQ(1, run({"unpack", path("rich.zlk"), path("unpacked")}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("the directory is not empty")) << err;
}

TEST_F(SongToolTest, UnpackKeepsStreamsTheToolWouldEncodeAfresh)
{
    // A mono Ogg Vorbis stream, copied on request, survives unpack and build unchanged.
    const QByteArray odd = toolfixtures::writeOgg(path("stems/odd.ogg"), 44100, 1, 44100);
    toolfixtures::writeFile(path("odd.json"), R"({"name": "Odd", "identifier": "odd",
        "tracks": [{"name": "Odd", "stem": "stems/odd.ogg", "copy": true}],
        "sections": [{"name": "A", "length": 1000}]})");
    build(path("odd.json"), path("odd.zlk"));
    std::string err;
    ASSERT_EQ(0, run({"unpack", path("odd.zlk"), path("odd")}, nullptr, &err)) << err;
    build(path("odd/manifest.json"), path("odd2.zlk"));
    EXPECT_EQ(std::vector<QByteArray>{odd}, audio(read(path("odd2.zlk")).get()));
}

TEST_F(SongToolTest, UnpackWarnsOfStreamsThePlayerCannotPlay)
{
    // A song made by other means, with a stream at 22,050 Hz.
    const QByteArray low = toolfixtures::writeOgg(path("stems/low.ogg"), 22050, 1, 22050);
    // The model is put together by hand because the build command will not put such a stream in a
    // song: it refuses to copy one, and otherwise resamples it.
    Song song("Low", "", "low", "", "", 0.0f);
    auto *track = new Track("Low", path("stems/low.ogg"), "vorbis", 0, 0);
    // The track points at a plain Ogg file, and file_length tells how many bytes of it are the
    // stream. It has to match the real size for the whole stream to be taken over.
    track->options()->set("file_length", QString::number(low.size()));
    song.tracks()->add(track);
    song.sections()->add(new Section("A", "A", 0, 1000));
    song.sections()->find("A")->parts()->add(new ZelkMap<Part>("Low"));
    auto *mix = new Mix("Default", "", true, nullptr);
    mix->mixSections()->append(new MixSection("A"));
    song.mixes()->add(mix);
    // The song is completed only after its tracks, sections and mixes are in place, and before it
    // is written.
    song.complete();
    writeSong(path("low.zlk"), &song, SAVE_CHAINED);

    std::string err;
    // An unplayable stream only earns a warning here, so the audio can still be got out of the
    // song. The unpacked manifest then fails the check, since it names a stream that build would
    // refuse.
    ASSERT_EQ(0, run({"unpack", path("low.zlk"), path("low")}, nullptr, &err)) << err;
    EXPECT_NE(std::string::npos, err.find("zelk-song: warning: track \"Low\": the stream is at 22050 Hz"))
        << err;
    EXPECT_EQ(1, run({"check", path("low/manifest.json")}, nullptr, &err));
}

TEST_F(SongToolTest, RefusesBadStemsLeavingNoOutputBehind)
{
    toolfixtures::writeAudio(path("stems/short.wav"), SF_FORMAT_WAV, 44100, 2, 30000);
    toolfixtures::writeFile(path("stems/notes.wav"), "no sound here");
    // Each row fills the track list and the rest of the section list of one manifest. Every
    // message has to turn up somewhere in the error text, in no particular order.
    struct Row
    {
        const char *stems;
        const char *sections;
        QStringList messages;
    };
    const QString manifest = path("bad.json");
    // In the last row section B follows the 1000 frames of A and lasts two seconds, so it ends at
    // 1000 + 88,200 = 89,200, which is 1000 frames beyond the stems.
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
    // An output from an earlier build is in place, so the test can tell a build that fails before
    // replacing it from one that destroys it.
    toolfixtures::writeFile(path("out.zlk"), "the old song");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.stems);
        toolfixtures::writeFile(manifest, QString(R"({"name": "S", "identifier": "s", "tracks": [%1],
            "sections": [{"name": "A", "length": 1000}%2]})")
                                              .arg(row.stems, row.sections)
                                              .toUtf8());
        // Taken after the manifest is written, so that bad.json is in both listings and only files
        // left by the failed build would show as a difference.
        const QStringList before = QDir(_dir.path()).entryList(QDir::Files);
        std::string err;
        EXPECT_EQ(1, run({"build", manifest, "-o", path("out.zlk")}, nullptr, &err));
        for (const QString &message : row.messages)
            EXPECT_NE(std::string::npos, err.find(message.toStdString())) << message.toStdString() << "\n"
                                                                          << err;
        EXPECT_EQ("the old song", toolfixtures::readFile(path("out.zlk")));
        EXPECT_EQ(before, QDir(_dir.path()).entryList(QDir::Files));
    }
}

TEST_F(SongToolTest, PadsShorterStemsWhenTheManifestAsks)
{
    // 30,000 frames against the 88,200 of the lead, lengths that are refused when the manifest
    // does not set "pad".
    toolfixtures::writeAudio(path("stems/short.wav"), SF_FORMAT_WAV, 44100, 2, 30000);
    toolfixtures::writeFile(path("pad.json"), R"({"name": "S", "identifier": "s", "pad": true,
        "tracks": [{"name": "A", "stem": "stems/lead.flac"}, {"name": "B", "stem": "stems/short.wav"}],
        "sections": [{"name": "A", "length": 44100}]})");
    build(path("pad.json"), path("pad.zlk"));
    // The shorter stem is filled up to the longest one, so both streams decode to 88,200 stereo
    // frames.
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
    toolfixtures::writeFile(path("junk.zlk"), "junk junk junk junk");
    // Code 2 means that the command line itself is wrong, code 1 that a well-formed command
    // failed. The last two rows also fix an order in embed: a missing player is reported although
    // rich.json is no song, while the bad song is reported although rich.json is no player.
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
        {{"info", path("rich.json")}, 1, "rich.json is a manifest (JSON), not a song file; check it with"},
        {{"check"}, 2, "zelk-song: expected MANIFEST"},
        {{"check", path("none.json")}, 1, "zelk-song: Manifest not found: "},
        {{"build", path("rich.json"), "-o", path("x.zlk"), "--quality=2"}, 2, "--quality takes a number"},
        {{"build", path("rich.json"), "-o", path("x.zlk"), "--strict=yes"}, 2, "--strict takes no value"},
        {{"build", path("rich.json"), "-o", path("x.zlk"), "--jobs", "0"}, 2, "--jobs takes a number"},
        {{"unpack", path("junk.zlk"), path("junk")}, 1, "zelk-song: Bad magic number in binary file"},
        {{"embed", path("junk.zlk"), "-o", path("p"), "--player", path("rich.json")}, 1, "Bad magic number"},
        {{"embed", path("rich.json"), "-o", path("p"), "--player", path("none")}, 1, "No player found at "},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.arguments.join(" ").toStdString());
        std::string out, err;
        EXPECT_EQ(row.code, run(row.arguments, &out, &err));
        EXPECT_NE(std::string::npos, err.find(row.message)) << err;
        // A failing command keeps standard output empty, so a script that reads it never takes an
        // error for a result.
        EXPECT_EQ("", out);
    }
    // Looked at once after all rows: none of the failed commands may have created its output,
    // whether file or directory.
    EXPECT_FALSE(QFile::exists(path("x.zlk")));
    EXPECT_FALSE(QFile::exists(path("junk")));
    EXPECT_FALSE(QFile::exists(path("p")));
}

TEST_F(SongToolTest, InfoReadsAMixFileThatUnpackAndEmbedRefuse)
{
    build(path("rich.json"), path("rich.zlk"));
    const std::unique_ptr<Song> song = read(path("rich.zlk"));
    // Writes only a mix taken from the song. The result refers to the song by its parent
    // identifier and holds no tracks, so there is no audio to unpack or to play.
    writeMix(path("take.zlk"), song.get(), "abcdefghijklmnopqrstuvwxyzabcdef");

    std::string out, err;
    ASSERT_EQ(0, run({"info", path("take.zlk")}, &out, &err)) << err;
    EXPECT_NE(std::string::npos, out.find("parent identifier: rich-0001 (a mix file)")) << out;
    ASSERT_EQ(0, run({"info", path("take.zlk"), "--json"}, &out, &err)) << err;
    const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    EXPECT_EQ("rich-0001", info["parentIdentifier"].toString());
    EXPECT_TRUE(info["tracks"].toArray().isEmpty());
    // The mix was active as "Album" in the song; read back, it goes by the name of its file,
    // take.zlk.
    EXPECT_EQ("take", info["activeMix"].toString());

    EXPECT_EQ(1, run({"unpack", path("take.zlk"), path("take")}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("holds no tracks")) << err;
    // rich.zlk is no player either, but the message has to be about the song, as the next line
    // checks.
    EXPECT_EQ(1, run({"embed", path("take.zlk"), "-o", path("p"), "--player", path("rich.zlk")}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("holds no tracks")) << err;
    EXPECT_FALSE(QFile::exists(path("take")));
    EXPECT_FALSE(QFile::exists(path("p")));
}

TEST_F(SongToolTest, EmbedMakesAPlayerThatCarriesTheSong)
{
    build(path("rich.json"), path("rich.zlk"));
    const QString player = path("player");
    // A short script that contains the marker text is enough for embed to accept it as a player,
    // so the test does not depend on a real one.
    toolfixtures::writeFile(player, "#!/bin/sh\nexit 0\n# " + SongFile::playerMarker() + "\n");
    // Set on the source so that the check on the output below means something: embed has to carry
    // the permission over to the new file.
    QFile::setPermissions(player, QFile::permissions(player) | QFile::ExeOwner);
    std::string out, err;
    ASSERT_EQ(0, run({"embed", path("rich.zlk"), "-o", path("rich-player"), "--player", player}, &out, &err))
        << err;

    EXPECT_EQ(toolfixtures::readFile(path("rich.zlk")), readEmbeddedSong(path("rich-player")));
    EXPECT_TRUE(QFile::permissions(path("rich-player")) & QFile::ExeOwner);
    // The player's own bytes stay at the front, unchanged, with the song behind them, so the file
    // can still be started.
    EXPECT_TRUE(toolfixtures::readFile(path("rich-player")).startsWith("#!/bin/sh\nexit 0\n"));

    // Started, the player opens its own file, which the file factory serves from the song
    // it carries: the model and every track's audio come out as in the song file.
    const QString previous = theFileFactory.executablePath();
    theFileFactory.setExecutablePath(path("rich-player"));
    const std::unique_ptr<Song> carried = read(path("rich-player"));
    // The audio has to be collected while the path still names the player, because the tracks
    // refer to that file and their streams are read from it only now. An ASSERT between setting
    // the path and restoring it would return early and leave it changed for later tests.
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
    // Restored once more after the embed and info runs above, so that later tests start from the
    // path that was set before.
    theFileFactory.setExecutablePath(previous);
}

TEST_F(SongToolTest, EmbedReportsOffsetsWithinThePlayer)
{
    build(path("rich.json"), path("rich.zlk"));
    const QString player = path("player");
    toolfixtures::writeFile(player, "#!/bin/sh\nexit 0\n# " + SongFile::playerMarker() + "\n");
    // Run without output strings; -q asks the tool to be quiet.
    ASSERT_EQ(0, run({"embed", path("rich.zlk"), "-o", path("rich-player"), "--player", player, "-q"}));
    std::string out, err;
    ASSERT_EQ(0, run({"info", path("rich-player"), "--json"}, &out, &err)) << err;
    const QJsonObject info = QJsonDocument::fromJson(QByteArray::fromStdString(out)).object();
    // The song is appended directly to the player, so it begins at the byte just past the player's
    // original end.
    const qint64 songOffset = QFileInfo(player).size();
    EXPECT_EQ(songOffset, info["songOffset"].toInteger());
    // Every track's region, read from the player file at the offset given, is its stream.
    const QByteArray bytes = toolfixtures::readFile(path("rich-player"));
    const std::vector<QByteArray> streams = audio(read(path("rich.zlk")).get());
    const QJsonArray tracks = info["tracks"].toArray();
    // Fatal, since the loop uses one index for both lists.
    ASSERT_EQ(streams.size(), static_cast<std::size_t>(tracks.size()));
    for (qsizetype t = 0; t < tracks.size(); ++t) {
        const QJsonObject a = tracks[t].toObject()["audio"].toObject();
        // The offsets count from the start of the player file and not from the start of the song
        // inside it, so they can be used on the file's bytes without adding songOffset.
        EXPECT_EQ(streams[static_cast<std::size_t>(t)],
                  bytes.mid(a["offset"].toInteger(), a["length"].toInteger()));
    }
    ASSERT_EQ(0, run({"info", path("rich-player")}, &out, &err)) << err;
    EXPECT_NE(std::string::npos, out.find("the song starts at byte " + std::to_string(songOffset))) << out;
}

TEST_F(SongToolTest, CopyRefusesStreamsThePlayerCannotPlay)
{
    toolfixtures::writeOgg(path("stems/low.ogg"), 22050, 1, 44100);
    // With "pad" set, the 44,100 frames of this stream against the 88,200 of the lead are no
    // reason to refuse it, which leaves the sample rate as the cause.
    toolfixtures::writeFile(path("low.json"), R"({"name": "S", "identifier": "s", "pad": true,
        "tracks": [{"name": "A", "stem": "stems/lead.flac"}, {"name": "Low", "stem": "stems/low.ogg", "copy": true}],
        "sections": [{"name": "A", "length": 1000}]})");
    for (const char *command : {"check", "build"}) {
        std::string err;
        QStringList arguments = {command, path("low.json")};
        // Comparing with a std::string compares the text; two const char pointers would be
        // compared by address.
        if (command == std::string("build"))
            arguments << "-o" << path("low.zlk");
        EXPECT_EQ(1, run(arguments, nullptr, &err));
        for (const std::string text : {"tracks[1].stem: track \"Low\", ", "at 22050 Hz, mono",
                                       "the player plays 44100 Hz streams only"})
            EXPECT_NE(std::string::npos, err.find(text)) << command << ": " << err;
    }
    EXPECT_FALSE(QFile::exists(path("low.zlk")));
    // Without "copy" the stream is resampled and plays.
    toolfixtures::writeFile(path("low.json"), R"({"name": "S", "identifier": "s",
        "tracks": [{"name": "A", "stem": "stems/lead.flac"}, {"name": "Low", "stem": "stems/low.ogg"}],
        "sections": [{"name": "A", "length": 1000}]})");
    // This manifest does without "pad": resampled from 22,050 to 44,100 Hz, the stream has 88,200
    // frames and matches the lead.
    build(path("low.json"), path("low.zlk"));
}

TEST_F(SongToolTest, RefusesAnOutputThatIsOneOfTheInputs)
{
    QFile::link(path("stems/lead.flac"), path("lead-link.flac"));
    // The last two outputs name an input in disguise, one through a detour in the path and one
    // through a link. Comparing the path strings would miss both, so the tool has to find out
    // which file is meant.
    const QStringList outputs = {path("rich.json"), path("stems/bass.ogg"), path("band.png"),
                                 path("stems/../stems/drums.wav"), path("lead-link.flac")};
    for (const QString &output : outputs) {
        SCOPED_TRACE(output.toStdString());
        const QByteArray before = toolfixtures::readFile(output);
        const QStringList files = QDir(_dir.path()).entryList(QDir::Files);
        std::string err;
        EXPECT_EQ(1, run({"build", path("rich.json"), "-o", output}, nullptr, &err));
        // The message repeats the path as the user gave it, not the resolved one.
        EXPECT_NE(std::string::npos, err.find("Refusing to write " + output.toStdString() + ": it is "))
            << err;
        EXPECT_EQ(before, toolfixtures::readFile(output));
        EXPECT_EQ(files, QDir(_dir.path()).entryList(QDir::Files));
    }
}

TEST_F(SongToolTest, ChecksWithoutWritingAndSaysWhatBuildWouldRefuse)
{
    const QStringList before = QDir(_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    std::string out, err;
    // Only the Ogg Vorbis bass can be copied, the WAV and FLAC stems have to be encoded. The whole
    // text is compared, so any change in its wording has to be made here too.
    ASSERT_EQ(0, run({"check", path("rich.json")}, &out, &err)) << err;
    EXPECT_EQ(path("rich.json").toStdString() +
                  " is ready to build: 3 tracks (2 to encode, 1 to copy), 2 sections, 2 mixes, 2 images, "
                  "88200 frames (0:02.000)\n",
              out);
    EXPECT_EQ("", err);

    toolfixtures::writeAudio(path("stems/short.wav"), SF_FORMAT_WAV, 44100, 2, 30000);
    toolfixtures::writeFile(path("bad.json"), R"({"name": "S", "identifier": "s",
        "tracks": [{"name": "A", "stem": "stems/lead.flac"}, {"name": "B", "stem": "stems/short.wav"}],
        "sections": [{"name": "A", "length": 1000}]})");
    std::string buildErr;
    EXPECT_EQ(1, run({"check", path("bad.json")}, &out, &err));
    EXPECT_EQ(1, run({"build", path("bad.json"), "-o", path("bad.zlk")}, nullptr, &buildErr));
    EXPECT_NE(std::string::npos, err.find("the stems differ in length")) << err;
    // Both commands must report the same problem in the same words, so a passed check can be
    // relied on to tell what build would say about the manifest.
    EXPECT_EQ(buildErr, err);
    EXPECT_EQ("", out);
    QStringList after = QDir(_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // The test itself added bad.json. The new short.wav needs no such exception, as it lies in
    // stems/ and the listing covers the top level only.
    after.removeAll("bad.json");
    EXPECT_EQ(before, after);
}

TEST_F(SongToolTest, WarnsOfMixesThatBreakAGroupsBoundsAndStrictRefusesThem)
{
    // Two parts in a group of at most one: the default mix plays both; the built-in mix
    // "Both off" leaves a group of at least one empty; "One" keeps to the bounds.
    const QByteArray song = R"({"name": "S", "identifier": "s",
        "tracks": [{"name": "A", "stem": "stems/lead.flac"}, {"name": "B", "stem": "stems/bass.ogg"}],
        "sections": [{"name": "verse", "length": 1000, "groups": [{"name": "solo", "min": 1, "max": 1}],
                      "parts": {"A": {"group": "solo"}, "B": {"group": "solo"}}}]%1})";
    struct Row
    {
        const char *mixes;
        QStringList warnings;
    };
    // Entries are counted from 1 in the messages. The first row lists no mixes, so the warning
    // concerns the default mix the tool adds. In the second, "One" must stay unmentioned while
    // "Both off" breaks the upper bound in one entry and the lower bound in the other.
    const Row rows[] = {
        {"",
         {"mix \"Default\", entry 1 (section \"verse\"): group \"solo\" has 2 of its 2 parts on (A/verse, "
          "B/verse); at most 1 may be"}},
        {R"(, "mixes": [{"name": "One", "arrangement": [{"section": "verse", "off": ["B"]}]},
                        {"name": "Both off", "arrangement": ["verse", {"section": "verse", "off": ["A", "B"]}]}])",
         {"mix \"Both off\", entry 1 (section \"verse\"): group \"solo\" has 2 of its 2 parts on",
          "mix \"Both off\", entry 2 (section \"verse\"): group \"solo\" has 0 of its 2 parts on; at least 1 "
          "must be"}},
        {R"(, "mixes": [{"name": "One", "arrangement": [{"section": "verse", "off": ["B"]}]}])", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.mixes);
        toolfixtures::writeFile(path("groups.json"), QString(song).arg(row.mixes).toUtf8());
        // Removed so that each row builds into a fresh place and not over the song of the row
        // before.
        QFile::remove(path("groups.zlk"));
        std::string out, err;
        ASSERT_EQ(0, run({"build", path("groups.json"), "-o", path("groups.zlk")}, &out, &err)) << err;
        for (const QString &warning : row.warnings)
            EXPECT_NE(std::string::npos, err.find("zelk-song: warning: " + path("groups.json").toStdString() +
                                                  ": " + warning.toStdString()))
                << err;
        // Each warning takes one line, so counting the line breaks shows that there is none beyond
        // those expected.
        EXPECT_EQ(row.warnings.size(), std::count(err.begin(), err.end(), '\n')) << err;
        for (const char *command : {"check", "build"}) {
            QFile::remove(path("strict.zlk"));
            QStringList arguments = {command, path("groups.json"), "--strict"};
            if (command == std::string("build"))
                arguments << "-o" << path("strict.zlk");
            // Without a warning --strict changes nothing and both commands succeed; with at least
            // one, both fail and build writes no song.
            EXPECT_EQ(row.warnings.isEmpty() ? 0 : 1, run(arguments, &out, &err)) << command << err;
            if (!row.warnings.isEmpty()) {
                EXPECT_NE(std::string::npos, err.find("which --strict makes errors")) << err;
                EXPECT_FALSE(QFile::exists(path("strict.zlk")));
            }
        }
    }
}

TEST_F(SongToolTest, ParallelEncodingGivesTheBytesOfASerialBuild)
{
    QStringList tracks;
    // Even stems are mono at 44,100 Hz and odd ones stereo at 48,000 Hz. All last two seconds,
    // 88,200 or 96,000 frames, so no length differs after resampling, and each has its own pitch
    // so that swapped streams would show.
    for (int i = 0; i < 5; ++i) {
        toolfixtures::writeAudio(path(QString("stems/t%1.wav").arg(i)), SF_FORMAT_WAV, i % 2 ? 48000 : 44100,
                                 1 + i % 2, i % 2 ? 96000 : 88200, 200.0 + 70 * i);
        tracks << QString(R"({"name": "T%1", "stem": "stems/t%1.wav"})").arg(i);
    }
    // A copied stem between the encoded ones.
    tracks.insert(2, R"({"name": "Bass", "stem": "stems/bass.ogg"})");
    toolfixtures::writeFile(path("many.json"), QString(R"({"name": "S", "identifier": "s", "quality": 0,
        "tracks": [%1], "sections": [{"name": "A", "length": "2s"}]})")
                                                   .arg(tracks.join(", "))
                                                   .toUtf8());
    std::string err;
    ASSERT_EQ(0, run({"build", path("many.json"), "-o", path("serial.zlk"), "--jobs", "1"}, nullptr, &err))
        << err;
    ASSERT_EQ(0, run({"build", path("many.json"), "-o", path("parallel.zlk"), "--jobs=4"}, nullptr, &err))
        << err;
    ASSERT_EQ(0, run({"build", path("many.json"), "-o", path("default.zlk")}, nullptr, &err)) << err;
    const QByteArray serial = toolfixtures::readFile(path("serial.zlk"));
    // Guards the comparisons below against files that are equal only because they hold next to
    // nothing: six tracks, each expected to bring more than 1000 bytes on average.
    EXPECT_GT(serial.size(), 6 * 1000);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole binary files.
    EXPECT_TRUE(serial == toolfixtures::readFile(path("parallel.zlk")));
    EXPECT_TRUE(serial == toolfixtures::readFile(path("default.zlk")));

    // A failure among the parallel stems is the first in track order, as in a serial build.
    toolfixtures::writeFile(path("stems/t3.wav"), "no sound");
    // T4 is broken as well and may be found out first when several jobs run. The error must still
    // name T3, the earlier track, however the work was shared out.
    toolfixtures::writeFile(path("stems/t4.wav"), "no sound either");
    std::string serialErr, parallelErr;
    EXPECT_EQ(1, run({"build", path("many.json"), "-o", path("x.zlk"), "-j", "1"}, nullptr, &serialErr));
    EXPECT_EQ(1, run({"build", path("many.json"), "-o", path("x.zlk"), "-j", "3"}, nullptr, &parallelErr));
    EXPECT_NE(std::string::npos, serialErr.find("tracks[4].stem")) << serialErr;
    EXPECT_EQ(serialErr, parallelErr);
}

TEST_F(SongToolTest, AStoppedBuildLeavesNothingBehind)
{
    // Stems long enough that the build is still encoding when it is stopped.
    QStringList tracks;
    for (int i = 0; i < 3; ++i) {
        // Forty seconds each, 1,920,000 frames that also have to be resampled.
        toolfixtures::writeAudio(path(QString("long%1.wav").arg(i)), SF_FORMAT_WAV, 48000, 2, 48000 * 40);
        tracks << QString(R"({"name": "T%1", "stem": "long%1.wav"})").arg(i);
    }
    toolfixtures::writeFile(path("long.json"), QString(R"({"name": "S", "identifier": "s",
        "tracks": [%1], "sections": [{"name": "A", "length": "2s"}]})")
                                                   .arg(tracks.join(", "))
                                                   .toUtf8());
    // A scratch directory of its own, handed to the tool as TMPDIR, so that whatever appears in it
    // comes from this build.
    QTemporaryDir tmp;
    QDir(_dir.path()).mkpath("out");
    toolfixtures::writeFile(path("out/song.zlk"), "the old song");
    // Both signals get the same treatment, and the second round relies on the first having left
    // the directories as they were.
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", tmp.path());
        process.setProcessEnvironment(environment);
        // A test run from a background job inherits SIGINT ignored; the tool would keep that.
        process.setChildProcessModifier([] { std::signal(SIGINT, SIG_DFL); });
        // A real process is needed, since the signal has to end the tool and not the test program.
        process.start(ZELK_SONG_TOOL, {"build", path("long.json"), "-o", path("out/song.zlk"), "-q"});
        ASSERT_TRUE(process.waitForStarted());
        // Stop it once it has begun to write (a scratch file has appeared).
        const auto entries = [&] {
            return QDir(path("out")).entryList(QDir::Files | QDir::Hidden) +
                   QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        // The old song is one entry, so a second one means that writing has begun. The state is
        // checked too, otherwise a build that ended early would keep this loop waiting forever.
        while (entries().size() < 2 && process.state() == QProcess::Running)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(QProcess::Running, process.state()) << "the build ended before it could be stopped";
        ::kill(static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(10000));
        // On Unix, QProcess reports a crash when a signal ended the process. The tool must
        // therefore die of the signal after cleaning up, and not turn it into an ordinary exit
        // code, so that a calling shell can see it was interrupted.
        EXPECT_EQ(QProcess::CrashExit, process.exitStatus());
        // Hidden files are listed too, so a scratch file with a leading dot would be noticed.
        EXPECT_EQ(QStringList{"song.zlk"}, entries());
        EXPECT_EQ("the old song", toolfixtures::readFile(path("out/song.zlk")));
    }
}

TEST_F(SongToolTest, HelpVersionAndCommandUsage)
{
    std::string out, err;
    ASSERT_EQ(0, run({"--help"}, &out, &err));
    for (const char *command : {"build", "from-stems", "check", "info", "unpack", "embed"})
        EXPECT_NE(std::string::npos, out.find(std::string("zelk-song ") + command)) << out;
    EXPECT_NE(std::string::npos, out.find("--jobs N")) << out;
    ASSERT_EQ(0, run({"--version"}, &out, &err));
    EXPECT_EQ("zelk-song (Zelk) Version 3.0.0\n", out);
    ASSERT_EQ(0, run({"build", "--help"}, &out, &err));
    // A position of 0 means that the text starts with the usage of this command; the next line
    // makes sure that the other commands are left out.
    EXPECT_EQ(0u, out.find("Usage:\n  zelk-song build MANIFEST")) << out;
    EXPECT_EQ(std::string::npos, out.find("zelk-song info")) << out;
    // A usage error shows the command's own usage.
    EXPECT_EQ(2, run({"check", "a", "b"}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("Usage:\n  zelk-song check MANIFEST")) << err;
}

TEST_F(SongToolTest, SummaryCountsInTheSingular)
{
    toolfixtures::writeFile(path("one.json"), R"({"name": "S", "identifier": "s",
        "tracks": [{"name": "A", "stem": "stems/lead.flac"}], "sections": [{"name": "A", "length": 1000}]})");
    std::string out, err;
    ASSERT_EQ(0, run({"build", path("one.json"), "-o", path("one.zlk"), "--quality=0.5"}, &out, &err)) << err;
    // The manifest lists no mixes, so the one counted is the default mix. Zero takes the plural,
    // as in "0 images".
    EXPECT_NE(std::string::npos, out.find(": 1 track, 1 section, 1 mix, 0 images, 88200 frames")) << out;
}

TEST_F(SongToolTest, EmbedFindsThePlayerOfTheBuildTree)
{
    build(path("rich.json"), path("rich.zlk"));
    std::string out, err;
    // No --player is given, so the tool has to find one by itself. Unlike the tests with a script,
    // this one needs a real player to have been built.
    ASSERT_EQ(0, run({"embed", path("rich.zlk"), "-o", path("rich-player")}, &out, &err)) << err;
    EXPECT_TRUE(SongFile::isZelkExecutable(path("rich-player")));
    EXPECT_EQ(toolfixtures::readFile(path("rich.zlk")), readEmbeddedSong(path("rich-player")));
}

} // namespace
