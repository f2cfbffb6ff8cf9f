#include "app/batchjobs.h"

#include "app/launchsettings.h"
#include "base/embeddedsong.h"
#include "base/logger.h"
#include "base/virtualfile.h"
#include "base/zelkerror.h"
#include "doc/zelkdoc.h"
#include "gui/dialogs/zelkdocdialogs.h"
#include "model/song.h"

#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Whether the job's windows can be seen. Without a display (a windowless platform) the
// progress windows would only cost the job the toolkit's widgets, fonts and painting, and
// there is nobody to answer a question.
bool windowsCanBeSeen()
{
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// Runs job on a fresh document and logs its failure; true when it succeeded.
template <class Job> bool runOnDocument(Logger &log, Job job)
{
    bool ok = true;
    {
        ZelkDoc doc(windowsCanBeSeen() ? new ZelkDocDialogs : nullptr);
        try {
            job(doc);
        } catch (const ZelkError &error) {
            log.error("Failure writing song: " + error.message());
            ok = false;
        }
    }
    log.info("Done");
    return ok;
}

// "-load", or else the song this executable carries (empty when it carries none).
QString songToLoad(const LaunchSettings &settings)
{
    if (!settings.loadFile.isEmpty())
        return settings.loadFile;
    const QString self = theFileFactory.executablePath();
    return !self.isEmpty() && locateEmbeddedSong(self).found ? self : QString();
}

// Makes the mix named by "-mix" the one the job renders or saves.
void selectNamedMix(ZelkDoc &doc, const QString &name)
{
    if (name.isEmpty())
        return;
    Song *song = doc.song();
    if (!song->mixes()->find(name)) {
        QStringList names;
        for (Mix *mix : song->mixes()->items())
            names << "\"" + mix->name() + "\"" + (mix->isBuiltIn() ? "" : " (saved)");
        throw ZelkError("No mix named \"" + name + "\" in " + doc.songFileName() +
                        "; its mixes: " + names.join(", "));
    }
    doc.selectMix(name);
}

// Mutes and solos the tracks named by "-mute" and "-solo"; throws for a name the song lacks.
void applyListening(ZelkDoc &doc, const LaunchSettings &settings)
{
    const Song *song = doc.song();
    for (const QStringList *names : {&settings.muteTracks, &settings.soloTracks}) {
        for (const QString &name : *names) {
            if (song->tracks()->find(name))
                continue;
            QStringList tracks;
            for (const Track *track : song->tracks()->items())
                tracks << "\"" + track->name() + "\"";
            throw ZelkError("No track named \"" + name + "\" in " + doc.songFileName() +
                            "; its tracks: " + tracks.join(", "));
        }
    }
    for (const QString &name : settings.muteTracks)
        doc.setTrackMuted(name, true);
    for (const QString &name : settings.soloTracks)
        doc.setTrackSoloed(name, true);
}

// The loudness targets "-loudness" takes: below -70 LUFS the meter's gate hears silence.
constexpr double MIN_LOUDNESS = -70.0;
constexpr double MAX_LOUDNESS = 0.0;

// "-tempo" and "-pitch": whole numbers in their ranges, or a message naming the option.
TempoPitch exportTempoPitch(const LaunchSettings &settings)
{
    const auto read = [](const QString &option, const QString &value, int fallback, int min, int max) {
        if (value.isEmpty())
            return fallback;
        bool ok = false;
        const int number = value.toInt(&ok, 10);
        if (!ok || number < min || number > max)
            throw ZelkError(
                QString("%1 %2: expected a whole number from %3 to %4").arg(option, value).arg(min).arg(max));
        return number;
    };
    TempoPitch tempoPitch;
    tempoPitch.tempo =
        read("-tempo", settings.exportTempo, 100, TempoPitch::MIN_TEMPO, TempoPitch::MAX_TEMPO);
    tempoPitch.pitch = read("-pitch", settings.exportPitch, 0, TempoPitch::MIN_PITCH, TempoPitch::MAX_PITCH);
    return tempoPitch;
}

// "-loudness": a number of LUFS in range, or a message naming the option.
std::optional<double> exportLoudness(const LaunchSettings &settings)
{
    if (settings.exportLoudness.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double lufs = settings.exportLoudness.toDouble(&ok);
    if (!ok || !(lufs >= MIN_LOUDNESS && lufs <= MAX_LOUDNESS))
        throw ZelkError(QString("-loudness %1: expected a loudness in LUFS from %2 to %3")
                            .arg(settings.exportLoudness)
                            .arg(MIN_LOUDNESS)
                            .arg(MAX_LOUDNESS));
    return lufs;
}

} // namespace

void sliceSong(const QString &, const QString &)
{
    Logger::getLogger("zelk.slicer").error("BPM slicing is not enabled in release builds");
}

int runBatchJob(const LaunchSettings &settings)
{
    Logger &log = Logger::getLogger("zelk");
    if (settings.slice) {
        sliceSong(settings.loadFile, settings.sliceFile);
        log.info("Done: press any key");
        std::getchar();
        return 0;
    }
    bool ok = true;
    if (settings.save) {
        ok = runOnDocument(log, [&](ZelkDoc &doc) {
            doc.loadSong(songToLoad(settings), false);
            selectNamedMix(doc, settings.mixName);
            doc.saveSong(settings.saveFile, settings.saveFlags);
        });
    } else if (settings.export_) {
        ok = runOnDocument(log, [&](ZelkDoc &doc) {
            const ExportFormat format =
                ExportFormat::choose(settings.exportFile, settings.exportFormat, settings.exportQuality);
            const TempoPitch tempoPitch = exportTempoPitch(settings);
            const std::optional<double> loudness = exportLoudness(settings);
            // "-": a reader that goes away makes the writing fail with a message, rather than
            // the signal ending the job without one.
            if (AudioWriter::isStandardOutput(settings.exportFile))
                std::signal(SIGPIPE, SIG_IGN);
            doc.loadSong(songToLoad(settings), true);
            selectNamedMix(doc, settings.mixName);
            applyListening(doc, settings);
            doc.exportAudio(settings.exportFile, format, ZelkDoc::Rendering::AsHeard, tempoPitch, loudness);
        });
    } else if (settings.exportStems) {
        ok = runOnDocument(log, [&](ZelkDoc &doc) {
            const ExportFormat format =
                ExportFormat::choose(QString(), settings.exportFormat, settings.exportQuality);
            // Each track at the target would undo the mix's balance.
            if (!settings.exportLoudness.isEmpty())
                throw ZelkError("-loudness applies to -export only, not to -export-stems");
            doc.loadSong(songToLoad(settings), true);
            selectNamedMix(doc, settings.mixName);
            const QStringList files = doc.exportTracks(settings.stemsFolder, format);
            log.info(QString("Wrote %1 tracks to %2").arg(files.size()).arg(settings.stemsFolder));
        });
    }
    // Unlike the interactive player, a script needs to know whether the job worked.
    return ok ? 0 : 1;
}
