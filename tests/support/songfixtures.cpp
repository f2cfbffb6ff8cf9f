/*
 * Builds complete songs as object trees and flattens a song back into text that tests can compare.
 * richSong encodes the audio first, because each track needs the offset of its stream in the pack,
 * then adds sections and images, and last the mixes, which name sections. Song::complete() has to
 * run before any part state or volume line is touched, since those are looked up and not created
 * here. addSavedMix derives a further mix from the active one, so it needs an active mix. describe
 * walks the same containers in the same order, so two equal songs give equal strings.
 */
#include "songfixtures.h"

#include "audiofixtures.h"
#include "base/refcountbuffer.h"
#include "model/image.h"
#include "model/mix.h"
#include "model/song.h"
#include "model/songrecords.h"
#include "songfile/songbinary.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace songfixtures {

QByteArray png(int width, int height, const QColor &colour)
{
    // RGB32 has no alpha channel, so the picture is opaque whatever alpha the colour carries.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is declared first so that it outlives the
    // buffer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("cannot encode a PNG picture");
    return bytes;
}

QByteArray ogg(U32 frames, double hz)
{
    return audiofixtures::encode(audiofixtures::stereoSine(frames, hz));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Truncate keeps the tail of a longer old file from surviving, and a count other than the full
    // size is an error too. Empty bytes are fine: 0 written equals size 0.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// An empty file gives an empty array; failure to open is what throws.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    return file.readAll();
}

// Copies the bytes into a pool buffer, so the caller may pass a temporary, as richSong does with
// the result of png(). The buffer's size is set explicitly because describe reads exactly
// data->size() bytes back.
Image *makeImage(const QString &name, const QByteArray &bytes)
{
    RefCountBuffer *buffer = theBufferPool.getBuffer(U32(bytes.size()));
    buffer->setSize(U32(bytes.size()));
    std::memcpy(buffer->data(), bytes.constData(), size_t(bytes.size()));
    return new Image(name, buffer);
}

namespace {

// The track's part map is made with its first part and shared by later ones: in richSong's intro,
// b1 and b2 of "bass" land in one map, in the order added. Each part also gets a "colour" option,
// so that part options show up in describe.
void addPart(Section *section, const QString &track, const QString &name, std::int32_t start,
             std::int32_t end, const QString &group = QString())
{
    ZelkMap<Part> *parts = section->parts()->find(track);
    if (!parts) {
        parts = new ZelkMap<Part>(track);
        section->parts()->add(parts);
    }
    auto *part = new Part(name, start, end, group);
    part->options()->set("colour", name + " colour");
    parts->add(part);
}

// Replaces the whole volume line of a track. The mix must already have a mix track of this name
// with a "Volume" automation, as the lookups are followed without a check.
void setPoints(const Mix *mix, const QString &track, std::initializer_list<std::pair<U32, float>> points)
{
    auto *levels = new Levels;
    for (const auto &[position, value] : points)
        levels->add(position, value);
    mix->mixTracks()->find(track)->automations()->find("Volume")->setLevels(levels);
}

} // namespace

Song *richSong(const QString &audioFile, const QString &uuid)
{
    auto *song =
        new Song("Rich song", "Recorded live", uuid, QString(), QString::fromUtf8("Größte Hits"), 0.25f);
    song->options()->set("BackgroundImage", "grid");
    song->options()->set("Save", "enabled");
    song->options()->set("CopyrightNotice", QString::fromUtf8("© 2006 Zelk test band"));

    // Each stream lies behind some unrelated bytes, as in another song file.
    const char *names[] = {"drums", "bass", "vox"};
    const double tones[] = {110.0, 220.0, 440.0};
    QByteArray pack;
    for (int i = 0; i < 3; ++i) {
        // Filler of 37, 48 and 59 bytes: different lengths, so an offset mixed up between tracks
        // does not fit by chance.
        pack.append(QByteArray(37 + 11 * i, char('a' + i)));
        const QByteArray stream = ogg(2205, tones[i]);
        // The offset is the pack's size after the filler and before the stream is appended, which
        // is where the stream will begin. For the first track that is 37.
        auto *track = new Track(names[i], audioFile, "vorbis", U32(pack.size()), U32(i));
        // The pack runs on after each stream, so the stream's own length has to be recorded
        // separately.
        track->options()->set("file_length", QString::number(stream.size()));
        track->options()->set("track_hue", QString::number(40 * i));
        song->tracks()->add(track);
        pack.append(stream);
    }
    // With this, the last stream does not end where the file ends either.
    pack.append("trailing bytes of another file");
    writeFile(audioFile, pack);

    auto *intro = new Section("intro", "Intro", 0, 44100);
    addPart(intro, "drums", "d1", 0, 44100);
    // Two parts that meet without a gap: b2 starts at 22050, where b1 ends.
    addPart(intro, "bass", "b1", 0, 22050);
    addPart(intro, "bass", "b2", 22050, 44100);
    intro->options()->set("tempo", "120");
    song->sections()->add(intro);

    // A pick-up before the section and a part that rings on after it.
    auto *verse = new Section("verse", QString::fromUtf8("Strophe é"), 44100, 88200);
    addPart(verse, "drums", "d1", 0, 88200);
    // Part times count from the section's start. -4410 lies at 44100 - 4410 = 39690 in the song,
    // and 90000 is 1800 past the section's length of 88200.
    addPart(verse, "vox", "v1", -4410, 90000);
    song->sections()->add(verse);

    auto *chorus = new Section("chorus", "Chorus", 132300, 88200);
    auto *guitars = new Group("lead", 1, 2);
    guitars->options()->set("help", "one or two");
    chorus->groups()->add(guitars);
    chorus->groups()->add(new Group("solo", 0, 1));
    addPart(chorus, "drums", "d1", 0, 88200, "lead");
    addPart(chorus, "bass", "b1", 0, 100000, "lead");
    addPart(chorus, "vox", "v1", -441, 88200, "solo");
    addPart(chorus, "vox", "v2", 100, 200, "solo");
    song->sections()->add(chorus);

    Image *grid = makeImage("grid", png(4, 3, Qt::red));
    grid->options()->set("use", "grid background");
    song->images()->add(grid);
    song->images()->add(makeImage("band", png(2, 2, Qt::blue)));

    auto *original = new Mix("Original", "The Band", true, nullptr);
    // "chorus" comes twice, so an entry's name does not identify it; the code below reaches
    // entries by index.
    for (const char *entry : {"intro", "verse", "chorus", "chorus"})
        original->mixSections()->append(new MixSection(entry));
    original->options()->set("note", "as released");
    song->mixes()->add(original);
    song->complete();

    // Everything on in the built-in mix but the second chorus's solo part v2.
    for (const MixSection *entry : original->mixSections()->items()) {
        for (const ZelkMap<MixPart> *states : entry->parts()->items()) {
            for (MixPart *state : states->items())
                state->setOn(true);
        }
    }
    // Index 3 is the second chorus entry. The first, at index 2, keeps v2 on, so the two entries
    // of one section differ and a mix-up between them shows.
    original->mixSections()->at(3)->parts()->find("vox")->find("v2")->setOn(false);
    original->mixSections()->at(1)->options()->set("comment", "verse entry");
    original->mixTracks()->find("bass")->options()->set("muted", "no");
    // Two points share position 44100, which makes a jump from 0.12345 to 1.0; both must survive,
    // in this order. 0.12345 also has more decimals than a scale of 10000 can hold.
    setPoints(original, "drums", {{0, 0.5f}, {44100, 0.12345f}, {44100, 1.0f}, {300000, 0.7f}});
    setPoints(original, "vox", {{1000, 0.0f}});
    // Must precede addSavedMix, which bases its mix on the active one.
    song->setActiveMix("Original");

    addSavedMix(song, "Remix");
    return song;
}

// Flips the drum states of the first entry and only then appends a clone of that entry, so the
// clone carries the flipped states. On richSong's song the entries become intro, verse, chorus,
// chorus, intro. The active mix's first entry must have part states for "drums", and its mix
// tracks must include "bass".
void addSavedMix(Song *song, const QString &name)
{
    auto *mix = new Mix(name, "tester", false, song->activeMix());
    const MixSection *first = mix->mixSections()->first();
    for (MixPart *state : first->parts()->find("drums")->items())
        state->setOn(!state->isOn());
    mix->mixSections()->append(mix->mixSections()->first()->clone());
    setPoints(mix, "bass", {{500, 0.25f}, {2000, 0.9999f}});
    mix->options()->set("saved", name);
    song->mixes()->add(mix);
}

namespace {

std::string text(const QString &s)
{
    return s.toStdString();
}

// Formats as " {key=value; key=value}" in table order; an empty table gives " {}", so a lost
// option always changes the text.
std::string options(const OptionsOwner *owner)
{
    const Options *table = owner->options();
    std::string out = " {";
    for (U32 i = 0; i < table->size(); ++i)
        out += (i ? "; " : "") + text(table->key(i)) + "=" + text(table->value(i));
    return out + "}";
}

} // namespace

std::string describe(const Song *song, bool audioLocation)
{
    std::string out = "song " + text(song->name()) + " | " + text(song->descriptionA()) + " | " +
                      text(song->uuid()) + " | " + text(song->parentUuid()) + " | " +
                      text(song->descriptionB()) + " | level " +
                      std::to_string(storedNumber(song->minimumLevel(), 1000)) + " | active " +
                      text(song->activeMixName()) + options(song) + "\n";
    for (const Section *section : song->sections()->items()) {
        out += "section " + text(section->name()) + " | " + text(section->label()) + " | " +
               std::to_string(section->position()) + " | " + std::to_string(section->length()) +
               options(section) + "\n";
        for (const Group *group : section->groups()->items()) {
            out += "  group " + text(group->name()) + " " + std::to_string(group->min()) + ".." +
                   std::to_string(group->max()) + options(group) + "\n";
        }
        for (const ZelkMap<Part> *parts : section->parts()->items()) {
            out += "  parts of " + text(parts->name()) + "\n";
            // The range is printed half open, for example "[-4410, 90000)" for v1 of the verse.
            for (const Part *part : parts->items()) {
                out += "    part " + text(part->name()) + " [" + std::to_string(part->start()) + ", " +
                       std::to_string(part->end()) + ") group " + text(part->group()) + options(part) + "\n";
            }
        }
    }
    for (const Track *track : song->tracks()->items()) {
        out += "track " + text(track->name()) + " | " + text(track->audioType()) + " | order " +
               std::to_string(track->order());
        if (audioLocation)
            out += " | " + text(track->audioFile()) + " @ " + std::to_string(track->offset());
        out += options(track) + "\n";
    }
    for (const Image *image : song->images()->items()) {
        const RefCountBuffer *data = image->data();
        // The hex text catches any changed byte, while the size printed next to it comes from the
        // decoded picture, such as "4x3".
        const QByteArray bytes(reinterpret_cast<const char *>(data->data()), qsizetype(data->size()));
        out += "image " + text(image->name()) + " | " + bytes.toHex().toStdString() + " | " +
               std::to_string(image->toImage().width()) + "x" + std::to_string(image->toImage().height()) +
               options(image) + "\n";
    }
    for (const Mix *mix : song->mixes()->items()) {
        out += "mix " + text(mix->name()) + " | " + text(mix->creator()) +
               (mix->isBuiltIn() ? " | built in" : " | saved") + options(mix) + "\n";
        for (const MixTrack *mixTrack : mix->mixTracks()->items()) {
            out += "  mix track " + text(mixTrack->name()) + options(mixTrack) + "\n";
            for (const Automation *automation : mixTrack->automations()->items()) {
                out += "    automation " + text(automation->name()) + options(automation) + ":";
                const Levels *levels = automation->levels();
                // Compared as stored numbers on a scale of 10000, since a float like 0.12345f need
                // not come back from a file bit for bit. Points sharing a position are both
                // printed.
                for (U32 i = 0; i < levels->size(); ++i) {
                    out += " " + std::to_string(levels->position(i)) + "=" +
                           std::to_string(storedNumber(levels->value(i), 10000));
                }
                out += "\n";
            }
        }
        for (const MixSection *entry : mix->mixSections()->items()) {
            out += "  entry " + text(entry->name()) + options(entry) + "\n";
            for (const ZelkMap<MixPart> *states : entry->parts()->items()) {
                out += "    states of " + text(states->name()) + ":";
                // Gives for example " v1+ {} v2- {}", where + is on and - is off.
                for (const MixPart *state : states->items())
                    out += " " + text(state->name()) + (state->isOn() ? "+" : "-") + options(state);
                out += "\n";
            }
        }
    }
    return out;
}

} // namespace songfixtures
