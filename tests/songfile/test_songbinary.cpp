/*
 * Checks the reader and writer of binary song and mix files. Files are either built by hand, field
 * by field, and given to readSong, or written by writeSong and writeMix and then compared with
 * bytes built the same way or read back and compared through songfixtures::describe. thrownMessage
 * turns a failure into text, so a refusal is compared as a string. The fixture gives each test a
 * temporary directory of its own, while the logger it quiets is shared by the tests, so its level
 * is set again after each one.
 */
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/virtualfile.h"
#include "model/image.h"
#include "model/song.h"
#include "songfile/songbinary.h"
#include "support/audiofixtures.h"
#include "support/songfixtures.h"
#include "support/stderrcapture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <pwd.h>
#include <unistd.h>

using songfixtures::readFile;
using songfixtures::writeFile;

namespace {

// In this mode writeSong appends the audio of each track after the model, and the tracks read back
// then name the song file itself.
const int CHAINED = SAVE_CHAINED;

// The message of what f throws, a missing file as "not found: " + name.
std::string thrownMessage(const std::function<void()> &f)
{
    try {
        f();
    } catch (const FileNotFoundException &e) {
        // FileNotFoundException is a ZelkError too, so its handler must stand first or the general
        // one would take it.
        return "not found: " + e.filename().toStdString();
    } catch (const ZelkError &error) {
        return error.message().toStdString();
    }
    // Tests compare with this text to show that a file was accepted. An exception that is no
    // ZelkError passes through and fails the test.
    return "nothing thrown";
}

// Builds file contents field by field, as the format encodes them.
struct Bytes
{
    QByteArray data;

    // Most significant byte first: 92018 is 0x00016772 and becomes 00 01 67 72.
    Bytes &u32(U32 v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        data.append(b, 4);
        return *this;
    }
    // A string is its byte count and its bytes with no terminator, so "t" takes 5 bytes and an
    // empty one 4.
    Bytes &str(const QByteArray &s) { return u32(U32(s.size())).raw(s); }
    Bytes &boolean(bool b) { return raw(QByteArray(1, b ? char(0xFF) : char(0))); }
    Bytes &raw(const QByteArray &b)
    {
        data.append(b);
        return *this;
    }
    // Options are a count followed by a key and a value string for each, so an empty set is a zero
    // count.
    Bytes &noOptions() { return u32(0); }
    // The start of a mix table: one mix "m" with one track "t", up to its "Volume" line's
    // point count.
    Bytes &volumeLineOfOneMix()
    {
        // The caller goes on with the point count, a position and a stored value per point, and
        // then the count of the mix's arrangement.
        return u32(1)
            .str("m")
            .str("")
            .boolean(false)
            .noOptions()
            .u32(1)
            .str("t")
            .noOptions()
            .u32(1)
            .str("Volume")
            .noOptions();
    }
    // Fields 1 to 13: version, identifiers, the reserved strings and numbers.
    Bytes &header(const QByteArray &uuid, const QByteArray &parent)
    {
        // The magic number and the two version numbers take bytes 0 to 11, which is where
        // HeaderAndVersionChecks overwrites them.
        u32(92018).u32(9).u32(0).str(uuid).str(parent);
        for (int i = 0; i < 4; ++i)
            u32(128).raw(QByteArray(128, '\0'));
        for (int i = 0; i < 4; ++i)
            u32(0);
        return *this;
    }
    operator QByteArray() const { return data; }
};

// A song file with the given record blocks (each a count and its records).
QByteArray songBytes(const QByteArray &sections, const QByteArray &tracks, const QByteArray &images,
                     const QByteArray &mixes, const QByteArray &tail = Bytes().str(""))
{
    // The blocks must come in this order, for no field labels them. 500 is the minimum level in
    // thousandths, read as 0.5. The default tail is an empty name for the active mix; a null
    // QByteArray leaves that field out altogether.
    return Bytes()
        .header("id", "")
        .str("Song")
        .str("")
        .str("")
        .u32(500)
        .noOptions()
        .raw(sections)
        .raw(tracks)
        .raw(images)
        .raw(mixes)
        .raw(tail);
}

const QByteArray NONE = Bytes().u32(0);

// The start of a PNG file that declares width x height pixels and holds none: what a
// decompression bomb shows before it is decoded.
QByteArray declaredPng(U32 width, U32 height)
{
    // A PNG chunk is its length, type, body and checksum. The length counts the body alone, but
    // the checksum covers the type as well.
    const auto chunk = [](const QByteArray &type, const QByteArray &body) {
        const QByteArray typed = type + body;
        U32 crc = 0xFFFFFFFFu;
        for (char c : typed) {
            // A plain char may be signed, and a byte such as 0x89 would then flip the upper 24
            // bits as well.
            crc ^= U32(static_cast<unsigned char>(c));
            // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is applied only when a one is shifted out.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return Bytes().u32(U32(body.size())).data + typed + Bytes().u32(~crc).data;
    };
    // The last five bytes of the IHDR body include zeros, so their count is passed; taken as a C
    // string they would end after two.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR", Bytes().u32(width).u32(height).data + QByteArray("\x08\x06\x00\x00\x00", 5)) +
           chunk("IDAT", QByteArray()) + chunk("IEND", QByteArray());
}

Image *imageOf(const QString &name, const QByteArray &bytes)
{
    // An Image is built on a RefCountBuffer, so the bytes are copied into one from the pool and
    // the caller's array may go away afterwards.
    RefCountBuffer *buffer = theBufferPool.getBuffer(U32(bytes.size()));
    buffer->setSize(U32(bytes.size()));
    std::memcpy(buffer->data(), bytes.constData(), size_t(bytes.size()));
    return new Image(name, buffer);
}

std::string hexDiff(const QByteArray &expected, const QByteArray &actual)
{
    // If one array is the beginning of the other, the index stops at the shorter one's size, and
    // the excerpt of that one is empty.
    qsizetype i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i])
        ++i;
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
           ", first difference at byte " + std::to_string(i) + ": expected " +
           expected.mid(i, 16).toHex(' ').toStdString() + ", got " +
           actual.mid(i, 16).toHex(' ').toStdString();
}

// The name expected in mixes made by writeMix, looked up by user id; null if the system has no
// entry.
QString loginName()
{
    const struct passwd *entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

class SongBinaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Keeps the DEBUG lines of reading and writing out of the output; the test of the log
        // lines lowers the level again to check them.
        Logger::getLogger("zelk.songbinary").setLevel(Logger::INFO);
    }

    void TearDown() override { Logger::getLogger("zelk.songbinary").setLevel(Logger::DEBUG); }

    QString path(const QString &name) const { return dir.filePath(name); }

    // Everything in the directory, temporary files included.
    QStringList entries() const
    {
        // Hidden is needed to see a temporary file whose name starts with a dot, and sorting by
        // name lets callers compare with a fixed list.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
};

// One record of every kind, written and compared byte for byte with the layout.
TEST_F(SongBinaryTest, SongFileLayout)
{
    const QByteArray stream = songfixtures::ogg(1000, 330.0);
    // The stream lies between other bytes, so the writer must use both the track's offset 5 and
    // its length; copying the whole file would show in the comparison.
    writeFile(path("source.bin"), "12345" + stream + "junk");

    Song song("S", "A", "id1", "", "B", 0.5f);
    song.options()->set("k", "v");
    auto *section = new Section("sec", "L", 10, 20);
    section->groups()->add(new Group("g", 1, 2));
    auto *parts = new ZelkMap<Part>("t");
    parts->add(new Part("p", -441, 100, "g"));
    section->parts()->add(parts);
    song.sections()->add(section);
    auto *track = new Track("t", path("source.bin"), "vorbis", 5, 0);
    // writeSong takes the number of bytes to copy from this option and throws without it.
    track->options()->set("file_length", QString::number(stream.size()));
    song.tracks()->add(track);
    const QByteArray picture = songfixtures::png(1, 1, Qt::green);
    song.images()->add(imageOf("img", picture));
    auto *mix = new Mix("m", "c", true, nullptr);
    auto *mixTrack = new MixTrack("t");
    auto *volume = new Automation("Volume");
    auto *points = new Levels;
    points->add(7, 0.12345f);
    volume->setLevels(points);
    mixTrack->automations()->append(volume);
    mix->mixTracks()->add(mixTrack);
    auto *entry = new MixSection("sec");
    auto *states = new ZelkMap<MixPart>("t");
    auto *state = new MixPart("p");
    state->setOn(true);
    states->add(state);
    entry->parts()->add(states);
    mix->mixSections()->append(entry);
    song.mixes()->add(mix);
    song.setActiveMix("m");

    Bytes model;
    model.header("id1", "").str("S").str("A").str("B").u32(500).u32(1).str("k").str("v");
    model.u32(1).str("sec").str("L").u32(10).u32(20).noOptions();
    model.u32(1).str("g").u32(1).u32(2).noOptions();
    // 0xFFFFFE47 is -441 in two's complement, that is 2^32 - 441.
    model.u32(1).str("t").u32(1).str("p").str("g").u32(0xFFFFFE47).u32(100).noOptions();
    // The audio offset follows the track count (4 bytes), the name "t" (5) and the empty audio
    // file name (4), 13 bytes from here. It is written as 0 first, because its value is the
    // model's own length, which is not known yet.
    const qsizetype offsetField = model.data.size() + 4 + 5 + 4;
    model.u32(1).str("t").str("").u32(0).str("vorbis").u32(0);
    model.u32(1).str("file_length").str(QByteArray::number(stream.size()));
    model.u32(1).str("img").str(picture).noOptions();
    model.u32(1).str("m").str("c").boolean(true).noOptions();
    model.u32(1).str("t").noOptions().u32(1).str("Volume").noOptions().u32(1).u32(7).u32(1234);
    model.u32(1).str("sec").noOptions().u32(1).str("t").u32(1).str("p").noOptions().boolean(true);
    model.str("m");
    QByteArray expected = model.data + stream;
    // Streams follow the model with nothing between, so the only track's audio starts at the
    // model's length.
    const U32 offset = U32(model.data.size());
    const char patched[4] = {char(offset >> 24), char(offset >> 16), char(offset >> 8), char(offset)};
    expected.replace(offsetField, 4, QByteArray(patched, 4));

    writeSong(path("out.zlk"), &song, CHAINED);
    const QByteArray written = readFile(path("out.zlk"));
    EXPECT_EQ(expected, written) << hexDiff(expected, written);

    std::unique_ptr<Song> read(readSong(path("out.zlk")));
    const Part *part = read->sections()->first()->parts()->find("t")->find("p");
    EXPECT_EQ(-441, part->start());
    const Group *group = read->sections()->first()->groups()->find("g");
    EXPECT_EQ(1u, group->min());
    EXPECT_EQ(2u, group->max());
    EXPECT_FLOAT_EQ(0.5f, read->minimumLevel());
    const Levels *levels = read->mixes()->first()->mixTracks()->find("t")->automations()->first()->levels();
    EXPECT_FLOAT_EQ(0.1234f, levels->value(0)) << "stored as 1234, read as 1234 / 10000";
    const Track *readTrack = read->tracks()->first();
    EXPECT_EQ(path("out.zlk"), readTrack->audioFile()) << "an empty audio file name means this file";
    EXPECT_EQ(offset, readTrack->offset());
    EXPECT_TRUE(read->mixes()->first()->isBuiltIn());
    EXPECT_FALSE(read->mixes()->first()->isModified());
    EXPECT_EQ("m", read->activeMixName());
    // The two songs keep their audio in different files, so the description made with false must
    // not depend on that.
    EXPECT_EQ(songfixtures::describe(&song, false), songfixtures::describe(read.get(), false));
}

TEST_F(SongBinaryTest, HeaderAndVersionChecks)
{
    const QByteArray good = songBytes(NONE, NONE, NONE, NONE);
    writeFile(path("good.zlk"), good);
    std::unique_ptr<ZlkHeader> header(readHeader(path("good.zlk")));
    EXPECT_EQ("id", header->uuid());
    EXPECT_EQ("", header->parentUuid());

    // readHeader stops after field 11: the rest may be anything.
    writeFile(path("short.zlk"), good.left(12 + 6 + 4 + 4 * 132 + 8));
    // The cut is after 558 bytes: 12 for magic and version, 6 for "id", 4 for the empty parent,
    // 528 for the reserved strings and 8 for the first two of the four reserved numbers.
    EXPECT_EQ("id", std::unique_ptr<ZlkHeader>(readHeader(path("short.zlk")))->uuid().toStdString());

    const struct
    {
        const char *name;
        int at;
        U32 value;
        const char *message;
    } rows[] = {
        {"magic", 0, 0x00016773, "Bad magic number in binary file"},
        {"major 8", 4, 8, "Unsupported major version number"},
        {"minor 1", 8, 1, "Unsupported minor version number"},
    };
    for (const auto &row : rows) {
        // Each row starts from the good file and overwrites one number in place, so only that
        // number can cause the refusal.
        QByteArray bytes = good;
        bytes.replace(row.at, 4, Bytes().u32(row.value).data);
        writeFile(path("bad.zlk"), bytes);
        EXPECT_EQ(row.message, thrownMessage([&] { delete readHeader(path("bad.zlk")); })) << row.name;
        EXPECT_EQ(row.message, thrownMessage([&] { delete readSong(path("bad.zlk")); })) << row.name;
    }
    EXPECT_EQ("not found: " + path("none.zlk").toStdString(),
              thrownMessage([&] { delete readSong(path("none.zlk")); }));
}

TEST_F(SongBinaryTest, RichSongRoundTrip)
{
    std::unique_ptr<Song> song(songfixtures::richSong(path("pack.bin")));
    writeSong(path("one.zlk"), song.get(), CHAINED);
    std::unique_ptr<Song> read(readSong(path("one.zlk")));
    EXPECT_EQ(songfixtures::describe(song.get(), false), songfixtures::describe(read.get(), false));
    for (const Track *track : read->tracks()->items())
        EXPECT_EQ(path("one.zlk"), track->audioFile());

    // Written again, the song copies its audio out of its own file: the same bytes.
    writeSong(path("two.zlk"), read.get(), CHAINED);
    const QByteArray first = readFile(path("one.zlk"));
    const QByteArray second = readFile(path("two.zlk"));
    EXPECT_EQ(first, second) << hexDiff(first, second);

    // Even onto the very file it reads its audio from.
    writeSong(path("one.zlk"), read.get(), CHAINED);
    // Equal bytes here mean that the old file stayed readable until its streams were copied.
    // Truncating the target first would lose the very audio being copied.
    const QByteArray again = readFile(path("one.zlk"));
    EXPECT_EQ(first, again) << hexDiff(first, again);
    EXPECT_EQ(QStringList({"one.zlk", "pack.bin", "two.zlk"}), entries()) << "no temporary file is left";
}

TEST_F(SongBinaryTest, ChainingCopiesEachStreamOnceInTrackOrder)
{
    std::unique_ptr<Song> song(songfixtures::richSong(path("pack.bin")));
    const QByteArray pack = readFile(path("pack.bin"));
    // A fourth track whose stream lies in a song file written before.
    writeSong(path("other.zlk"), song.get(), CHAINED);
    std::unique_ptr<Song> other(readSong(path("other.zlk")));
    const Track *borrowed = other->tracks()->find("vox");
    // The fourth track takes its audio from behind the model of another song file, so streams from
    // two different files meet in one output.
    auto *fourth = new Track("keys", borrowed->audioFile(), "vorbis", borrowed->offset(), 7);
    fourth->options()->set("file_length", borrowed->options()->get("file_length"));
    song->tracks()->add(fourth);

    writeSong(path("out.zlk"), song.get(), CHAINED);
    const QByteArray file = readFile(path("out.zlk"));
    std::unique_ptr<Song> read(readSong(path("out.zlk")));

    // The model ends with field 23, the active mix's name.
    const QByteArray activeName = Bytes().str("Original");
    // The active mix's name may also stand in the mix table, so the search takes it together with
    // "OggS", the start of the first stream.
    const qsizetype modelEnd = file.indexOf(activeName + "OggS") + activeName.size();
    // A failed search gives -1, which makes modelEnd 11, one less than the 12 bytes of the name
    // field, and stops the test here.
    ASSERT_GT(modelEnd, activeName.size());
    qsizetype expectedOffset = modelEnd;
    const std::vector<Track *> sources = song->tracks()->items();
    const std::vector<Track *> tracks = read->tracks()->items();
    ASSERT_EQ(4u, tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int length = sources[i]->options()->getInt("file_length", 0);
        const QByteArray sourceBytes =
            sources[i]->audioFile() == path("pack.bin")
                ? pack.mid(sources[i]->offset(), length)
                : readFile(sources[i]->audioFile()).mid(sources[i]->offset(), length);
        // Each stream starts where the one before ended, so the offsets leave no gap.
        EXPECT_EQ(U32(expectedOffset), tracks[i]->offset()) << "track " << i;
        EXPECT_EQ(sourceBytes, file.mid(tracks[i]->offset(), length)) << "track " << i;
        EXPECT_EQ(sources[i]->options()->get("file_length"), tracks[i]->options()->get("file_length"));
        expectedOffset += length;
    }
    EXPECT_EQ(expectedOffset, file.size()) << "nothing follows the last stream";
}

TEST_F(SongBinaryTest, ChainingCopiesInChunksWithLogLines)
{
    // Noise compresses badly, which makes the stream long enough for more than two chunks of 10240
    // bytes.
    const QByteArray stream = audiofixtures::encode(audiofixtures::noise(88200, 2, 7, 0.8f));
    ASSERT_GT(stream.size(), 2 * 10240);
    writeFile(path("long.ogg"), stream);
    Song song("S", "", "id", "", "", 0.0f);
    auto *track = new Track("t", path("long.ogg"), "vorbis", 0, 0);
    track->options()->set("file_length", QString::number(stream.size()));
    song.tracks()->add(track);

    std::string expected =
        "[DEBUG] zelk.songbinary: Writing Song to binary file: " + path("out.zlk").toStdString() +
        "\n[DEBUG] zelk.songbinary: Chaining data from file: " + path("long.ogg").toStdString() + "\n";
    // One line per chunk, giving the bytes left before it is copied: a stream of 25000 bytes would
    // log 25000, 14760 and 4520.
    for (long left = stream.size(); left > 0; left -= 10240)
        expected += "[DEBUG] zelk.songbinary:   Bytes remaining in file: " + std::to_string(left) + "\n";
    // SetUp raised the level to INFO, which would hide these lines. The capture starts just before
    // the write, so it holds only what the writer logs.
    Logger::getLogger("zelk.songbinary").setLevel(Logger::DEBUG);
    StderrCapture capture;
    writeSong(path("out.zlk"), &song, CHAINED);
    EXPECT_EQ(expected, capture.text());
    EXPECT_TRUE(readFile(path("out.zlk")).endsWith(stream));
}

TEST_F(SongBinaryTest, FailedWriteLeavesTheOldFile)
{
    const QByteArray stream = songfixtures::ogg(500, 100.0);
    writeFile(path("audio.ogg"), stream);
    // Holds 100 bytes while its row claims 500, so the copy runs out of input partway.
    writeFile(path("short.ogg"), stream.left(100));
    const struct
    {
        const char *name;
        QString audioFile;
        QString length; // null: no "file_length" option
        std::string message;
    } rows[] = {
        {"no length", path("audio.ogg"), QString(),
         "Unable to find length of audio data for chaining: " + path("audio.ogg").toStdString()},
        {"length 0", path("audio.ogg"), "0",
         "Unable to find length of audio data for chaining: " + path("audio.ogg").toStdString()},
        {"missing audio file", path("gone.ogg"), "10", "File not found: " + path("gone.ogg").toStdString()},
        {"audio shorter than its length", path("short.ogg"), "500",
         "Unable to read from " + path("short.ogg").toStdString() + ": unexpected end of file"},
    };
    for (const auto &row : rows) {
        writeFile(path("target.zlk"), "the old song");
        Song song("S", "", "id", "", "", 0.0f);
        auto *track = new Track("t", row.audioFile, "vorbis", 0, 0);
        if (!row.length.isNull())
            track->options()->set("file_length", row.length);
        song.tracks()->add(track);
        EXPECT_EQ(row.message, thrownMessage([&] { writeSong(path("target.zlk"), &song, CHAINED); }))
            << row.name;
        // The target keeps its old bytes even when the error comes in the middle of copying audio.
        EXPECT_EQ("the old song", readFile(path("target.zlk"))) << row.name;
    }
    EXPECT_EQ(QStringList({"audio.ogg", "short.ogg", "target.zlk"}), entries())
        << "no temporary file is left";

    Song song("S", "", "id", "", "", 0.0f);
    EXPECT_EQ("Unable to open file for writing: " + path("no/such/dir.zlk").toStdString() +
                  " - No such file or directory",
              thrownMessage([&] { writeMix(path("no/such/dir.zlk"), &song, "x"); }));

    const QString executable = theFileFactory.executablePath();
    // With this path set as the executable's, the factory refuses to write there, though the test
    // made no such file. The factory is shared by the whole process, so the old path is put back
    // below.
    theFileFactory.setExecutablePath(path("zelk"));
    EXPECT_EQ("Can't write to read-only file: " + path("zelk").toStdString(),
              thrownMessage([&] { writeMix(path("zelk"), &song, "x"); }));
    theFileFactory.setExecutablePath(executable);
}

TEST_F(SongBinaryTest, MixFileLayout)
{
    std::unique_ptr<Song> song(songfixtures::richSong(path("pack.bin")));
    song->setActiveMix("Remix");
    const QString mixId = "abcdefghijklmnopqrstuvwxyzabcdef";
    writeMix(path("take.zlk"), song.get(), mixId);
    const QByteArray file = readFile(path("take.zlk"));

    Bytes start;
    // The mix file gets the new identifier as its own and the song's, "song-1", as its parent. 250
    // is the minimum level 0.25 in thousandths.
    start.header(mixId.toUtf8(), "song-1").str("Rich song").str("Recorded live").str("Rich song").u32(250);
    EXPECT_TRUE(file.startsWith(start.data)) << hexDiff(start.data, file.left(start.data.size()));
    EXPECT_TRUE(file.endsWith(Bytes().str("take").data)) << "field 23 names the new mix";

    std::unique_ptr<Song> read(readSong(path("take.zlk")));
    // A mix file read back is a song without sections, tracks or images: it holds the song's texts
    // and options and one mix.
    Song expected("Rich song", "Recorded live", mixId, "song-1", "Rich song", 0.25f);
    expected.setOptions(song->options()->clone());
    // The new mix is made from the active one, Remix, bears the file's name and the login name,
    // and is not built in.
    expected.mixes()->add(new Mix("take", loginName(), false, song->activeMix()));
    expected.setActiveMix("take");
    EXPECT_EQ(songfixtures::describe(&expected), songfixtures::describe(read.get()));
    EXPECT_EQ("Remix", song->activeMixName()) << "the song itself is not changed";
    EXPECT_EQ(2u, song->mixes()->size()) << "nor are its mixes";
}

TEST_F(SongBinaryTest, MixIsNamedAfterTheFile)
{
    // Everything up to the last slash goes, then the last dot and what follows it. "best
    // take.final.zlk" keeps its first dot, and the dot in "/a.b/c" belongs to a directory and cuts
    // nothing.
    const struct
    {
        QString file;
        QString name;
    } rows[] = {
        {"C:/mixes/best take.final.zlk", "best take.final"},
        {"mix", "mix"},
        {"C:\\mixes\\take.zlk", "C:\\mixes\\take"},
        {"/a.b/c", "c"},
        {".zlk", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(row.name, mixNameForFile(row.file)) << row.file.toStdString();

    // Backslashes are no directory separators here either: the name is one file name.
    Song song("S", "", "id", "", "", 0.0f);
    song.mixes()->add(new Mix("m", "", true, nullptr));
    song.setActiveMix("m");
    writeMix(path("C:\\mixes\\take.zlk"), &song, "x");
    std::unique_ptr<Song> read(readSong(path("C:\\mixes\\take.zlk")));
    EXPECT_EQ("C:\\mixes\\take", read->activeMixName());
}

TEST_F(SongBinaryTest, StoredNumbersSurviveReadAndResave)
{
    // The float nearest to n / 10000 may lie just below the true quotient, and simply cutting its
    // product with 10000 could then give n - 1, so that levels would drift down with repeated
    // saves.
    for (U32 n = 0; n <= 10000; ++n) {
        const float read = float(n) / 10000.0f;
        ASSERT_EQ(n, storedNumber(read, 10000)) << "point value " << n;
        ASSERT_EQ(n / 10, storedNumber(float(n / 10) / 1000.0f, 1000)) << "minimum level " << n / 10;
    }
    // Between two steps the lower one is stored: 0.12345 is 1234.5 steps and becomes 1234.
    EXPECT_EQ(1234u, storedNumber(0.12345f, 10000));
    EXPECT_EQ(500u, storedNumber(0.5f, 1000));
    // Values the field cannot hold are clamped to 0 or to the largest U32, and NaN becomes 0.
    EXPECT_EQ(0u, storedNumber(-0.5f, 10000));
    EXPECT_EQ(0u, storedNumber(std::numeric_limits<float>::quiet_NaN(), 10000));
    EXPECT_EQ(std::numeric_limits<U32>::max(), storedNumber(1e30f, 10000));

    // Through files: every point value written, read and written again.
    Song song("S", "", "id", "", "", 0.7f);
    auto *mix = new Mix("m", "", false, nullptr);
    auto *mixTrack = new MixTrack("t");
    auto *volume = new Automation("Volume");
    auto *levels = new Levels;
    for (U32 n = 0; n <= 10000; ++n)
        levels->add(n, float(n) / 10000.0f);
    volume->setLevels(levels);
    mixTrack->automations()->append(volume);
    mix->mixTracks()->add(mixTrack);
    song.mixes()->add(mix);
    song.setActiveMix("m");
    writeMix(path("a.zlk"), &song, "id");
    std::unique_ptr<Song> read(readSong(path("a.zlk")));
    writeMix(path("a.zlk"), read.get(), "id");
    std::unique_ptr<Song> again(readSong(path("a.zlk")));
    const Levels *points = again->mixes()->first()->mixTracks()->first()->automations()->first()->levels();
    ASSERT_EQ(10001u, points->size());
    for (U32 n = 0; n <= 10000; ++n)
        ASSERT_EQ(float(n) / 10000.0f, points->value(n)) << "point " << n;
    EXPECT_FLOAT_EQ(0.7f, again->minimumLevel());
    EXPECT_EQ(songfixtures::describe(read.get()), songfixtures::describe(again.get()));
}

TEST_F(SongBinaryTest, PointsOutOfOrderKeepTheirOrderAmongEqualPositions)
{
    // Four points (position, stored value), then an empty arrangement.
    Bytes mixes = Bytes().volumeLineOfOneMix().u32(4);
    for (const U32 field : {300, 1, 100, 2, 300, 3, 0, 4, 0})
        mixes.u32(field);
    writeFile(path("m.zlk"), songBytes(NONE, NONE, NONE, mixes, Bytes().str("m")));
    std::unique_ptr<Song> read(readSong(path("m.zlk")));
    const Levels *points = read->mixes()->first()->mixTracks()->first()->automations()->first()->levels();
    std::string text;
    for (U32 i = 0; i < points->size(); ++i)
        text += std::to_string(points->position(i)) + "=" +
                std::to_string(storedNumber(points->value(i), 10000)) + " ";
    // Reading sorts by position and keeps the file's order among equals, so at 300 the value 1
    // stays before 3.
    EXPECT_EQ("0=4 100=2 300=1 300=3 ", text);
}

// Corrupt files, each refused with a message that says what is wrong.
TEST_F(SongBinaryTest, CorruptFilesGiveMessages)
{
    // One track whose audio is the given region; an empty audio file name means the song file
    // itself. A null length leaves the option out, which an empty one would not.
    auto trackRecord = [](U32 offset, const QByteArray &length, const QByteArray &audioFile = "") {
        Bytes b;
        b.u32(1).str("t").str(audioFile).u32(offset).str("vorbis").u32(0);
        if (length.isNull())
            return b.noOptions().data;
        return b.u32(1).str("file_length").str(length).data;
    };
    // Start and end are passed as raw 32-bit fields, so a negative frame is given as U32(-10).
    auto partSection = [](U32 start, U32 end) {
        return Bytes()
            .u32(1)
            .str("s")
            .str("")
            .u32(0)
            .u32(10)
            .noOptions()
            .u32(0)
            .u32(1)
            .str("t")
            .u32(1)
            .str("p")
            .str("")
            .u32(start)
            .u32(end)
            .noOptions()
            .data;
    };
    // Two sections whose names are the given bytes.
    auto twoSections = [](const QByteArray &first, const QByteArray &second) {
        Bytes b;
        b.u32(2);
        for (const QByteArray &name : {first, second})
            b.str(name).str("").u32(name == first ? 0 : 10).u32(10).noOptions().u32(0).u32(0);
        return b.data;
    };
    const std::string file = path("bad.zlk").toStdString();
    const std::string corrupt = "Corrupt binary file " + file + ": ";
    // Qt puts U+FFFD in place of bytes that are not UTF-8. So "s\xff" and "s\xfe" decode to the
    // same name, and a name that properly holds U+FFFD, as the bytes EF BF BD, meets them too.
    const std::string replaced = QString(QChar::ReplacementCharacter).toStdString();
    // Counts are refused by comparing them with the bytes left: after the section count come three
    // empty blocks and the tail, 4 x 4 = 16 bytes. In the wrapping row 0xFFFFFFF0 + 32 is 16 in 32
    // bits, which would pass as inside the file, so the sum needs more bits.
    const struct
    {
        const char *name;
        QByteArray bytes;
        std::string message;
    } rows[] = {
        {"huge section count", songBytes(Bytes().u32(0xFFFFFFFF), NONE, NONE, NONE),
         corrupt + "4294967295 sections cannot fit in the 16 bytes that follow"},
        {"huge option count", Bytes().header("id", "").str("S").str("").str("").u32(0).u32(100000).u32(0),
         corrupt + "100000 options cannot fit in the 4 bytes that follow"},
        {"huge string", Bytes().header("id", "").u32(0x7FFFFFFF).raw("abc"),
         "Unable to read from " + file + ": unexpected end of file"},
        {"part starts after its end", songBytes(partSection(100, 5), NONE, NONE, NONE),
         corrupt + "Part p starts at frame 100, after its end at frame 5"},
        {"part ends before a pick-up start", songBytes(partSection(U32(-10), U32(-20)), NONE, NONE, NONE),
         corrupt + "Part p starts at frame -10, after its end at frame -20"},
        {"group min above max",
         songBytes(Bytes()
                       .u32(1)
                       .str("s")
                       .str("")
                       .u32(0)
                       .u32(10)
                       .noOptions()
                       .u32(1)
                       .str("g")
                       .u32(3)
                       .u32(2)
                       .noOptions()
                       .u32(0),
                   NONE, NONE, NONE),
         corrupt + "Group g needs at least 3 parts on but allows at most 2"},
        {"audio offset beyond the file", songBytes(NONE, trackRecord(100000, "1"), NONE, NONE),
         corrupt + "the audio of track t lies outside the file"},
        {"audio length beyond the file", songBytes(NONE, trackRecord(0, "2000"), NONE, NONE),
         corrupt + "the audio of track t lies outside the file"},
        {"negative audio length", songBytes(NONE, trackRecord(0, "-1"), NONE, NONE),
         corrupt + "the audio of track t lies outside the file"},
        {"audio region wrapping 32 bits", songBytes(NONE, trackRecord(0xFFFFFFF0, "32"), NONE, NONE),
         corrupt + "the audio of track t lies outside the file"},
        {"audio in a parent folder", songBytes(NONE, trackRecord(0, "1", "../secret"), NONE, NONE),
         corrupt + "track t names audio outside the song's folder: ../secret"},
        {"audio at an absolute path", songBytes(NONE, trackRecord(0, "1", "/etc/passwd"), NONE, NONE),
         corrupt + "track t names audio outside the song's folder: /etc/passwd"},
        {"audio in a subfolder", songBytes(NONE, trackRecord(0, "1", "a\\b.ogg"), NONE, NONE),
         corrupt + "track t names audio outside the song's folder: a\\b.ogg"},
        {"audio named as the folder", songBytes(NONE, trackRecord(0, "1", ".."), NONE, NONE),
         corrupt + "track t names audio outside the song's folder: .."},
        {"picture that is none",
         songBytes(NONE, NONE, Bytes().u32(1).str("img").str("not a picture").noOptions(), NONE),
         "Unable to load pixmap img"},
        {"huge point count", songBytes(NONE, NONE, NONE, Bytes().volumeLineOfOneMix().u32(1000000)),
         corrupt + "1000000 automation points cannot fit in the 4 bytes that follow"},
        {"huge part state count",
         songBytes(NONE, NONE, NONE,
                   Bytes()
                       .u32(1)
                       .str("m")
                       .str("")
                       .boolean(false)
                       .noOptions()
                       .u32(0)
                       .u32(1)
                       .str("s")
                       .noOptions()
                       .u32(1)
                       .str("t")
                       .u32(0x10000000)),
         corrupt + "268435456 part states cannot fit in the 4 bytes that follow"},
        {"names that decode alike", songBytes(twoSections("s\xff", "s\xfe"), NONE, NONE, NONE),
         corrupt + "two sections have the name \"s" + replaced + "\" once decoded, which is not UTF-8"},
        {"a bad name that decodes to a proper one",
         songBytes(twoSections("s\xef\xbf\xbd", "s\x80"), NONE, NONE, NONE),
         corrupt + "two sections have the name \"s" + replaced + "\" once decoded, which is not UTF-8"},
        {"no active mix name", songBytes(NONE, NONE, NONE, NONE, QByteArray()),
         "Unable to read from " + file + ": unexpected end of file"},
    };
    for (const auto &row : rows) {
        // Each row uses the same file name because the expected messages were built with it.
        writeFile(path("bad.zlk"), row.bytes);
        EXPECT_EQ(row.message, thrownMessage([&] { delete readSong(path("bad.zlk")); })) << row.name;
    }

    // Names that are not UTF-8 but stay apart are kept.
    writeFile(path("odd.zlk"), songBytes(twoSections("a\xff", "b\xff"), NONE, NONE, NONE));
    std::unique_ptr<Song> odd(readSong(path("odd.zlk")));
    EXPECT_EQ(2u, odd->sections()->size());

    // The same region inside the file is accepted.
    const QByteArray fine = songBytes(NONE, trackRecord(0, "10"), NONE, NONE);
    // Only the region's bounds matter while reading: these ten bytes are the start of the header
    // and no audio.
    writeFile(path("fine.zlk"), fine);
    EXPECT_EQ("nothing thrown", thrownMessage([&] { delete readSong(path("fine.zlk")); }));

    // Audio in a file beside the song is found there, whatever the working directory.
    writeFile(path("beside.zlk"), songBytes(NONE, trackRecord(0, "10", "stem.ogg"), NONE, NONE));
    std::unique_ptr<Song> beside(readSong(path("beside.zlk")));
    // The test makes no stem.ogg, so reading does not need it to exist; the name is just joined to
    // the song's folder.
    EXPECT_EQ(path("stem.ogg"), beside->tracks()->first()->audioFile());
}

// Every prefix of a song file and of a mix file is refused with a message: nothing reads past
// the end, asserts or allocates for a count the file cannot hold.
// Pictures are decoded only when shown, and only within a budget checked from the size their
// header declares: a song of pictures that would take gigabytes still loads and plays.
TEST_F(SongBinaryTest, PicturesBeyondTheirBudgetAreNotDecoded)
{
    Bytes images;
    images.u32(7);
    images.str("bomb").str(declaredPng(30000, 30000)).noOptions();
    // Each has 16,000,000 pixels, within the 16,777,216 of one picture. Four take 64,000,000 of
    // the song's 67,108,864; the fifth would make 80,000,000 and is refused, and the 3,108,864
    // left are enough for the 6 pixels of the last. The bomb, being refused itself, takes nothing
    // from the budget.
    for (int i = 0; i < 5; ++i)
        images.str(QByteArray("full") + char('0' + i)).str(declaredPng(4000, 4000)).noOptions();
    images.str("small").str(songfixtures::png(3, 2, Qt::red)).noOptions();
    writeFile(path("bombs.zlk"), songBytes(NONE, NONE, images.data, NONE));
    std::unique_ptr<Song> song(readSong(path("bombs.zlk")));
    ASSERT_EQ(7u, song->images()->size());

    const ZelkMap<Image> *all = song->images();
    EXPECT_EQ("30000 x 30000 pixels, more than the 16777216 a picture may have",
              all->find("bomb")->refusal().toStdString());
    for (const char *name : {"full0", "full1", "full2", "full3"})
        EXPECT_TRUE(all->find(name)->refusal().isEmpty()) << name;
    EXPECT_EQ("the pictures of song Song would have more than the 67108864 pixels a song may have",
              all->find("full4")->refusal().toStdString());
    EXPECT_TRUE(all->find("small")->refusal().isEmpty()) << "fits in what is left";
    EXPECT_EQ(QSize(3, 2), all->find("small")->toImage().size());

    // Warnings still pass at INFO, while DEBUG lines that would upset the exact comparison do not.
    Logger::getLogger("zelk.image").setLevel(Logger::INFO);
    StderrCapture capture;
    // A refused picture gives a null image and a warning instead of an exception.
    EXPECT_TRUE(all->find("bomb")->toImage().isNull());
    EXPECT_TRUE(all->find("full4")->toImage().isNull());
    EXPECT_EQ(
        "[WARN]  zelk.image: Image bomb is not shown: 30000 x 30000 pixels, more than the 16777216 a "
        "picture may have\n"
        "[WARN]  zelk.image: Image full4 is not shown: the pictures of song Song would have more than the "
        "67108864 pixels a song may have\n",
        capture.text());
}

TEST_F(SongBinaryTest, TruncatedFilesGiveMessages)
{
    std::unique_ptr<Song> song(songfixtures::richSong(path("pack.bin")));
    writeSong(path("song.zlk"), song.get(), CHAINED);
    writeMix(path("mix.zlk"), song.get(), "mixid");
    for (const QString &name : {path("song.zlk"), path("mix.zlk")}) {
        const QByteArray bytes = readFile(name);
        std::unique_ptr<Song> whole(readSong(name));
        // The first track's audio starts where the model ends. The mix file has no tracks, so all
        // of it is model.
        const U32 modelEnd =
            whole->tracks()->size() > 0 ? whole->tracks()->first()->offset() : U32(bytes.size());
        // Every length within the model is tried. Inside the audio, steps of 1009 bytes are
        // enough, since there the model is whole and the refusal comes from a track region that
        // reaches past the end.
        for (qsizetype size = 0; size < bytes.size(); size += size < qsizetype(modelEnd) ? 1 : 1009) {
            ReadOnlyMemoryFile file(bytes.constData(), size_t(size));
            bool refused = false;
            try {
                // Only a ZelkError counts as a refusal; any other exception fails the test.
                delete readSong(&file, name);
            } catch (const ZelkError &) {
                refused = true;
            }
            ASSERT_TRUE(refused) << name.toStdString() << " cut to " << size << " bytes was read";
        }
    }
}

} // namespace
