/*
 * Feeds JSON texts to ManifestReader::parse and checks three outcomes: the ZelkError thrown for a
 * bad manifest, the Manifest built from a good one, and the warnings kept beside it. Errors and
 * warnings are expected in the form path, field, reason, so the path passed as second argument
 * reappears in the messages. Most inputs come from a small builder that wraps a sections list and
 * extra fields around two fixed tracks, Drums and Bass. Resulting songs are compared through the
 * text dump of toolfixtures::describe, which makes the tests depend on its exact layout. Tests
 * that need real pictures write them into a temporary directory and place the manifest path there.
 */
#include "base/zelkerror.h"
#include "songmaker/manifestreader.h"
#include "toolfixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <string>

namespace {

// A song of two tracks; `sections` is the JSON of its sections and `more` adds top-level
// fields (starting with a comma).
QByteArray manifest(const char *sections = R"([{"name": "A", "length": 1000}])", const char *more = "")
{
    // The left operand has to be a QByteArray, since two bare char pointers cannot be added.
    // `more` lands after the sections value and before the closing brace, so an empty string
    // leaves the JSON valid.
    return QByteArray(R"({"name": "S", "identifier": "id", "tracks": [{"name": "Drums", "stem": "d.wav"},
                         {"name": "Bass", "stem": "b.wav"}], "sections": )") +
           sections + more + "}";
}

// Covers the different ways to give parts: Drums has a list, where x fills the whole section and y
// starts at 500; Bass has a single unnamed object, which becomes a part named after its section; B
// has no parts at all, so both tracks get a default part there. Played in full the two sections
// last 3000 frames.
const char *const twoSections = R"([{"name": "A", "length": 1000, "groups": [{"name": "g", "max": 1}],
                                      "parts": {"Drums": [{"name": "x", "group": "g"}, {"name": "y", "start": 500}],
                                                "Bass": {"group": "g"}}},
                                     {"name": "B", "length": 2000}])";

// Table test: a row passes when parsing throws and the error starts with the row's text. A new
// rule of the reader can be covered by adding a row.
TEST(ManifestReaderTest, RefusesBadManifestsNamingTheField)
{
    struct Row
    {
        QByteArray json;
        // Only the beginning of the expected error. Some rows stop early, for example after
        // "column ", so that the rest of the wording can change without breaking them.
        const char *message;
    };
    // A few rows lack more than the field they name, and so also pin the order of the checks.
    // `{"identifier": "id"}` has no tracks or sections either, yet the name must be reported; the
    // row with "sections": [] must complain of the missing tracks first.
    const Row rows[] = {
        {"{\"name\": \"S\",\n \"identifier\": }", "m.json: not valid JSON at line 2, column "},
        {"[1, 2]", "m.json: the manifest must be a JSON object"},
        {R"({"identifier": "id"})", "m.json: name: expected a string, found missing"},
        {R"({"name": "", "identifier": "id"})", "m.json: name: must not be empty"},
        {manifest(R"([{"name": "A", "length": 1000}])", R"(, "lenght": 3)"), "m.json: lenght: unknown field"},
        {manifest(R"([{"name": "A", "length": 1000}])", R"(, "format": 2)"),
         "m.json: format: this tool reads"},
        {R"({"name": "S", "identifier": "id", "sections": []})",
         "m.json: tracks: a song needs at least one track"},
        {R"({"name": "S", "identifier": "id", "tracks": [{"name": "D", "stem": "d"}, {"name": "D", "stem": "e"}]})",
         "m.json: tracks[1].name: there is already a track named \"D\""},
        {R"({"name": "S", "identifier": "id", "tracks": [{"name": "D"}]})",
         "m.json: tracks[0].stem: expected a string, found missing"},
        {R"({"name": "S", "identifier": "id", "tracks": [{"name": "D", "stem": "d", "options": {"file_length": 5}}]})",
         "m.json: tracks[0].options.file_length: is set by the tool"},
        {R"({"name": "S", "identifier": "id", "tracks": [{"name": "D", "stem": "d", "options": {"a": [1]}}]})",
         "m.json: tracks[0].options.a: an option's value must be"},
        {R"({"name": "S", "identifier": "id", "tracks": [{"name": "D", "stem": "d", "options": [["a", "1"], ["a", "2"]]}]})",
         "m.json: tracks[0].options[1][0]: the option \"a\" is given twice"},
        {manifest(R"([{"name": "A", "length": 1000}])", R"(, "minimumLevel": 2)"),
         "m.json: minimumLevel: must lie between 0 and 1"},
        {manifest(R"([{"name": "A", "length": 1000}])", R"(, "quality": 3)"),
         "m.json: quality: the Ogg Vorbis quality"},
        {manifest("[]"), "m.json: sections: a song needs at least one section"},
        {manifest(R"([{"name": "A", "length": 0}])"),
         "m.json: sections[0].length: a section must be at least one frame"},
        {manifest(R"([{"name": "A"}])"), "m.json: sections[0].length: expected a time"},
        {manifest(R"([{"name": "A", "length": 10}, {"name": "A", "length": 10}])"),
         "m.json: sections[1].name: there is already a section named \"A\""},
        {manifest(R"([{"name": "A", "length": "2 bars"}])"),
         "m.json: sections[0].length: \"2 bars\" counts bars"},
        {manifest(R"([{"name": "A", "length": 10}])", R"(, "options": {"bpm": "fast"})"),
         "m.json: options.bpm: must be a positive number"},
        {manifest(R"([{"name": "A", "length": 10, "parts": {"Vocals": {}}}])"),
         "m.json: sections[0].parts.Vocals: no track named \"Vocals\""},
        {manifest(R"([{"name": "A", "length": 10, "parts": {"Drums": {"start": 100, "end": 50}}}])"),
         "m.json: sections[0].parts.Drums: the part starts (100) after it ends (50)"},
        {manifest(R"([{"name": "A", "length": 10, "parts": {"Drums": {"start": -10}}}])"),
         "m.json: sections[0].parts.Drums.start: the part would begin 10 frames before the start of the "
         "recording"},
        {manifest(
             R"([{"name": "A", "length": 10, "parts": {"Drums": [{"name": "x"}, {"name": "x", "start": 5}]}}])"),
         "m.json: sections[0].parts.Drums[1]: the track already has a part named \"x\""},
        {manifest(R"([{"name": "A", "length": 10, "parts": {"Drums": {"group": "leadz"}}}])"),
         "m.json: sections[0].parts.Drums.group: the section has no group named \"leadz\""},
        {manifest(R"([{"name": "A", "length": 10, "groups": [{"name": "g", "min": 2, "max": 1}]}])"),
         "m.json: sections[0].groups[0]: min (2) is greater than max (1)"},
        {manifest(R"([{"name": "A", "length": 10, "groups": [{"name": "g", "min": 0}]}])"),
         "m.json: sections[0].groups[0].max: expected a number"},
        {manifest(twoSections, R"(, "mixes": [{"name": "M", "arrangement": ["A", "bridge"]}])"),
         "m.json: mixes[0].arrangement[1]: no section named \"bridge\""},
        {manifest(twoSections, R"(, "mixes": [{"name": "M", "arrangement": []}])"),
         "m.json: mixes[0].arrangement: a mix must play at least one section"},
        {manifest(twoSections,
                  R"(, "mixes": [{"name": "M", "arrangement": [{"section": "A", "off": ["Vox"]}]}])"),
         "m.json: mixes[0].arrangement[0].off[0]: no track named \"Vox\""},
        {manifest(
             twoSections,
             R"(, "mixes": [{"name": "M", "arrangement": [{"section": "A", "parts": {"Drums": {"z": false}}}]}])"),
         "m.json: mixes[0].arrangement[0].parts.Drums.z: section \"A\" has no part \"z\" on track \"Drums\""},
        {manifest(twoSections, R"(, "mixes": [{"name": "M", "volume": {"Drums": [[0, 1.5]]}}])"),
         "m.json: mixes[0].volume.Drums[0][1]: a level lies between 0 and 1"},
        {manifest(twoSections, R"(, "mixes": [{"name": "M", "volume": {"Drums": [0, 1]}}])"),
         "m.json: mixes[0].volume.Drums[0]: a point is a pair"},
        {manifest(twoSections, R"(, "mixes": [{"name": "M", "volume": {"Drums": [[0, 1]]},
                                               "tracks": {"Drums": {"automations": [{"name": "Volume"}]}}}])"),
         "m.json: mixes[0].tracks.Drums.automations[0].name: the volume line of \"Drums\" is also given"},
        {manifest(twoSections, R"(, "mixes": [{"name": "M"}, {"name": "M"}])"),
         "m.json: mixes[1].name: there is already a mix named \"M\""},
        {manifest(twoSections, R"(, "mixes": [{"name": "M"}], "activeMix": "Live")"),
         "m.json: activeMix: no mix named \"Live\""},
        // Options that name images must name one of the manifest's.
        {manifest(twoSections, R"(, "options": {"BandImage": "Band"})"),
         "m.json: options.BandImage: names no image of the manifest: \"Band\" (the manifest has no "
         "\"images\")"},
        {manifest(twoSections, R"(, "options": [["TrackListBackgroundImage", "List"]])"),
         "m.json: options.TrackListBackgroundImage: names no image of the manifest: \"List\""},
        {R"({"name": "S", "identifier": "id", "tracks": [{"name": "D", "stem": "d", "options": {"image": "D_lable"}}]})",
         "m.json: tracks[0].options.image: names no image of the manifest: \"D_lable\""},
    };
    for (const Row &row : rows) {
        // The rows share one assertion, so the JSON is attached to a failure to tell which row it
        // came from.
        SCOPED_TRACE(row.json.toStdString());
        try {
            ManifestReader::parse(row.json, "m.json");
            // Reached only if parse returned normally. The failure is recorded without leaving the
            // test, so the remaining rows still run.
            ADD_FAILURE() << "no error, expected: " << row.message;
        } catch (const ZelkError &error) {
            EXPECT_TRUE(error.message().startsWith(row.message))
                << "expected: " << row.message << "\n     got: " << error.message().toStdString();
        }
    }
}

TEST(ManifestReaderTest, RefusesImagesThatCannotBeReadNamingTheFile)
{
    QTemporaryDir dir;
    // Gives the loop two different failures: notes.png exists but holds plain text that cannot be
    // decoded, while missing.png is never written.
    toolfixtures::writeFile(dir.filePath("notes.png"), "not a picture");
    const QString path = dir.filePath("m.json");
    for (const char *file : {"missing.png", "notes.png"}) {
        SCOPED_TRACE(file);
        // The pointer from constData() belongs to a temporary that lives until the end of this
        // full expression. That is long enough because manifest() copies the text into the array
        // it returns; storing the pointer in a variable first would leave it dangling.
        const QByteArray json = manifest(
            R"([{"name": "A", "length": 10}])",
            (QString(R"(, "images": [{"name": "Band", "file": "%1"}])").arg(file)).toUtf8().constData());
        try {
            ManifestReader::parse(json, path);
            ADD_FAILURE() << "no error";
        } catch (const ZelkError &error) {
            EXPECT_TRUE(error.message().startsWith(path + ": images[0].file: "))
                << error.message().toStdString();
            // The field path alone would not tell which picture is at fault, so the file name must
            // appear somewhere in the message too.
            EXPECT_NE(-1, error.message().indexOf(file)) << error.message().toStdString();
        }
    }
}

TEST(ManifestReaderTest, FillsInWhatAMinimalManifestLeavesOut)
{
    // The JSON comes in as bytes, so nothing has to exist at /x/m.json. The path still matters:
    // the relative stem d.wav is resolved against its directory and becomes /x/d.wav.
    const Manifest m = ManifestReader::parse(
        manifest(R"([{"name": "A", "length": 1000}, {"name": "B", "length": 500}])"), "/x/m.json");
    // Fatal on purpose, because the next lines index into the vector.
    ASSERT_EQ(2u, m.tracks.size());
    EXPECT_EQ("/x/d.wav", m.tracks[0].stem);
    // The order is the zero-based place in the manifest's list: Bass is second, hence 1, even
    // though the dump below prints Bass ahead of Drums.
    EXPECT_EQ(1u, m.tracks[1].order);
    EXPECT_FLOAT_EQ(ManifestReader::DEFAULT_QUALITY, m.quality);
    EXPECT_FALSE(m.pad);
    // Sections follow each other; each track plays all of each section; one mix plays them
    // all with every part on and no volume points.
    EXPECT_EQ("song S uuid=id parent= a= b= min=0 active=Default\n"
              "section A label=A pos=0 len=1000\n"
              "  parts of Bass\n"
              "    part A 0..1000 group=\n"
              "  parts of Drums\n"
              "    part A 0..1000 group=\n"
              "section B label=B pos=1000 len=500\n"
              "  parts of Bass\n"
              "    part B 0..500 group=\n"
              "  parts of Drums\n"
              "    part B 0..500 group=\n"
              "mix Default creator= builtin=1\n"
              "  entry A\n"
              "    Bass/A=on\n"
              "    Drums/A=on\n"
              "  entry B\n"
              "    Bass/B=on\n"
              "    Drums/B=on\n"
              "  mixtrack Bass\n"
              "    automation Volume:\n"
              "  mixtrack Drums\n"
              "    automation Volume:\n",
              toolfixtures::describe(m.song.get()));
}

TEST(ManifestReaderTest, ReadsPartsStatesAndVolumeLines)
{
    // One beat at 120 bpm is 60 / 120 = 0.5 seconds, and the expected 22050 frames correspond to
    // 44100 frames per second. That point lies far beyond the 3000 frames of mix M, which does not
    // make the parse fail.
    const Manifest m = ManifestReader::parse(manifest(twoSections, R"(, "options": {"bpm": 120},
            "mixes": [{"name": "M", "creator": "me", "builtIn": false,
                       "arrangement": [{"section": "A", "off": ["Drums"], "parts": {"Drums": {"y": true}}},
                                       {"section": "B", "parts": {"Bass": {"B": {"on": false, "options": {"k": "v"}}}}}],
                       "volume": {"Bass": [["1 beat", 0.25], [0, 1]]}},
                      {"name": "N"}],
            "activeMix": "N")"),
                                             "m.json");
    // The song stays owned by `m`; this pointer and those taken from it are usable only while `m`
    // lives.
    const Song *song = m.song.get();
    // N is the second mix, so this shows that activeMix was followed rather than the first mix
    // taken.
    EXPECT_EQ("N", song->activeMixName());
    const Mix *mix = song->mixes()->find("M");
    // Stops here when the mix is not found, before the pointer is dereferenced.
    ASSERT_TRUE(mix);
    EXPECT_FALSE(mix->isBuiltIn());
    EXPECT_EQ("me", mix->creator());
    const std::string text = toolfixtures::describe(song);
    // "off" silences the whole track in that entry and "parts" is applied on top of it: x stays
    // off, while y is switched back on.
    EXPECT_NE(std::string::npos, text.find("  entry A\n    Bass/A=on\n    Drums/x=off\n    Drums/y=on\n"));
    // A part's state may be an object instead of a plain boolean, carrying options along with
    // "on". Drums is not mentioned in this entry and keeps its default, on.
    EXPECT_NE(std::string::npos, text.find("    Bass/B=off\n      option k=v\n    Drums/B=on\n"));
    // Points may come in any order; the line keeps them sorted.
    EXPECT_NE(std::string::npos, text.find("  mixtrack Bass\n    automation Volume: 0=1 22050=0.25\n"));
    EXPECT_NE(std::string::npos, text.find("    part x 0..1000 group=g\n    part y 500..1000 group=\n"));
}

TEST(ManifestReaderTest, KeepsTheOrderOfOptionsGivenAsPairs)
{
    // QJsonObject keeps its keys sorted, so an options object would come out as a, m, z. The list
    // of pairs is the form that can preserve z, a, m.
    const Manifest m = ManifestReader::parse(
        manifest(R"([{"name": "A", "length": 10}])", R"(, "options": [["z", "1"], ["a", 2], ["m", true]])"),
        "m.json");
    const Options *options = m.song->options();
    ASSERT_EQ(3u, options->size());
    EXPECT_EQ("z", options->key(0));
    // Values are held as text: the JSON number 2 reads back as "2", and the boolean below as
    // "true".
    EXPECT_EQ("2", options->value(1));
    EXPECT_EQ("true", options->value(2));
}

} // namespace

namespace {

// The examples of the manifest documentation are manifests that the reader accepts.
TEST(ManifestReaderTest, ChecksImageNamesAgainstTheImages)
{
    QTemporaryDir dir;
    // A real picture is needed, otherwise the parse would already be refused because of the image
    // file.
    toolfixtures::writePng(dir.filePath("band.png"), 8, 8);
    // "Band" and "Logo" are valid references, also with both images sharing one file. Only "Lgo"
    // on the second track is wrong, so the error must point at tracks[1].
    const QByteArray json = R"({"name": "S", "identifier": "id", "options": {"BandImage": "Band"},
        "images": [{"name": "Band", "file": "band.png"}, {"name": "Logo", "file": "band.png"}],
        "tracks": [{"name": "D", "stem": "d", "options": {"image": "Logo"}}, {"name": "E", "stem": "e", "options": {"image": "Lgo"}}],
        "sections": [{"name": "A", "length": 10}]})";
    try {
        ManifestReader::parse(json, dir.filePath("m.json"));
        ADD_FAILURE() << "no error";
    } catch (const ZelkError &error) {
        // Compares the full message, unlike the prefix checks above, because the list of known
        // image names at its end is part of what is tested.
        EXPECT_EQ(dir.filePath("m.json") + ": tracks[1].options.image: names no image of the manifest: "
                                           "\"Lgo\"; its images: \"Band\", \"Logo\"",
                  error.message());
    }
}

TEST(ManifestReaderTest, WarnsOfVolumePointsOutOfOrderOrPastTheEnd)
{
    // Mix M plays A (1000 frames) and B (2000 frames): 3000 frames.
    const Manifest m = ManifestReader::parse(
        manifest(R"([{"name": "A", "length": 1000}, {"name": "B", "length": 2000}])",
                 R"(, "mixes": [{"name": "M", "volume": {"Drums": [[0, 1], [2000, 0.5], [1000, 1], [3000, 0]],
                                                                     "Bass": [[3001, 0.5]]}},
                                            {"name": "N", "arrangement": ["A"],
                                             "tracks": {"Bass": {"automations": [{"name": "Pan", "points": [[500, 0.5], [1001, 0.5]]}]}}}])"),
        "m.json");
    // A point is compared with the one listed before it: 1000 after 2000 is reported at index 2.
    // The end itself is allowed, so 3000 passes and 3001 does not. N plays only A, which lowers
    // its limit to 1000. The comparison is sensitive to order, and Drums comes before Bass as in
    // the track list, not by name.
    EXPECT_EQ(
        QStringList(
            {"m.json: mixes[0].volume.Drums[2]: the point at 1000 frames comes before the one listed "
             "ahead of it (2000 frames); list the points in time order",
             "m.json: mixes[0].volume.Bass[0][0]: the point at 3001 frames lies past the end of the mix "
             "(3000 frames)",
             "m.json: mixes[1].tracks.Bass.automations[0].points[1][0]: the point at 1001 frames lies "
             "past the end of the mix (1000 frames)"}),
        m.warnings);
}

TEST(ManifestReaderTest, DocumentedExamplesAreValid)
{
    const QString text = QString::fromUtf8(toolfixtures::readFile(ZELK_SOURCE_DIR "/docs/manifest.md"));
    // The piece before the first fence is prose and is dropped. The others begin with an example
    // but still carry the text that follows it.
    const QStringList blocks = text.split("```json\n").mid(1);
    // Keeps the loop from passing with nothing to check if the fences change. The count has to be
    // updated when a json example is added to or removed from the document.
    ASSERT_EQ(2, blocks.size());
    for (const QString &block : blocks) {
        // Cuts the block at its closing fence, leaving just the JSON.
        const QByteArray json = block.section("```", 0, 0).toUtf8();
        SCOPED_TRACE(json.left(60).toStdString());
        QTemporaryDir dir;
        // The pictures it names, so that they decode.
        const QJsonArray images = QJsonDocument::fromJson(json).object()["images"].toArray();
        for (const QJsonValue &image : images) {
            const QString file = dir.filePath(image["file"].toString());
            // An example may place its pictures in a subdirectory, which must exist before the
            // file can be written.
            QDir().mkpath(QFileInfo(file).absolutePath());
            toolfixtures::writePng(file, 16, 16);
        }
        try {
            const Manifest m = ManifestReader::parse(json, dir.filePath("song.json"));
            EXPECT_GT(m.tracks.size(), 1u);
            // The examples must be free of warnings as well as errors; comparing with an empty
            // list prints any warnings on failure.
            EXPECT_EQ(QStringList(), m.warnings);
        } catch (const ZelkError &error) {
            // Catching the error here records it and lets the next example be checked.
            ADD_FAILURE() << error.message().toStdString();
        }
    }
}

} // namespace
