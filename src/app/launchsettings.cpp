/*
 * Turns the process's arguments into a LaunchSettings and supplies the texts for the switches that
 * only print. parseLaunchSettings walks the arguments once for switches, jobs and file names, then
 * readExportOptions walks them again for the export options, which the first walk merely steps
 * over. The returned LaunchRequest tells the entry point whether to print something and stop or to
 * go on with the settings. Values are mostly stored as given, and the batch job checks them when
 * it uses them.
 */
#include "app/launchsettings.h"

#include "app/buildinfo.h"
#include "base/logger.h"
#include "base/version.h"

#include <QFileInfo>

// The entry point fills this object and passes it on by reference. The functions here work on the
// object they are given and do not touch this one by name.
LaunchSettings theLaunchSettings;

namespace {

// ---- Export options
// "-format NAME", "-quality N", "-tempo PERCENT", "-pitch SEMITONES" and "-loudness LUFS", read apart from
// the other switches: each takes the argument after it (the main reading ignores both and their values).
void readExportOptions(LaunchSettings &settings, const QStringList &arguments)
{
    // Starts at 1 to pass over the program's name and stops one short of the end, so
    // arguments[++i] always exists. For "zelk -format ogg -quality 8", i = 1 takes "ogg", i = 3
    // takes "8", and the loop ends. A repeated option keeps its last value. Numbers stay text
    // here, so that the export job can name the option and quote the value when it rejects one.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-format")
            settings.exportFormat = arguments[++i];
        else if (arguments[i] == "-quality")
            settings.exportQuality = arguments[++i];
        else if (arguments[i] == "-tempo")
            settings.exportTempo = arguments[++i];
        else if (arguments[i] == "-pitch")
            settings.exportPitch = arguments[++i];
        else if (arguments[i] == "-loudness")
            settings.exportLoudness = arguments[++i];
    }
}

} // namespace

// A single pass from left to right, in which a switch that needs a value consumes the next
// argument too. "-load" and a bare file name fill the same field, so the later one wins: "zelk
// -load a.zlk b.zlk" opens b.zlk if that file exists. Several jobs may be set at once; choosing
// between them is left to runBatchJob.
LaunchRequest parseLaunchSettings(LaunchSettings &settings, const QStringList &arguments,
                                  const QString &executablePath)
{
    // Starts from the defaults, so nothing from an earlier call survives, in particular no entries
    // in the mute and solo lists, which are only ever appended to below.
    settings = LaunchSettings();
    const QString invokedName = arguments.isEmpty() ? QString() : arguments.first();
    // The text may be anywhere in either string, folder names included: "/opt/art-editor/zelk"
    // selects art mode as well. Plain assignment is enough for the flags because they were just
    // reset; the switches below add their bits with |= and so keep this one.
    if (invokedName.contains("art-editor") || executablePath.contains("art-editor")) {
        settings.artMode = true;
        settings.saveFlags = SAVE_CHAINED;
    }

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // The printing switches return at once, so the first of them decides: "-version --version"
        // gives PrintVersion. Settings read so far stay filled in, but the export options are
        // still empty, since their pass comes after the loop.
        if (argument == "-version" || argument == "-v")
            return LaunchRequest::PrintVersion;
        if (argument == "--version")
            return LaunchRequest::PrintBuild;
        if (argument == "-h" || argument == "-help" || argument == "--help")
            return LaunchRequest::PrintHelp;
        if (argument == "-debug") {
            settings.debug = true;
        } else if (argument == "-art") {
            // Has the same effect as an executable named for the art editor, but the flag is
            // added, so an earlier "-xml" keeps its bit.
            settings.artMode = true;
            settings.saveFlags |= SAVE_CHAINED;
        } else if (argument == "-chain") {
            settings.saveFlags |= SAVE_CHAINED;
        } else if (argument == "-xml") {
            settings.saveFlags |= SAVE_XML;
        } else if (argument == "-savebutton") {
            settings.saveButton = true;
        } else if (argument == "-xmloffset" || argument == "-load" || argument == "-save" ||
                   argument == "-export" || argument == "-export-stems" || argument == "-slice" ||
                   argument == "-mix" || argument == "-mute" || argument == "-solo") {
            // The break leaves only the loop. What was read before it stays valid, the export
            // options are still collected, and the result is still Run.
            if (i + 1 >= arguments.size()) {
                Logger::getLogger("zelk").warn("Ignoring " + argument + ": it needs a value after it");
                break;
            }
            // The next argument is the value whatever it looks like: "-mute -solo" mutes a track
            // called "-solo", and "-load -v" names a file instead of printing the version.
            const QString &value = arguments[++i];
            if (argument == "-xmloffset") {
                bool ok = false;
                // Decimal digits only. For text such as "0x10" ok is false and the field keeps its
                // value, which is 0 unless an earlier "-xmloffset" set it.
                const U32 offset = value.toUInt(&ok, 10);
                if (ok)
                    settings.xmlOffset = offset;
            } else if (argument == "-load") {
                settings.loadFile = value;
            } else if (argument == "-save") {
                settings.save = true;
                settings.saveFile = value;
            } else if (argument == "-mix") {
                // The name is not checked here, because the mixes are known only once the song is
                // loaded; selectNamedMix does it in the batch job.
                settings.mixName = value;
            } else if (argument == "-mute") {
                // Appends instead of replacing, so "-mute bass -mute drums" leaves both names in
                // the list. The solo list works the same way.
                settings.muteTracks << value;
            } else if (argument == "-solo") {
                settings.soloTracks << value;
            } else if (argument == "-export") {
                settings.export_ = true;
                settings.exportFile = value;
            } else if (argument == "-export-stems") {
                settings.exportStems = true;
                settings.stemsFolder = value;
            } else {
                // Reached for "-slice" alone, as the one switch in the condition above without a
                // branch of its own. A new switch added to that condition also needs a branch
                // here, or it would start the slicing job.
                settings.slice = true;
                settings.sliceFile = value;
            }
        } else if (argument == "-format" || argument == "-quality" || argument == "-tempo" ||
                   argument == "-pitch" || argument == "-loudness") {
            // Read by readExportOptions; its value is no file to open either.
            ++i;
        } else if (QFileInfo(argument).isFile()) {
            // How file managers and people open a song: "zelk song.zlk".
            settings.loadFile = argument;
        } else {
            // A typo must not open a window without a word.
            Logger::getLogger("zelk").warn(
                "Ignoring \"" + argument +
                "\": neither an option nor an existing file (zelk --help lists the options)");
        }
    }
    // Runs on the same full argument list, so the export options may stand before or after the job
    // they belong to.
    readExportOptions(settings, arguments);
    return LaunchRequest::Run;
}

QString versionLine()
{
    // The four values are put in by one arg call, which replaces all placeholders together, so a
    // per cent sign inside a value is not taken for another placeholder. The line break belongs to
    // the text because the entry point writes it with fputs, which adds none.
    return QString("Zelk %1 %2 %3 %4\n").arg(ZELK_VERSION, ZELK_BUILD_DATE, ZELK_BUILD_TIME, ZELK_BUILD_KIND);
}

QString buildLine()
{
    // Printed right after versionLine for "--version", so it ends its own line as well.
    return QString("Build %1\n").arg(ZELK_BUILD_DESCRIPTION);
}

QString usageText()
{
    // Adjacent literals join into one string, so each line needs its own \n. The text goes through
    // neither arg nor printf, and its per cent signs are therefore written singly. The ranges and
    // defaults given here are copies of what the export code enforces and have to be kept in step
    // with it by hand, as does the list of switches with parseLaunchSettings.
    return "Usage: zelk [options] [FILE.zlk]\n"
           "Without a job, opens the player window (with the song or mix FILE.zlk or -load names,\n"
           "or the song this player carries).\n"
           "\n"
           "Jobs (run without a window; the exit code is 0 when the job worked, 1 when not):\n"
           "  -export FILE.wav   render a mix of the song to a WAV file (44,100 Hz, 16-bit stereo);\n"
           "                     .flac, .ogg, .opus and .mp3 files are encoded in those formats;\n"
           "                     - writes to standard output\n"
           "  -export-stems DIR  render each track of a mix to its own file in the folder DIR,\n"
           "                     named after the track (before the mix's limiter; WAV unless\n"
           "                     -format says otherwise)\n"
           "  -save FILE.zlk     save the song: a mix file of the mix, or with -chain the whole song\n"
           "  -slice FILE        BPM slicing (not available in release builds)\n"
           "\n"
           "Options:\n"
           "  -load FILE.zlk     the song or mix file to open; a player that carries a song opens\n"
           "                     that song when -load is not given\n"
           "  -mix NAME          the mix -export renders and -save writes (a built-in mix or a\n"
           "                     listener's); default: the song's active mix\n"
           "  -mute TRACK        -export leaves the track out (a minus-one); may be repeated\n"
           "  -solo TRACK        -export plays only the soloed tracks; may be repeated\n"
           "  -format NAME       the export's format, whatever the extension: wav (16-bit), wav24,\n"
           "                     flac (16-bit), flac24, ogg (Vorbis), opus or mp3\n"
           "  -quality N         ogg and opus: 0 to 10 (default 6); mp3: the bit rate in kbit/s,\n"
           "                     32 to 320 (default 192)\n"
           "  -tempo PERCENT     -export plays the mix at 50 to 150 % of its tempo, its pitch kept\n"
           "  -pitch SEMITONES   -export moves the mix -12 to +12 semitones, its tempo kept\n"
           "  -loudness LUFS     -export measures the mix's loudness first, then exports it at\n"
           "                     LUFS (-70 to 0; -14 is what streaming services play at) with\n"
           "                     true peaks at most -1 dBTP; the file's tags carry its ReplayGain\n"
           "  -chain             -save writes the whole song with its audio\n"
           "  -art               start the art editor; -save writes the whole song\n"
           "  -xml               -save writes XML (not available in this build)\n"
           "  -savebutton        show the save button whatever the song says\n"
           "  -xmloffset N       accepted for compatibility; unused\n"
           "  -debug             log debug messages to standard error\n"
           "  -v, -version       print the version and stop\n"
           "  --version          print the version and the build (git revision and date) and stop\n"
           "  -h, -help, --help  print this text and stop\n"
           "\n"
           "Example: zelk -export album.wav -mix Album song.zlk\n"
           "         zelk -export minus-bass.wav -mute bass song.zlk\n";
}
