/*
 * Reads and writes songs and mixes in one binary layout: an identity block, the song's own fields,
 * counted lists of sections, tracks, images and mixes, and the name of the active mix. The read
 * and write functions must take the same fields in the same order, because nothing in the stream
 * labels them. A ReadState carries the input stream, the file name for messages and the names that
 * were not UTF-8. writeSong() writes the model first, then copies the audio behind it and patches
 * the track offsets noted in a WriteState; writeMix() fills the same layout with empty lists and
 * one mix.
 */
#include "songfile/songbinary.h"

#include "base/binarystream.h"
#include "base/logger.h"
#include "base/refcountbuffer.h"
#include "base/replacingfile.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "model/image.h"
#include "model/mix.h"
#include "model/song.h"
#include "model/songrecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr U32 MAGIC = 92018;
// readIdentity() accepts exactly these version numbers, so changing one makes existing files
// unreadable unless the reader is changed too.
constexpr U32 MAJOR_VERSION = 9;
constexpr U32 MINOR_VERSION = 0;
constexpr U32 RESERVED_STRING_WIDTH = 128;
constexpr U32 CHAIN_CHUNK = 10240;
// Automation levels are stored as whole numbers of 1/10000, so 0.25 is written as 2500; the song's
// minimum level is stored in thousandths instead.
constexpr U32 LEVEL_SCALE = 10000;
constexpr U32 MINIMUM_LEVEL_SCALE = 1000;

// The fewest bytes each kind of record takes (counts and empty strings included), so that a
// count read from a file can be checked against what is left of it.
constexpr U32 OPTION_BYTES = 8;
// Strings and numbers count four bytes and a bool one. A section has two strings, position, length
// and the counts of its options, groups and part lists: 7 * 4 = 28. A field added to or taken from
// a record changes its figure; a figure that is too high makes readCount() refuse good files.
constexpr U32 SECTION_BYTES = 28;
constexpr U32 GROUP_BYTES = 16;
constexpr U32 PART_LIST_BYTES = 8;
constexpr U32 PART_BYTES = 20;
constexpr U32 TRACK_BYTES = 24;
constexpr U32 IMAGE_BYTES = 12;
// Name, creator and the counts of options, mix tracks and mix sections make 5 * 4, and the
// built-in flag adds one byte.
constexpr U32 MIX_BYTES = 21;
constexpr U32 MIX_TRACK_BYTES = 12;
constexpr U32 AUTOMATION_BYTES = 12;
constexpr U32 POINT_BYTES = 8;
constexpr U32 MIX_SECTION_BYTES = 12;
constexpr U32 MIX_PART_BYTES = 9;
// Most records of one kind in one list: far beyond any song, and loads in seconds.
constexpr U32 MAX_RECORDS = 1000000;

Logger &logger()
{
    static Logger &songBinaryLogger = Logger::getLogger("zelk.songbinary");
    return songBinaryLogger;
}

// One file being read.
class ReadState
{
public:
    // The file is borrowed and has to outlive this object, since the stream reads from it too.
    ReadState(VirtualFile *file, const QString &filename) : _file(file), _filename(filename), _is(file) {}

    const QString &filename() const { return _filename; }
    U32 majorVersion() const { return MAJOR_VERSION; }
    U32 minorVersion() const { return MINOR_VERSION; }
    BinaryInputStream &is() { return _is; }
    VirtualFile *file() const { return _file; }

    // Marked noreturn so that a function such as checked() may end in this call without returning
    // a value.
    [[noreturn]] void corrupt(const QString &reason) const
    {
        throw ZelkError(
            QCoreApplication::translate("SongBinary", "Corrupt binary file %1: %2").arg(_filename, reason));
    }

    // The name of a record. Names that were not UTF-8 are remembered: once decoded, two of
    // them (or one and a proper name) may read the same.
    QString readName()
    {
        bool valid = true;
        QString name = _is.readString(&valid);
        if (!valid)
            _undecodable.insert(name);
        return name;
    }

    // Adds object to map, refusing it when the map holds an element of the same name and
    // that name was not UTF-8 in the file: the two would be taken for each other.
    template <class T> void addNamed(ZelkMap<T> *map, std::unique_ptr<T> object, const char *what)
    {
        const QString name = object->name();
        // The remembered names hold decoded text, so a clash is found in either order: a proper
        // name after an undecodable one, or the reverse. A name that was valid wherever it
        // occurred goes straight to add(). On a refusal the object is still owned here and is
        // freed.
        if (_undecodable.contains(name) && map->find(name))
            corrupt(QCoreApplication::translate(
                        "SongBinary", "two %1 have the name \"%2\" once decoded, which is not UTF-8")
                        .arg(QCoreApplication::translate("SongBinary", what), name));
        map->add(object.release());
    }

    // A count of records of at least minimumBytes each, refused when they cannot all be in
    // what is left of the file.
    U32 readCount(U32 minimumBytes, const char *what)
    {
        const U32 n = _is.readU32();
        // Records of a few kilobytes in all run into the end of the file anyway.
        const bool small = quint64(n) * minimumBytes <= BinaryInputStream::SMALL_STRING;
        // A value of -1 skips the size test: either the records are small in all, or the file
        // cannot tell how much is left and remaining() is negative. The products are worked out in
        // 64 bits, where two 32-bit factors cannot overflow.
        const qint64 left = small ? -1 : _file->remaining();
        if (left >= 0 && quint64(n) * minimumBytes > quint64(left))
            corrupt(QCoreApplication::translate("SongBinary", "%1 %2 cannot fit in the %3 bytes that follow")
                        .arg(QString::number(n), QCoreApplication::translate("SongBinary", what),
                             QString::number(left)));
        // The size test alone would let a large file through: ten million options can fit in 80
        // MB, and are refused here for their number.
        if (n > MAX_RECORDS)
            corrupt(QCoreApplication::translate("SongBinary", "%1 %2, more than the %3 a song may hold")
                        .arg(QString::number(n), QCoreApplication::translate("SongBinary", what),
                             QString::number(MAX_RECORDS)));
        return n;
    }

private:
    VirtualFile *_file;
    QString _filename;
    BinaryInputStream _is;
    QSet<QString> _undecodable;
};

// One file being written: the song, how it is saved, and the positions at which the tracks'
// offsets are patched once their audio has been copied.
class WriteState
{
public:
    WriteState(const Song *s, int saveType, const QString &filename, BinaryOutputStream *os)
        : _song(s), _saveType(saveType), _filename(filename), _os(os)
    {
        ZELK_ASSERT(s);
        ZELK_ASSERT(os);
        // A starting capacity and not a limit; the vector grows with the number of tracks.
        _marks.reserve(16);
    }

    const Song *song() const { return _song; }
    int saveType() const { return _saveType; }
    const QString &filename() const { return _filename; }
    BinaryOutputStream *os() const { return _os; }

    U32 markCount() const { return U32(_marks.size()); }
    // Records the stream's current position; returns its index.
    U32 addMark()
    {
        // Has to be called right before the number to be patched is written, as the mark is the
        // place where chain() later writes over it.
        _marks.push_back(_os->tell());
        return U32(_marks.size() - 1);
    }
    qint32 mark(U32 i) const
    {
        ZELK_ASSERT(i < _marks.size());
        return _marks[i];
    }

private:
    const Song *_song;
    int _saveType;
    QString _filename;
    BinaryOutputStream *_os;
    std::vector<qint32> _marks;
};

QString loginName()
{
    // sysconf() answers -1 when there is no fixed limit, which cannot serve as a buffer size.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    struct passwd entry;
    struct passwd *result = nullptr;
    // getpwuid_r() returns 0 with a null result when the user has no entry, so the return value
    // and the result are both tested. A null string is the answer in either case.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result ||
        !result->pw_name)
        return QString();
    // pw_name points into buffer, so the text has to be converted before the buffer goes away.
    return QString::fromLocal8Bit(result->pw_name);
}

// ---- Reading

// Fields 1 to 5 and the reserved strings.
void readIdentity(ReadState &rs, QString *uuid, QString *parentUuid)
{
    BinaryInputStream &is = rs.is();
    // Tested before anything else is read, so that a file of another kind fails with this message
    // and not on a senseless string length.
    if (is.readU32() != MAGIC)
        throw ZelkError(QCoreApplication::translate("SongBinary", "Bad magic number in binary file"));
    if (is.readU32() != rs.majorVersion())
        throw ZelkError(QCoreApplication::translate("SongBinary", "Unsupported major version number"));
    if (is.readU32() != rs.minorVersion())
        throw ZelkError(QCoreApplication::translate("SongBinary", "Unsupported minor version number"));
    *uuid = is.readString();
    *parentUuid = is.readString();
    // The reserved strings have no use here but must be read to get past them; the four reserved
    // numbers that follow are left to readSong().
    for (int i = 0; i < 4; ++i)
        is.readString();
}

// A model factory's refusal of values from the file, named after the file.
template <class F> auto checked(const ReadState &rs, F make)
{
    try {
        return make();
    } catch (const ZelkError &error) {
        rs.corrupt(error.message());
    }
}

// The table is filled completely before the caller hands it to its owner, so an error halfway
// through frees it and leaves the owner as it was.
std::unique_ptr<Options> readOptions(ReadState &rs)
{
    auto options = std::make_unique<Options>();
    const U32 n = rs.readCount(OPTION_BYTES, QT_TRANSLATE_NOOP("SongBinary", "options"));
    for (U32 i = 0; i < n; ++i) {
        const QString key = rs.is().readString();
        const QString value = rs.is().readString();
        logger().debug("Reading option: " + key + " -> " + value);
        options->set(key, value);
    }
    return options;
}

std::unique_ptr<Group> readGroup(ReadState &rs)
{
    BinaryInputStream &is = rs.is();
    const QString name = rs.readName();
    const U32 min = is.readU32();
    const U32 max = is.readU32();
    std::unique_ptr<Group> group(checked(rs, [&] { return Group::create(name, min, max); }));
    group->setOptions(readOptions(rs).release());
    return group;
}

std::unique_ptr<Part> readPart(ReadState &rs)
{
    BinaryInputStream &is = rs.is();
    const QString name = rs.readName();
    const QString group = is.readString();
    // Start and end are signed in the model but travel as U32: writePart() stores -1 as
    // 4294967295, and the cast brings back -1.
    const auto start = static_cast<std::int32_t>(is.readU32());
    const auto end = static_cast<std::int32_t>(is.readU32());
    std::unique_ptr<Part> part(checked(rs, [&] { return Part::create(name, start, end, group); }));
    part->setOptions(readOptions(rs).release());
    return part;
}

std::unique_ptr<Section> readSection(ReadState &rs)
{
    BinaryInputStream &is = rs.is();
    const QString name = rs.readName();
    const QString label = is.readString();
    const U32 position = is.readU32();
    const U32 length = is.readU32();
    auto section = std::make_unique<Section>(name, label, position, length);
    section->setOptions(readOptions(rs).release());
    const U32 groups = rs.readCount(GROUP_BYTES, QT_TRANSLATE_NOOP("SongBinary", "groups"));
    for (U32 i = 0; i < groups; ++i)
        rs.addNamed(section->groups(), readGroup(rs), QT_TRANSLATE_NOOP("SongBinary", "groups"));
    const U32 lists = rs.readCount(PART_LIST_BYTES, QT_TRANSLATE_NOOP("SongBinary", "part lists"));
    for (U32 i = 0; i < lists; ++i) {
        // A part list is itself a named map, so names are compared on two levels: parts within
        // their list, and lists within the section.
        auto parts = std::make_unique<ZelkMap<Part>>(rs.readName());
        const U32 n = rs.readCount(PART_BYTES, QT_TRANSLATE_NOOP("SongBinary", "parts"));
        for (U32 j = 0; j < n; ++j)
            rs.addNamed(parts.get(), readPart(rs), QT_TRANSLATE_NOOP("SongBinary", "parts"));
        rs.addNamed(section->parts(), std::move(parts), QT_TRANSLATE_NOOP("SongBinary", "part lists"));
    }
    return section;
}

std::unique_ptr<Track> readTrack(ReadState &rs, qint64 fileSize)
{
    BinaryInputStream &is = rs.is();
    const QString name = rs.readName();
    QString audioFile = is.readString();
    const U32 offset = is.readU32();
    const QString audioType = is.readString();
    const U32 order = is.readU32();
    std::unique_ptr<Options> options = readOptions(rs);
    // An empty name means that the audio is in the song file itself, which is how writeTrack()
    // stores it. The options have to be read by now, as file_length is one of them.
    if (audioFile.isEmpty()) {
        audioFile = rs.filename();
        // The loaders trust the region [offset, offset + file_length) of this file.
        const qint64 length = options->getInt("file_length", 0);
        // The sum is made in 64 bits, since a U32 offset plus a length can exceed 32 bits. In a
        // file of 1000 bytes, offset 900 with length 100 is accepted and length 101 is refused. A
        // fileSize of -1 means that the size is not known, so there is nothing to compare with.
        if (fileSize >= 0 && (length < 0 || qint64(offset) + length > fileSize))
            rs.corrupt(
                QCoreApplication::translate("SongBinary", "the audio of track %1 lies outside the file")
                    .arg(name));
    } else {
        // Other audio may only lie beside the song file: a path taken from the file must not
        // reach elsewhere on the machine, since a whole-song save copies that file's bytes.
        if (audioFile.contains('/') || audioFile.contains('\\') || audioFile == "." || audioFile == "..")
            rs.corrupt(QCoreApplication::translate("SongBinary",
                                                   "track %1 names audio outside the song's folder: %2")
                           .arg(name, audioFile));
        // Resolved against the folder of the song and not the working directory, so that a song
        // and its audio can be moved together.
        audioFile = QFileInfo(rs.filename()).dir().filePath(audioFile);
    }
    auto track = std::make_unique<Track>(name, audioFile, audioType, offset, order);
    track->setOptions(options.release());
    return track;
}

std::unique_ptr<Image> readImage(ReadState &rs)
{
    const QString name = rs.readName();
    auto image = std::make_unique<Image>(name, rs.is().readBuffer());
    // Only the header is read: the picture is decoded when something shows it.
    if (!image->isPicture())
        throw ZelkError(QCoreApplication::translate("SongBinary", "Unable to load pixmap %1").arg(name));
    image->setOptions(readOptions(rs).release());
    return image;
}

// The song's pictures in map order share its pixel budget; those that no longer fit are not
// decoded, and the song still plays.
void withholdBeyondBudget(Song *song)
{
    qint64 pixels = 0;
    for (Image *image : song->images()->items()) {
        // An image that already carries a refusal takes nothing from the budget.
        if (!image->refusal().isEmpty())
            continue;
        const QSize size = image->declaredSize();
        const qint64 own = qint64(size.width()) * size.height();
        // A picture that does not fit does not end the loop. With room for 100 pixels, pictures of
        // 60, 50 and 40 would leave the second withheld and the third accepted, as 60 + 40 reaches
        // the limit without passing it.
        if (pixels + own <= Image::MAX_SONG_PIXELS) {
            pixels += own;
        } else {
            image->withhold(QCoreApplication::translate(
                                "SongBinary",
                                "the pictures of song %1 would have more than the %2 pixels a song may have")
                                .arg(song->name(), QString::number(Image::MAX_SONG_PIXELS)));
        }
    }
}

Levels *readLevels(ReadState &rs)
{
    const U32 n = rs.readCount(POINT_BYTES, QT_TRANSLATE_NOOP("SongBinary", "automation points"));
    std::vector<std::pair<U32, U32>> points;
    points.reserve(n);
    for (U32 i = 0; i < n; ++i) {
        // Read in a statement of its own because C++ does not fix the order in which function
        // arguments are evaluated; with both reads inside emplace_back(), position and value could
        // be swapped.
        const U32 position = rs.is().readU32();
        points.emplace_back(position, rs.is().readU32());
    }
    // Levels keeps its points in order by inserting each one; sorted input makes that a
    // constant-time append, and a stable sort keeps points of equal positions in file order.
    std::stable_sort(points.begin(), points.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    auto levels = std::make_unique<Levels>();
    // A stored 7500 becomes the level 0.75, and writeAutomation() turns that into 7500 again.
    for (const auto &[position, stored] : points)
        levels->add(position, float(stored) / float(LEVEL_SCALE));
    return levels.release();
}

std::unique_ptr<Automation> readAutomation(ReadState &rs)
{
    auto automation = std::make_unique<Automation>(rs.readName());
    automation->setOptions(readOptions(rs).release());
    automation->setLevels(readLevels(rs));
    return automation;
}

std::unique_ptr<MixTrack> readMixTrack(ReadState &rs)
{
    auto mixTrack = std::make_unique<MixTrack>(rs.readName());
    mixTrack->setOptions(readOptions(rs).release());
    // Automation lines are appended in file order, without the test for clashing names that
    // addNamed() makes for maps.
    const U32 n = rs.readCount(AUTOMATION_BYTES, QT_TRANSLATE_NOOP("SongBinary", "automation lines"));
    for (U32 i = 0; i < n; ++i)
        mixTrack->automations()->append(readAutomation(rs).release());
    return mixTrack;
}

std::unique_ptr<MixPart> readMixPart(ReadState &rs)
{
    auto mixPart = std::make_unique<MixPart>(rs.readName());
    mixPart->setOptions(readOptions(rs).release());
    // The flag follows the options, as in writeMixRecord(). Read any earlier, it would swallow the
    // first byte of the option count.
    mixPart->setOn(rs.is().readBool());
    return mixPart;
}

std::unique_ptr<MixSection> readMixSection(ReadState &rs)
{
    auto mixSection = std::make_unique<MixSection>(rs.readName());
    mixSection->setOptions(readOptions(rs).release());
    const U32 lists = rs.readCount(PART_LIST_BYTES, QT_TRANSLATE_NOOP("SongBinary", "part state lists"));
    for (U32 i = 0; i < lists; ++i) {
        auto states = std::make_unique<ZelkMap<MixPart>>(rs.readName());
        const U32 n = rs.readCount(MIX_PART_BYTES, QT_TRANSLATE_NOOP("SongBinary", "part states"));
        for (U32 j = 0; j < n; ++j)
            rs.addNamed(states.get(), readMixPart(rs), QT_TRANSLATE_NOOP("SongBinary", "part states"));
        rs.addNamed(mixSection->parts(), std::move(states),
                    QT_TRANSLATE_NOOP("SongBinary", "part state lists"));
    }
    return mixSection;
}

std::unique_ptr<Mix> readMix(ReadState &rs)
{
    BinaryInputStream &is = rs.is();
    const QString name = rs.readName();
    const QString creator = is.readString();
    const bool builtIn = is.readBool();
    auto mix = std::make_unique<Mix>(name, creator, builtIn, nullptr);
    mix->setOptions(readOptions(rs).release());
    const U32 tracks = rs.readCount(MIX_TRACK_BYTES, QT_TRANSLATE_NOOP("SongBinary", "mix tracks"));
    for (U32 i = 0; i < tracks; ++i)
        rs.addNamed(mix->mixTracks(), readMixTrack(rs), QT_TRANSLATE_NOOP("SongBinary", "mix tracks"));
    // Like the automation lines, mix sections keep the order of the file and their names are not
    // compared.
    const U32 sections = rs.readCount(MIX_SECTION_BYTES, QT_TRANSLATE_NOOP("SongBinary", "mix sections"));
    for (U32 i = 0; i < sections; ++i)
        mix->mixSections()->append(readMixSection(rs).release());
    // Comes after the mix has been filled, so that a mix fresh from a file starts out unmodified
    // whatever the filling did to the flag.
    mix->setModified(false);
    return mix;
}

// ---- Writing

void writeVersion(BinaryOutputStream &os)
{
    os.writeU32(MAGIC);
    os.writeU32(MAJOR_VERSION);
    os.writeU32(MINOR_VERSION);
}

void writeReserved(BinaryOutputStream &os)
{
    // The counterpart of the loops in readIdentity() and readSong(): four strings, then four
    // numbers. The reader drops their contents, but they hold their place in the layout and cannot
    // be left out.
    for (int i = 0; i < 4; ++i)
        os.writeFixedString(QString(), RESERVED_STRING_WIDTH);
    for (int i = 0; i < 4; ++i)
        os.writeU32(0);
}

void writeOptions(BinaryOutputStream &os, const OptionsOwner *owner)
{
    // The table is replaced whole under its owner's lock. Copied under it and written after:
    // the audio callback reads the same objects and must not meet a lock held over the disk.
    std::vector<std::pair<QString, QString>> entries;
    {
        auto guard = owner->lock();
        const Options *options = owner->options();
        entries.reserve(options->size());
        for (U32 i = 0; i < options->size(); ++i)
            entries.emplace_back(options->key(i), options->value(i));
    }
    // The count is taken from the copy, so it agrees with the entries that follow even if the
    // table has been replaced since the lock was released.
    os.writeU32(U32(entries.size()));
    for (const auto &[key, value] : entries) {
        os.writeString(key);
        os.writeString(value);
    }
}

// Callers take items() once and use that vector for both the count and the loop, so the number
// written is the number of records that follow. A mismatch would make the reader take the rest of
// the file for the wrong fields.
template <class T> void writeCount(BinaryOutputStream &os, const std::vector<T *> &items)
{
    ZELK_ASSERT(items.size() <= UINT32_MAX);
    os.writeU32(U32(items.size()));
}

void writeGroup(BinaryOutputStream &os, const Group *group)
{
    os.writeString(group->name());
    os.writeU32(group->min());
    os.writeU32(group->max());
    writeOptions(os, group);
}

void writePart(BinaryOutputStream &os, const Part *part)
{
    os.writeString(part->name());
    os.writeString(part->group());
    os.writeU32(static_cast<U32>(part->start()));
    os.writeU32(static_cast<U32>(part->end()));
    writeOptions(os, part);
}

void writeSection(BinaryOutputStream &os, const Section *section)
{
    os.writeString(section->name());
    os.writeString(section->label());
    os.writeU32(section->position());
    os.writeU32(section->length());
    writeOptions(os, section);
    const std::vector<Group *> groups = section->groups()->items();
    writeCount(os, groups);
    for (const Group *group : groups)
        writeGroup(os, group);
    const std::vector<ZelkMap<Part> *> lists = section->parts()->items();
    writeCount(os, lists);
    for (const ZelkMap<Part> *parts : lists) {
        // A part list has a name and a count but no options, unlike the section around it and the
        // parts within it.
        os.writeString(parts->name());
        const std::vector<Part *> items = parts->items();
        writeCount(os, items);
        for (const Part *part : items)
            writePart(os, part);
    }
}

void writeTrack(WriteState &ws, const Track *track)
{
    BinaryOutputStream &os = *ws.os();
    os.writeString(track->name());
    // The audio is copied into this file, which an empty name stands for.
    os.writeString(QString());
    // Marked just before the offset is written. The number written now is the track's offset in
    // its present source and merely holds the place until chain() puts the position in this file
    // there.
    ws.addMark();
    os.writeU32(track->offset());
    os.writeString(track->audioType());
    os.writeU32(track->order());
    writeOptions(os, track);
}

void writeImage(BinaryOutputStream &os, const Image *image)
{
    os.writeString(image->name());
    RefCountBuffer *data = image->data();
    data->ref();
    os.writeBuffer(data);
    writeOptions(os, image);
}

void writeAutomation(BinaryOutputStream &os, const Automation *automation)
{
    os.writeString(automation->name());
    writeOptions(os, automation);
    // Holding a shared pointer keeps these levels alive while they are copied, even if the
    // automation is given others meanwhile.
    const std::shared_ptr<Levels> levels = automation->sharedLevels();
    // Copied under the lock and written after it (see writeOptions).
    std::vector<std::pair<U32, float>> points;
    {
        auto guard = levels->lock();
        points.reserve(levels->size());
        for (U32 i = 0; i < levels->size(); ++i)
            points.emplace_back(levels->position(i), levels->value(i));
    }
    os.writeU32(U32(points.size()));
    for (const auto &[position, value] : points) {
        os.writeU32(position);
        os.writeU32(storedNumber(value, LEVEL_SCALE));
    }
}

// The record of mix under the name, creator and built-in flag given: a saved copy of a mix
// is written without copying its (possibly very long) arrangement first.
void writeMixRecord(BinaryOutputStream &os, const Mix *mix, const QString &name, const QString &creator,
                    bool builtIn)
{
    // These three fields come from the arguments and the rest from mix. writeSong() passes the
    // mix's own values, while writeMix() passes a name made from the file name, the login name and
    // false.
    os.writeString(name);
    os.writeString(creator);
    os.writeBool(builtIn);
    writeOptions(os, mix);

    const std::vector<MixTrack *> mixTracks = mix->mixTracks()->items();
    writeCount(os, mixTracks);
    for (const MixTrack *mixTrack : mixTracks) {
        os.writeString(mixTrack->name());
        writeOptions(os, mixTrack);
        const std::vector<Automation *> automations = mixTrack->automations()->items();
        writeCount(os, automations);
        for (const Automation *automation : automations)
            writeAutomation(os, automation);
    }

    const std::vector<MixSection *> mixSections = mix->mixSections()->items();
    writeCount(os, mixSections);
    for (const MixSection *mixSection : mixSections) {
        os.writeString(mixSection->name());
        writeOptions(os, mixSection);
        const std::vector<ZelkMap<MixPart> *> lists = mixSection->parts()->items();
        writeCount(os, lists);
        for (const ZelkMap<MixPart> *states : lists) {
            os.writeString(states->name());
            const std::vector<MixPart *> items = states->items();
            writeCount(os, items);
            for (const MixPart *state : items) {
                os.writeString(state->name());
                writeOptions(os, state);
                os.writeBool(state->isOn());
            }
        }
    }
}

// Fields 14 to 18 as the song has them, but for description B.
void writeSongFields(BinaryOutputStream &os, const Song *song, const QString &descriptionB)
{
    os.writeString(song->name());
    os.writeString(song->descriptionA());
    os.writeString(descriptionB);
    os.writeU32(storedNumber(song->minimumLevel(), MINIMUM_LEVEL_SCALE));
    writeOptions(os, song);
}

// Copies the audio of every track after the model and patches the track's offset (mark i)
// to where its data begins.
void chain(WriteState &ws, RealFile *out, const std::vector<Track *> &tracks)
{
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[CHAIN_CHUNK]);
    // Runs once the model is complete and the stream stands at its end, so the audio lands behind
    // the name of the active mix, in the order of the track records.
    for (U32 i = 0; i < tracks.size(); ++i) {
        const Track *track = tracks[i];
        const QString audioFile = track->audioFile();
        std::unique_ptr<VirtualFile> source;
        try {
            source.reset(theFileFactory.openForReading(audioFile));
        } catch (const FileNotFoundException &e) {
            // A track's missing audio fails this save; it is not a file to go looking for.
            throw ZelkError(e.message());
        }
        // This is the option by which readTrack() checks the audio region. The default of 0 stands
        // for a missing entry; without a length nothing tells where the track's audio ends in its
        // source.
        const int length = track->options()->getInt("file_length", 0);
        if (length <= 0)
            throw ZelkError(QCoreApplication::translate(
                                "SongBinary", "Unable to find length of audio data for chaining: %1")
                                .arg(audioFile));
        const U32 offset = track->offset();
        // seek() is given a signed 32-bit position, and an offset of 2147483648 or more would not
        // fit in it.
        if (offset > U32(INT32_MAX))
            throw ZelkError(
                QCoreApplication::translate("SongBinary", "Unable to seek in %1: offset beyond 2 GB")
                    .arg(audioFile));
        source->seek(qint32(offset));

        const U32 markCount = ws.markCount();
        ZELK_ASSERT(i < markCount);
        BinaryOutputStream &os = *ws.os();
        // The present end of the output is where this track's audio will begin. That number goes
        // over the placeholder at mark i, and the stream then returns to the end; without the
        // second seek the audio would be written over the model.
        const qint32 end = os.tell();
        os.seek(ws.mark(i));
        os.writeU32(U32(end));
        os.seek(end);

        logger().debug("Chaining data from file: " + audioFile);
        U32 remaining = U32(length);
        while (remaining > 0) {
            logger().debug("  Bytes remaining in file: %ld", long(remaining));
            // A track of 25000 bytes goes over as 10240, 10240 and 4520, so the memory needed does
            // not grow with its length.
            const U32 n = std::min(remaining, CHAIN_CHUNK);
            source->read(buffer.get(), n);
            // out has to be the file under the stream in ws: the offset of the next track is taken
            // from the stream's tell(), which must count these bytes.
            out->write(buffer.get(), n);
            remaining -= n;
        }
    }
}

} // namespace

U32 storedNumber(float value, U32 scale)
{
    // The float 0.7 is really about 0.69999999, so times 10000 it gives 6999.9999, and plain
    // truncation would store 6999. The addition below, about 0.00175 here, lifts it to 7000.0016,
    // and 7000 is stored.
    const double product = double(value) * scale;
    // Written as a negated comparison so that NaN ends here too, along with zero and negative
    // values.
    if (!(product > 0.0))
        return 0;
    // A float is within 2^-24 of the value it stands for, relative; four times that covers
    // the rounding of a stored n / scale and stays far below one step.
    const double truncated = std::floor(product + product * 2.5e-7);
    // The cap has to come before the cast, which is undefined for a double beyond the range of
    // U32; an infinite value ends at UINT32_MAX as well.
    return truncated >= double(UINT32_MAX) ? UINT32_MAX : U32(truncated);
}

QString mixNameForFile(const QString &file)
{
    // Without a slash lastIndexOf() gives -1, and the whole text is the base name. The last dot is
    // the one that counts: /songs/live.v2.zlk gives live.v2, while a base name whose one dot comes
    // first gives an empty string.
    const QString base = file.mid(file.lastIndexOf('/') + 1);
    const qsizetype dot = base.lastIndexOf('.');
    return dot < 0 ? base : base.left(dot);
}

ZlkHeader *readHeader(const QString &file)
{
    // Reads no further than the start of the file, so the two UUIDs can be had without building a
    // song. The caller owns the result.
    logger().debug("Reading UUIDs from binary file: " + file);
    std::unique_ptr<VirtualFile> vf(theFileFactory.openForReading(file));
    ReadState rs(vf.get(), file);
    QString uuid;
    QString parentUuid;
    readIdentity(rs, &uuid, &parentUuid);
    rs.is().readU32();
    rs.is().readU32();
    return new ZlkHeader(uuid, parentUuid);
}

Song *readSong(const QString &file)
{
    logger().debug("Reading Song from binary file: " + file);
    // The file object lives until this function returns. Tracks whose audio is in the song file
    // are given its name and their offset, not the open file.
    std::unique_ptr<VirtualFile> vf(theFileFactory.openForReading(file));
    return readSong(vf.get(), file);
}

Song *readSong(VirtualFile *file, const QString &name)
{
    ZELK_ASSERT(file);
    const qint64 left = file->remaining();
    // The position plus what is left gives the size of the whole file, even if reading starts
    // further in; readTrack() compares offsets with it. A file that cannot tell what is left
    // passes on -1.
    const qint64 fileSize = left < 0 ? -1 : file->tell() + left;
    ReadState rs(file, name);
    BinaryInputStream &is = rs.is();

    QString uuid;
    QString parentUuid;
    readIdentity(rs, &uuid, &parentUuid);
    for (int i = 0; i < 4; ++i)
        is.readU32();
    const QString songName = is.readString();
    const QString descriptionA = is.readString();
    const QString descriptionB = is.readString();
    const float minimumLevel = float(is.readU32()) / float(MINIMUM_LEVEL_SCALE);
    // Owned by a unique_ptr until the last field is read, so that an error in one of the lists
    // frees the half-built song. release() then hands it to the caller.
    auto song = std::make_unique<Song>(songName, descriptionA, uuid, parentUuid, descriptionB, minimumLevel);
    song->setOptions(readOptions(rs).release());

    const U32 sections = rs.readCount(SECTION_BYTES, QT_TRANSLATE_NOOP("SongBinary", "sections"));
    for (U32 i = 0; i < sections; ++i)
        rs.addNamed(song->sections(), readSection(rs), QT_TRANSLATE_NOOP("SongBinary", "sections"));
    const U32 tracks = rs.readCount(TRACK_BYTES, QT_TRANSLATE_NOOP("SongBinary", "tracks"));
    for (U32 i = 0; i < tracks; ++i)
        rs.addNamed(song->tracks(), readTrack(rs, fileSize), QT_TRANSLATE_NOOP("SongBinary", "tracks"));
    const U32 images = rs.readCount(IMAGE_BYTES, QT_TRANSLATE_NOOP("SongBinary", "images"));
    for (U32 i = 0; i < images; ++i)
        rs.addNamed(song->images(), readImage(rs), QT_TRANSLATE_NOOP("SongBinary", "images"));
    // Needs the full set of images, as the budget is shared out over the map and not picture by
    // picture during reading.
    withholdBeyondBudget(song.get());
    const U32 mixes = rs.readCount(MIX_BYTES, QT_TRANSLATE_NOOP("SongBinary", "mixes"));
    for (U32 i = 0; i < mixes; ++i)
        rs.addNamed(song->mixes(), readMix(rs), QT_TRANSLATE_NOOP("SongBinary", "mixes"));

    // This is the last field of the model. Chained audio lies behind it and is not read here; it
    // is reached through the track offsets.
    song->setActiveMix(is.readString());
    return song.release();
}

void writeSong(const QString &file, const Song *song, int saveType)
{
    ZELK_ASSERT(song);
    // writeTrack() stores an empty audio name, which holds good once chain() has copied the audio
    // in, so a save without this bit has no place here.
    ZELK_ASSERT(saveType & SAVE_CHAINED);
    logger().debug("Writing Song to binary file: " + file);
    ReplacingFile out(file);
    BinaryOutputStream os(out.file());
    writeVersion(os);
    WriteState ws(song, saveType, file, &os);

    os.writeString(song->uuid());
    os.writeString(song->parentUuid());
    writeReserved(os);
    writeSongFields(os, song, song->descriptionB());

    const std::vector<Section *> sections = song->sections()->items();
    writeCount(os, sections);
    for (const Section *section : sections)
        writeSection(os, section);
    // The same list serves the records and the chaining, so mark i is the offset of track i.
    const std::vector<Track *> tracks = song->tracks()->items();
    writeCount(os, tracks);
    for (const Track *track : tracks)
        writeTrack(ws, track);
    const std::vector<Image *> images = song->images()->items();
    writeCount(os, images);
    for (const Image *image : images)
        writeImage(os, image);
    const std::vector<Mix *> mixes = song->mixes()->items();
    writeCount(os, mixes);
    for (const Mix *mix : mixes)
        writeMixRecord(os, mix, mix->name(), mix->creator(), mix->isBuiltIn());
    os.writeString(song->activeMixName());

    // Must follow the last field of the model, since the audio is written from the current end of
    // the stream.
    chain(ws, out.file(), tracks);
    // Nothing earlier commits: an exception, for example over a source that cannot be opened,
    // leaves the function with out destroyed uncommitted.
    out.commit();
}

void writeMix(const QString &file, const Song *song, const QString &mixId)
{
    ZELK_ASSERT(song);
    logger().debug("Writing Mix to binary file: " + file);
    ReplacingFile out(file);
    // The active mix under the new name and creator; the song is left as it is.
    const QString name = mixNameForFile(file);
    const QString creator = loginName();
    const Mix empty(name, creator, false, nullptr);
    // Without an active mix an empty one takes its place, so that the one record announced by the
    // count below is there in either case.
    const Mix *mix = song->activeMix() ? song->activeMix() : &empty;

    BinaryOutputStream os(out.file());
    writeVersion(os);
    // The mix's own id takes the place of the UUID and the song's UUID that of the parent. With
    // the song's name in description B, this is what ties the mix file to its song.
    os.writeString(mixId);
    os.writeString(song->uuid());
    writeReserved(os);
    writeSongFields(os, song, song->name());
    // No sections, no tracks and no images, then one mix: the four counts that readSong() expects,
    // so a mix file can be read by the same code as a song.
    os.writeU32(0);
    os.writeU32(0);
    os.writeU32(0);
    os.writeU32(1);
    writeMixRecord(os, mix, name, creator, false);
    // Repeats the name given to the record above, so that the active mix named in the file is the
    // one it contains.
    os.writeString(name);
    out.commit();
}
