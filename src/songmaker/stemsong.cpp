/*
 * Turns a set of stems into a song in two halves joined by a JSON manifest. make() collects the
 * stems, refuses output paths that are inputs, has tempo and sections analysed, and hands the
 * result to manifest(), which only builds JSON. That JSON is then parsed and given to SongBuilder,
 * whether or not it was also saved, so the song comes from the same text a saved manifest holds.
 * The strict and path checks come before the first write.
 */
#include "songmaker/stemsong.h"

#include "songmaker/manifestreader.h"
#include "songmaker/outputfile.h"
#include "songmaker/progress.h"
#include "songmaker/songbuilder.h"
#include "songmaker/timeformat.h"
#include "stems/labelfile.h"
#include "stems/stemanalysis.h"
#include "stems/stemset.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <chrono>

namespace {

// Minutes, then seconds padded to four characters with one decimal: 62.5 seconds give 1 minute and
// a remainder of 2.5, shown as "1:02.5".
QString seconds(long long frames)
{
    const double s = static_cast<double>(frames) / StemSet::RATE;
    const int minutes = static_cast<int>(s / 60);
    return QString("%1:%2").arg(minutes).arg(s - minutes * 60, 4, 'f', 1, QChar('0'));
}

// The fixed two decimals guarantee a point, so stripping trailing zeros can't eat into the whole
// part: 120.00 becomes "120" and 127.50 "127.5".
QString bpmText(double bpm)
{
    return QString::number(bpm, 'f', 2).remove(QRegularExpression("\\.?0+$"));
}

} // namespace

QJsonObject StemSong::manifest(const StemSet &stems, const StemStructure &structure, const QString &name,
                               const QString &manifestDir)
{
    QJsonObject song;
    song.insert("format", 1);
    song.insert("name", name);
    // Mix files find their song by its identifier: a new song gets a new one.
    song.insert("identifier", name.simplified().toLower().replace(' ', '-').left(40) + "-" +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    QJsonObject options;
    options.insert("bpm", bpmText(structure.bpm));
    // Four beats to the bar is left unsaid; 3 is written as the string "3", since these options
    // hold text.
    if (structure.beatsPerBar != 4)
        options.insert("beats_per_bar", QString::number(structure.beatsPerBar));
    options.insert("Export Audio", "enabled");
    options.insert("Save", "enabled");
    song.insert("options", options);
    // A warning from collecting, or one track whose length differs from the set's, turns padding
    // on; with equal lengths and no warnings the key is absent.
    if (!stems.warnings.isEmpty() || std::any_of(stems.tracks.begin(), stems.tracks.end(),
                                                 [&](const auto &t) { return t.frames != stems.frames; }))
        song.insert("pad", true);

    QJsonArray tracks;
    for (const StemSet::Stem &stem : stems.tracks) {
        QJsonObject track;
        track.insert("name", stem.name);
        // With a manifest in /songs/a, /songs/a/stems/bass.wav is stored as stems/bass.wav, so the
        // folder can be moved whole.
        track.insert("stem",
                     manifestDir.isEmpty() ? stem.path : QDir(manifestDir).relativeFilePath(stem.path));
        if (stem.container)
            track.insert("stream", stem.stream);
        track.insert("options", QJsonObject{{"track_hue", QString::number(stem.hue)}});
        tracks.append(track);
    }
    song.insert("tracks", tracks);

    QJsonArray sections;
    for (const StemSection &section : structure.sections) {
        QJsonObject s;
        s.insert("name", section.name);
        if (section.label != section.name)
            s.insert("label", section.label);
        // The end is exclusive: a section from 88200 to 176400 has length 88200.
        s.insert("position", static_cast<qint64>(section.start));
        s.insert("length", static_cast<qint64>(section.end - section.start));
        QJsonObject parts;
        for (std::size_t t = 0; t < stems.tracks.size(); ++t) {
            // Only sounding tracks get a part, keyed by track name. A flag list shorter than the
            // track list leaves the remaining tracks without one.
            if (t < section.sounding.size() && section.sounding[t])
                parts.insert(stems.tracks[t].name, QJsonObject());
        }
        s.insert("parts", parts);
        sections.append(s);
    }
    song.insert("sections", sections);
    song.insert("mixes", QJsonArray{QJsonObject{{"name", "Full"}}});
    return song;
}

QString StemSong::make(const Settings &settings, Progress &progress, QStringList *report,
                       QStringList *warnings)
{
    const auto started = std::chrono::steady_clock::now();
    StemSet stems = StemSet::collect(settings.inputs);
    for (const QString &problem : stems.problems)
        *warnings << "left out: " + problem;
    *warnings << stems.warnings;
    // Tested before analysis, so a strict run stops early and writes nothing. The count covers
    // whatever the caller already had in the list.
    if (settings.strict && !warnings->isEmpty())
        throw ZelkError(warnings->join("\n") + QString("\n%1 warning%2, which --strict makes errors")
                                                   .arg(warnings->size())
                                                   .arg(warnings->size() == 1 ? "" : "s"));
    QStringList inputs = stems.inputFiles();
    if (!settings.labelFile.isEmpty())
        inputs << QFileInfo(settings.labelFile).absoluteFilePath();
    // Must precede all writing: an output path that is also a stem or the label file would destroy
    // its own source. The manifest must not land on the song file either.
    OutputFile::refuseInputs(settings.output, inputs);
    if (!settings.manifest.isEmpty())
        OutputFile::refuseInputs(settings.manifest, inputs + QStringList{settings.output});

    StemAnalysis::Settings analysis;
    analysis.bpm = settings.bpm.value_or(0);
    analysis.jobs = settings.jobs;
    if (settings.sections == Sections::None) {
        analysis.sections = StemAnalysis::Sections::None;
    } else if (settings.sections == Sections::File) {
        analysis.sections = StemAnalysis::Sections::Given;
        analysis.given = LabelFile::read(settings.labelFile, stems.frames);
    }
    progress.begin(
        QString("Analysing %1 stem%2").arg(stems.tracks.size()).arg(stems.tracks.size() == 1 ? "" : "s"));
    analysis.progress = [&](double f) {
        progress.update(f);
        return true;
    };
    StemStructure structure;
    try {
        structure = StemAnalysis::analyse(stems, analysis);
    } catch (...) {
        // The progress display is closed on failure too, then the same exception goes on
        // unchanged.
        progress.end();
        throw;
    }
    progress.end();
    // Taken before the build, so the reported time covers collecting and analysing only.
    const double analysed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const QString name = settings.name.isEmpty() ? stems.suggestedName : settings.name;
    for (const StemSet::Stem &stem : stems.tracks)
        *report << QString("Track \"%1\": %2 (%3)")
                       .arg(stem.name, QDir::toNativeSeparators(stem.path), stem.description);
    if (stems.mix)
        *report << QString("Mix (analysed, not a track): %1").arg(stems.mix->description);
    *report << QString("Tempo: %1 bpm%2, %3 bars, %4 long")
                   .arg(bpmText(structure.bpm), settings.bpm ? " (given)" : "")
                   .arg(structure.downbeats.size())
                   .arg(seconds(stems.frames));
    for (const StemSection &section : structure.sections) {
        QStringList silent;
        for (std::size_t t = 0; t < stems.tracks.size(); ++t) {
            if (!section.sounding[t])
                silent << stems.tracks[t].name;
        }
        *report << QString("Section \"%1\": %2 to %3%4")
                       .arg(section.name, seconds(section.start), seconds(section.end),
                            silent.isEmpty() ? QString() : ", silent: " + silent.join(", "));
    }
    *report << QString("Analysed in %1 s").arg(analysed, 0, 'f', 1);

    QString manifestPath = settings.manifest;
    const QString manifestDir = manifestPath.isEmpty() ? QString() : QFileInfo(manifestPath).absolutePath();
    const QByteArray json =
        QJsonDocument(manifest(stems, structure, name, manifestDir)).toJson(QJsonDocument::Indented);
    if (!manifestPath.isEmpty()) {
        OutputFile out(manifestPath);
        QFile file(out.temporaryPath());
        // write() may only fill a buffer, so flush() is needed to notice a full disk. A throw here
        // skips commit().
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.flush())
            throw ZelkError("Unable to write " + manifestPath + ": " + file.errorString());
        file.close();
        out.commit();
    } else {
        // The parser takes a path even when no manifest is saved; this one lies in the song's
        // folder and is not created.
        manifestPath = QFileInfo(settings.output).absoluteDir().filePath("from-stems");
    }
    Manifest made = ManifestReader::parse(json, manifestPath);
    // That made-up path is no real input, so it is dropped before the build.
    if (settings.manifest.isEmpty())
        made.inputs.removeAll(made.file);
    SongBuilder::Settings build;
    build.jobs = settings.jobs;
    build.strict = settings.strict;
    return SongBuilder::build(std::move(made), settings.output, build, progress, warnings);
}
