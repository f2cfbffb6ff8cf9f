/*
 * Parses the zelk-song command line and runs one command. run() answers help and version requests
 * itself, otherwise finds the name in the commands table and calls that entry's function with the
 * remaining arguments. Each function builds an Arguments from the options it accepts, checks the
 * values, hands the work to classes such as SongBuilder, StemSong or Unpacker, and prints the
 * outcome. Failures travel as exceptions to run(): a UsageError prints the help and gives USAGE, a
 * ZelkError prints its message alone and gives FAILED.
 */
#include "zelksongcommand.h"

#include "base/embeddedsong.h"
#include "base/platform.h"
#include "base/version.h"
#include "base/virtualfile.h"
#include "model/song.h"
#include "songfile.h"
#include "songinfo.h"
#include "songmaker/outputfile.h"
#include "songmaker/progress.h"
#include "songmaker/songbuilder.h"
#include "songmaker/stemsong.h"
#include "unpacker.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A mistake in how the command was typed, kept apart from ZelkError so that run() can add the
// usage text and return a different exit code.
class UsageError
{
public:
    explicit UsageError(const QString &message) : message(message) {}
    QString message;
};

// The command's arguments: positional ones in order, and options with or without a value.
class Arguments
{
public:
    // Sorts the arguments by the two lists a command passes: flags stand alone, valued options
    // take a value. Anything else that begins with "-" is refused, except a lone "-", which counts
    // as positional. An option given twice keeps its last value.
    Arguments(const QStringList &arguments, const QStringList &flags, const QStringList &valued)
    {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &a = arguments[i];
            // Only the long form may carry its value after "=": "-o=x" falls to the next branch
            // and is unknown.
            if (a.startsWith("--") && a.contains('=')) {
                // --quality=0.5
                const QString name = a.section('=', 0, 0);
                if (!valued.contains(name))
                    throw UsageError(flags.contains(name) ? name + " takes no value"
                                                          : "unknown option " + name);
                // Splits at the first "=" only, so "--name=a=b" gives the value "a=b".
                _options[name] = a.section('=', 1);
            } else if (a.startsWith("-") && a.size() > 1) {
                if (flags.contains(a)) {
                    // Flags are stored with a null string, so ask for them with has(); value()
                    // cannot tell a flag that was given from one that was not.
                    _options[a] = QString();
                } else if (valued.contains(a)) {
                    if (i + 1 >= arguments.size())
                        throw UsageError(a + " needs a value");
                    // Takes the next argument whatever it looks like, which lets "--quality -0.1"
                    // work although the value begins with "-". The increment keeps the loop from
                    // reading it again as an option.
                    _options[a] = arguments[++i];
                } else {
                    throw UsageError("unknown option " + a);
                }
            } else {
                _positional << a;
            }
        }
    }

    bool has(const QString &option) const { return _options.contains(option); }
    QString value(const QString &option) const { return _options.value(option); }
    // Exactly count positional arguments, named for the message.
    QStringList positional(const QStringList &names) const
    {
        // The count must match exactly, so callers may index the returned list up to the number of
        // names they passed.
        if (_positional.size() != names.size())
            throw UsageError("expected " + names.join(" ") +
                             (_positional.size() > names.size() ? ", found extra arguments" : ""));
        return _positional;
    }

    // At least one positional argument, named for the message.
    QStringList atLeastOne(const QString &name) const
    {
        if (_positional.isEmpty())
            throw UsageError("expected " + name);
        return _positional;
    }

private:
    QStringList _positional;
    QMap<QString, QString> _options;
};

// Converts to the local 8-bit encoding that a terminal expects. Flushing after each text keeps out
// and err in the order they were written when both go to the same place.
void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void printWarnings(FILE *err, const QStringList &warnings)
{
    for (const QString &warning : warnings)
        print(err, "zelk-song: warning: " + warning + "\n");
}

// One command: what it is called, its help text, and how it runs.
struct Command
{
    const char *name;
    const char *help;
    int (*run)(const QStringList &arguments, FILE *out, FILE *err);
};

// The short form wins when both are given, whatever their order: "--output a -o b" and "-o b
// --output a" both give b. With neither, the result is an empty string.
QString valueOf(const Arguments &args, const QString &shortName, const QString &longName)
{
    return args.has(shortName) ? args.value(shortName) : args.value(longName);
}

// Reads the options that several commands share. A command that does not accept one of them has
// already refused it in Arguments, so here it is merely absent and the default in Settings stays.
SongBuilder::Settings builderSettings(const Arguments &args)
{
    SongBuilder::Settings settings;
    if (args.has("--quality")) {
        bool ok = false;
        const float quality = args.value("--quality").toFloat(&ok);
        // Written as a negated range so that "nan" is refused: it parses as a number, but each
        // comparison with it is false.
        if (!ok || !(quality >= -0.1f && quality <= 1.0f))
            throw UsageError("--quality takes a number from -0.1 to 1");
        settings.quality = quality;
    }
    if (args.has("--jobs") || args.has("-j")) {
        bool ok = false;
        const unsigned jobs = valueOf(args, "-j", "--jobs").toUInt(&ok);
        if (!ok || jobs < 1 || jobs > 256)
            throw UsageError("--jobs takes a number of workers from 1 to 256");
        settings.jobs = jobs;
    }
    settings.strict = args.has("--strict");
    return settings;
}

// The output and the option values are checked before SongBuilder starts, so a mistyped command
// fails before any stem is worked on. Warnings go to err even with --quiet, which silences only
// the progress and the summary.
int build(const QStringList &arguments, FILE *out, FILE *err)
{
    const Arguments args(arguments, {"--quiet", "-q", "--strict"},
                         {"-o", "--output", "--quality", "--jobs", "-j"});
    const QString manifest = args.positional({"MANIFEST"})[0];
    const QString output = valueOf(args, "-o", "--output");
    if (output.isEmpty())
        throw UsageError("build needs the output file: -o SONG.zlk");
    const SongBuilder::Settings settings = builderSettings(args);
    const bool quiet = args.has("--quiet") || args.has("-q");
    Progress progress(!quiet);
    QStringList warnings;
    const QString summary = SongBuilder::build(manifest, output, settings, progress, &warnings);
    printWarnings(err, warnings);
    if (!quiet)
        print(out, summary + "\n");
    return ZelkSongCommand::OK;
}

// Fills StemSong::Settings from the options and lets StemSong do the work. An option that is not
// given leaves its default, and the optional ones are guarded by has() so that an empty value can
// be told from a missing one.
int fromStems(const QStringList &arguments, FILE *out, FILE *err)
{
    const Arguments args(arguments, {"--quiet", "-q", "--strict"},
                         {"-o", "--output", "--bpm", "--sections", "--name", "--manifest", "--jobs", "-j"});
    StemSong::Settings settings;
    settings.inputs = args.atLeastOne("INPUT (a folder of stems, audio files or a stem file)");
    settings.output = valueOf(args, "-o", "--output");
    if (settings.output.isEmpty())
        throw UsageError("from-stems needs the output file: -o SONG.zlk");
    if (args.has("--bpm")) {
        bool ok = false;
        const double bpm = args.value("--bpm").toDouble(&ok);
        // The negated range also refuses "nan", as for --quality.
        if (!ok || !(bpm >= 20 && bpm <= 400))
            throw UsageError("--bpm takes a tempo from 20 to 400 beats a minute");
        settings.bpm = bpm;
    }
    if (args.has("--sections")) {
        const QString sections = args.value("--sections");
        // The words "auto" and "none" come before file names, so a label file with such a name has
        // to be given with a path, such as "./none".
        if (sections == "auto") {
            settings.sections = StemSong::Sections::Auto;
        } else if (sections == "none") {
            settings.sections = StemSong::Sections::None;
        } else if (sections.isEmpty()) {
            throw UsageError("--sections takes auto, none or a label file");
        } else {
            settings.sections = StemSong::Sections::File;
            settings.labelFile = sections;
        }
    }
    if (args.has("--name")) {
        // simplified() trims the ends and reduces each inner run of white space to one space, so a
        // name of spaces alone ends up empty and is refused.
        settings.name = args.value("--name").simplified();
        if (settings.name.isEmpty())
            throw UsageError("--name takes the song's name");
    }
    settings.manifest = args.value("--manifest");
    // Only jobs and strict are carried over, since this command accepts no --quality.
    const SongBuilder::Settings build = builderSettings(args);
    settings.jobs = build.jobs;
    settings.strict = build.strict;
    settings.quiet = args.has("--quiet") || args.has("-q");
    Progress progress(!settings.quiet);
    QStringList report, warnings;
    QString summary;
    // The warnings gathered before a failure may explain it, so they are printed first; the error
    // then goes on to run(), which prints its message after them.
    try {
        summary = StemSong::make(settings, progress, &report, &warnings);
    } catch (const ZelkError &) {
        printWarnings(err, warnings);
        throw;
    }
    printWarnings(err, warnings);
    if (!settings.quiet)
        print(out, report.join("\n") + "\n" + summary + "\n");
    return ZelkSongCommand::OK;
}

// Shares builderSettings() with build, but of its options only --strict is accepted here.
int check(const QStringList &arguments, FILE *out, FILE *err)
{
    const Arguments args(arguments, {"--quiet", "-q", "--strict"}, {});
    const QString manifest = args.positional({"MANIFEST"})[0];
    QStringList warnings;
    const QString summary = SongBuilder::check(manifest, builderSettings(args), &warnings);
    printWarnings(err, warnings);
    if (!args.has("--quiet") && !args.has("-q"))
        print(out, summary + "\n");
    return ZelkSongCommand::OK;
}

int info(const QStringList &arguments, FILE *out, FILE *)
{
    const Arguments args(arguments, {"--json"}, {});
    const QString file = args.positional({"SONG"})[0];
    // The JSON bytes go out as they are. Passing them through print() would convert them to the
    // local encoding, which need not be the one the JSON is in.
    if (args.has("--json")) {
        const QByteArray json = SongInfo::json(file);
        std::fwrite(json.constData(), 1, json.size(), out);
        std::fflush(out);
    } else {
        print(out, SongInfo::text(file));
    }
    return ZelkSongCommand::OK;
}

// Nothing is printed to out until Unpacker has returned, so the "Unpacked" line appears only after
// the directory has been committed.
int unpack(const QStringList &arguments, FILE *out, FILE *err)
{
    const Arguments args(arguments, {"--quiet", "-q"}, {});
    const QStringList files = args.positional({"SONG", "DIR"});
    QStringList warnings;
    Unpacker::unpack(files[0], files[1], &warnings);
    printWarnings(err, warnings);
    if (!args.has("--quiet") && !args.has("-q"))
        print(out, "Unpacked " + files[0] + " into " + files[1] + "\n");
    return ZelkSongCommand::OK;
}

// The player beside an installed tool, else the one of the build tree the tool was built in.
QString defaultPlayer()
{
    QStringList candidates;
    const QString self = executablePathFromSystem();
    if (!self.isEmpty())
        candidates << QFileInfo(self).absoluteDir().filePath("zelk");
#ifdef ZELK_BUILD_TREE_PLAYER
    candidates << QString(ZELK_BUILD_TREE_PLAYER);
#endif
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

// Makes its checks on the player and the song before embedSong() is called, so that a refused
// input does not get as far as writing output. The order also decides which message the user sees
// when several things are wrong.
int embed(const QStringList &arguments, FILE *out, FILE *)
{
    const Arguments args(arguments, {"--quiet", "-q"}, {"-o", "--output", "--player"});
    const QString song = args.positional({"SONG"})[0];
    const QString output = valueOf(args, "-o", "--output");
    if (output.isEmpty())
        throw UsageError("embed needs the output file: -o PLAYER");
    const QString player = args.has("--player") ? args.value("--player") : defaultPlayer();
    // An empty path means that defaultPlayer() found nothing or that --player was given an empty
    // value; the message names the path only when there is one.
    if (player.isEmpty() || !QFileInfo(player).isFile())
        throw ZelkError("No player found at " +
                        (player.isEmpty() ? QString("the tool's directory or in its build tree") : player) +
                        "; give the zelk executable with --player PATH");
    if (SongFile::isPlayer(song))
        throw ZelkError(song + " is a player carrying a song; give the song file itself");
    // Only a whole song can play on its own: refuse a mix file or a damaged file now.
    const std::unique_ptr<Song> model = SongFile::read(song);
    if (model->tracks()->size() == 0)
        throw ZelkError(song + " holds no tracks (a mix file?); only a whole song can be embedded");
    // Any other file would make a copy that does not play.
    if (!SongFile::isZelkExecutable(player))
        throw ZelkError(player + " is not a zelk player; give the zelk executable with --player PATH");
    // Must come before embedSong(), which is given output as its target while it still needs the
    // player and the song as its sources.
    OutputFile::refuseInputs(output, {player, song});
    embedSong(player, song, output);
    // Looks for the song in the finished file, so success is reported only when it can be found
    // there.
    if (!locateEmbeddedSong(output).found)
        throw ZelkError("The song could not be found again in " + output);
    if (!args.has("--quiet") && !args.has("-q"))
        print(out, "Wrote " + output + ": " + player + " carrying " + song + "\n");
    return ZelkSongCommand::OK;
}

// The one list of commands: run() searches it by name and usage() prints the help texts in this
// order. Each help text must end with a newline, because usage() joins them without adding any. A
// new command needs only an entry here and its function above.
const Command commands[] = {
    {"build",
     "  zelk-song build MANIFEST -o SONG.zlk [--quality Q] [--jobs N] [--strict] [--quiet]\n"
     "      Makes a song file from a manifest (see docs/manifest.md) and its stems. Stems\n"
     "      that need encoding are encoded in parallel, N at a time (default: one per\n"
     "      core); the file is the same whatever N. --quality (-0.1 to 1) overrides the\n"
     "      manifest's; --strict makes warnings errors.\n",
     build},
    {"from-stems",
     "  zelk-song from-stems INPUT... -o SONG.zlk [--bpm N] [--sections auto|none|FILE]\n"
     "                       [--name NAME] [--manifest OUT.json] [--jobs N] [--strict] [--quiet]\n"
     "      Makes a song from a folder of stems, several audio files (WAV, AIFF, FLAC,\n"
     "      Ogg, Opus, MP3, M4A) or one stem file (.stem.mp4: the mix, then a track a\n"
     "      stream). Finds the tempo (or takes --bpm), the bars and the sections where\n"
     "      the music changes (--sections none: one section; FILE: the labels an audio\n"
     "      editor exports, START<tab>END<tab>NAME in seconds); a track has a part where\n"
     "      it sounds. Prints what it found, writes the manifest made with --manifest\n"
     "      and builds the song as build does. Files that cannot be read are left out\n"
     "      with the reason (--strict: nothing is written).\n",
     fromStems},
    {"check",
     "  zelk-song check MANIFEST [--strict] [--quiet]\n"
     "      Checks everything build checks (fields, stems readable and of one length,\n"
     "      groups, times, image names) without encoding or writing anything. Exit code\n"
     "      0 when the manifest would build, 1 when not.\n",
     check},
    {"info",
     "  zelk-song info SONG [--json]\n"
     "      Describes a song file, a mix file or a self-playing player.\n",
     info},
    {"unpack",
     "  zelk-song unpack SONG DIR\n"
     "      Writes DIR/manifest.json, the stems and the images, ready for build.\n",
     unpack},
    {"embed",
     "  zelk-song embed SONG -o PLAYER [--player PATH]\n"
     "      Makes a self-playing copy of the player (by default the zelk beside this tool,\n"
     "      or the one of the build tree it was built in).\n",
     embed},
};

} // namespace

QString ZelkSongCommand::usage()
{
    QString text = "Usage:\n";
    for (const Command &command : commands)
        text += command.help;
    text += "  zelk-song --help | --version\n"
            "      COMMAND --help shows one command's usage.\n";
    return text;
}

// The requests that stand in place of a command are answered first, then the command is looked up
// and run. Help that was asked for goes to out with OK, while an empty command line prints the
// same text to err with USAGE, so that a script notices the missing command.
int ZelkSongCommand::run(const QStringList &arguments, FILE *out, FILE *err)
{
    if (arguments.isEmpty() || arguments[0] == "help" || arguments[0] == "--help" || arguments[0] == "-h") {
        print(arguments.isEmpty() ? err : out, usage());
        return arguments.isEmpty() ? USAGE : OK;
    }
    if (arguments[0] == "--version" || arguments[0] == "-v") {
        print(out, QString("zelk-song (Zelk) %1\n").arg(ZELK_VERSION));
        return OK;
    }
    const QString name = arguments[0];
    // Declared outside the try block because the UsageError handler uses it: null there means the
    // name was unknown, and the full usage is shown instead of one command's help.
    const Command *command = nullptr;
    for (const Command &c : commands) {
        if (name == c.name)
            command = &c;
    }
    try {
        if (!command)
            throw UsageError("unknown command " + name);
        const QStringList rest = arguments.mid(1);
        // Looked for before the command parses anything, so "build --help" works without a
        // manifest. It is found at any position, even where an option's value would stand: "build
        // m.json -o -h" prints the help.
        if (rest.contains("--help") || rest.contains("-h")) {
            print(out, QString("Usage:\n") + command->help);
            return OK;
        }
        return command->run(rest, out, err);
    } catch (const UsageError &e) {
        print(err,
              "zelk-song: " + e.message + "\n\n" + (command ? QString("Usage:\n") + command->help : usage()));
        return USAGE;
    } catch (const ZelkError &error) {
        print(err, "zelk-song: " + error.message() + "\n");
    }
    // Reached only after a ZelkError; the other paths have returned by now.
    return FAILED;
}
