/*
 * Builds a song file from a manifest in stages. The stems are opened and their lengths and the
 * section ends checked first; then each stem is appended to one temporary audio file, and a Track
 * is made that points at its place there. The song is written under a temporary name, read back,
 * and only then moved to the output path. The list of stems runs parallel to the manifest's
 * tracks, so an error in a stem can name the manifest field it came from.
 */
#include "songbuilder.h"

#include "base/virtualfile.h"
#include "manifestreader.h"
#include "outputfile.h"
#include "progress.h"
#include "songfile/songbinary.h"
#include "stem.h"
#include "timeformat.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Positions in a song file are signed 32-bit byte counts.
constexpr qint64 MAX_AUDIO_BYTES = 0x7fffffff - (64 << 20);

// Opens the stems in track order, so that stems[i] belongs to manifest.tracks[i]; checkLengths and
// build index both lists by the same number.
std::vector<std::unique_ptr<Stem>> openStems(const Manifest &manifest)
{
    std::vector<std::unique_ptr<Stem>> stems;
    for (const ManifestTrack &track : manifest.tracks) {
        try {
            stems.push_back(std::make_unique<Stem>(track.stem, track.copy));
        } catch (const ZelkError &error) {
            throw manifest.error(track.field + ".stem", error.message());
        }
    }
    return stems;
}

// Every track is one recording of the whole song: the stems must agree in length.
U32 checkLengths(const Manifest &manifest, const std::vector<std::unique_ptr<Stem>> &stems)
{
    U32 longest = 0, shortest = 0xffffffff;
    for (const auto &stem : stems) {
        longest = std::max(longest, stem->frames());
        shortest = std::min(shortest, stem->frames());
    }
    // Stems of 1000 and 900 frames give 1000 when the manifest pads; without padding they throw,
    // and the message lists both lengths.
    if (longest == shortest || manifest.pad)
        return longest;
    QStringList lengths;
    for (std::size_t i = 0; i < stems.size(); ++i)
        lengths << QString("  %1 (track \"%2\"): %3")
                       .arg(stems[i]->path(), manifest.tracks[i].name,
                            TimeFormat::frames(stems[i]->frames()));
    throw ZelkError(manifest.file +
                  ": the stems differ in length; every stem must be a recording of the whole "
                  "song (set \"pad\": true to pad shorter stems with silence):\n" +
                  lengths.join("\n"));
}

void checkSections(const Manifest &manifest, U32 recording)
{
    for (Section *section : manifest.song->sections()->items()) {
        // Summed in 64 bits, since 4294967000 + 1000 would wrap to 704 in 32 bits and pass the
        // test. A section may end exactly where the recording does.
        const quint64 end = static_cast<quint64>(section->position()) + section->length();
        if (end > recording)
            throw manifest.error("sections", QString("section \"%1\" ends at %2, beyond the end of the "
                                                       "recordings at %3")
                                                   .arg(section->name(), TimeFormat::frames(U32(end)),
                                                        TimeFormat::frames(recording)));
    }
}

} // namespace

QString SongBuilder::build(const QString &manifestPath, const QString &output, const Settings &settings,
                           Progress &progress)
{
    Manifest manifest = ManifestReader::read(manifestPath);
    const float quality = settings.quality.value_or(manifest.quality);
    std::vector<std::unique_ptr<Stem>> stems = openStems(manifest);
    const U32 frames = checkLengths(manifest, stems);
    checkSections(manifest, frames);

    // The tracks refer to the audio file in this directory, so it has to live until writeSong is
    // done; it is deleted when build returns or throws.
    QTemporaryDir work;
    if (!work.isValid())
        throw ZelkError("Unable to make a temporary directory: " + work.errorString());
    const QString audioPath = work.filePath("audio.ogg");
    QFile audio(audioPath);
    if (!audio.open(QIODevice::WriteOnly))
        throw ZelkError("Unable to write " + audioPath + ": " + audio.errorString());

    Song *song = manifest.song.get();
    for (std::size_t i = 0; i < stems.size(); ++i) {
        ManifestTrack &track = manifest.tracks[i];
        Stem &stem = *stems[i];
        // The position before writing becomes the track's offset: if the first stem takes 5000
        // bytes, the second starts at 5000.
        const qint64 offset = audio.pos();
        progress.begin(QString("%1 %2 (%3)")
                           .arg(stem.copiesBytes() ? "Copying" : "Encoding", track.name, stem.description()));
        qint64 bytes;
        try {
            bytes = stem.write(audio, frames, quality, [&](double f) { progress.update(f); });
        } catch (const ZelkError &error) {
            progress.end();
            throw manifest.error(track.field + ".stem", error.message());
        }
        progress.end();
        if (bytes == 0)
            throw manifest.error(track.field + ".stem", stem.path() + ": holds no audio data");
        // The limit is 2147483647 - 67108864 = 2080374783 bytes. Passing this test also means that
        // the offset fits the cast to U32 below.
        if (offset + bytes > MAX_AUDIO_BYTES)
            throw ZelkError(manifest.file + ": the audio of the song exceeds the 2 GB a song file can hold");
        auto *made = new Track(track.name, audioPath, "vorbis", static_cast<U32>(offset), track.order);
        // The manifest gives up its options to the track here. The measured length must be set
        // afterwards, as it goes into those same options.
        made->setOptions(track.options.release());
        made->options()->set("file_length", QString::number(bytes));
        song->tracks()->add(made);
    }
    // Buffered bytes may fail to reach the disk only now, so the result is checked; the file must
    // be complete before writeSong runs.
    if (!audio.flush())
        throw ZelkError("Unable to write " + audioPath + ": " + audio.errorString());
    audio.close();
    song->complete();

    OutputFile out(output);
    writeSong(out.temporaryPath(), song, SAVE_CHAINED);
    // What the player will read: refuse to put a file in place that does not read back.
    std::unique_ptr<Song> check(readSong(out.temporaryPath()));
    out.commit();

    // The counts come from the song as read back, and the size needs the file at its final path,
    // so this follows commit().
    return QString("Wrote %1: %2 tracks, %3 sections, %4 mixes, %5 images, %6, %7 bytes")
        .arg(output)
        .arg(check->tracks()->size())
        .arg(check->sections()->size())
        .arg(check->mixes()->size())
        .arg(check->images()->size())
        .arg(TimeFormat::frames(frames))
        .arg(QFileInfo(output).size());
}
