#include "zelksongcommand.h"

#include "base/embeddedsong.h"
#include "base/platform.h"
#include "base/virtualfile.h"
#include "model/song.h"
#include "progress.h"
#include "songbuilder.h"
#include "songfile.h"
#include "songinfo.h"
#include "unpacker.h"

#include <QDir>
#include <QFileInfo>

namespace {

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
    Arguments(const QStringList &arguments, const QStringList &flags, const QStringList &valued)
    {
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString &a = arguments[i];
            if (a.startsWith("-") && a.size() > 1) {
                if (flags.contains(a)) {
                    _options[a] = QString();
                } else if (valued.contains(a)) {
                    if (i + 1 >= arguments.size())
                        throw UsageError(a + " needs a value");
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
        if (_positional.size() != names.size())
            throw UsageError("expected " + names.join(" ") +
                             (_positional.size() > names.size() ? ", found extra arguments" : ""));
        return _positional;
    }

private:
    QStringList _positional;
    QMap<QString, QString> _options;
};

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}

int build(const QStringList &arguments, FILE *out)
{
    const Arguments args(arguments, {"--quiet", "-q"}, {"-o", "--output", "--quality"});
    const QString manifest = args.positional({"MANIFEST"})[0];
    QString output = args.has("-o") ? args.value("-o") : args.value("--output");
    if (output.isEmpty())
        throw UsageError("build needs the output file: -o SONG.zlk");
    SongBuilder::Settings settings;
    if (args.has("--quality")) {
        bool ok = false;
        const float quality = args.value("--quality").toFloat(&ok);
        if (!ok || quality < -0.1f || quality > 1.0f)
            throw UsageError("--quality takes a number from -0.1 to 1");
        settings.quality = quality;
    }
    const bool quiet = args.has("--quiet") || args.has("-q");
    Progress progress(!quiet);
    const QString summary = SongBuilder::build(manifest, output, settings, progress);
    if (!quiet)
        print(out, summary + "\n");
    return ZelkSongCommand::OK;
}

int info(const QStringList &arguments, FILE *out)
{
    const Arguments args(arguments, {"--json"}, {});
    const QString file = args.positional({"SONG"})[0];
    if (args.has("--json")) {
        const QByteArray json = SongInfo::json(file);
        std::fwrite(json.constData(), 1, json.size(), out);
        std::fflush(out);
    } else {
        print(out, SongInfo::text(file));
    }
    return ZelkSongCommand::OK;
}

int unpack(const QStringList &arguments, FILE *out, FILE *err)
{
    const Arguments args(arguments, {"--quiet", "-q"}, {});
    const QStringList files = args.positional({"SONG", "DIR"});
    QStringList warnings;
    Unpacker::unpack(files[0], files[1], &warnings);
    for (const QString &warning : warnings)
        print(err, "zelk-song: warning: " + warning + "\n");
    if (!args.has("--quiet") && !args.has("-q"))
        print(out, "Unpacked " + files[0] + " into " + files[1] + "\n");
    return ZelkSongCommand::OK;
}

QString defaultPlayer()
{
    const QString self = executablePathFromSystem();
    return self.isEmpty() ? QString() : QFileInfo(self).absoluteDir().filePath("zelk");
}

int embed(const QStringList &arguments, FILE *out)
{
    const Arguments args(arguments, {"--quiet", "-q"}, {"-o", "--output", "--player"});
    const QString song = args.positional({"SONG"})[0];
    const QString output = args.has("-o") ? args.value("-o") : args.value("--output");
    if (output.isEmpty())
        throw UsageError("embed needs the output file: -o PLAYER");
    const QString player = args.has("--player") ? args.value("--player") : defaultPlayer();
    if (player.isEmpty() || !QFileInfo(player).isFile())
        throw ZelkError("No player found at " + (player.isEmpty() ? QString("the tool's directory") : player) +
                      "; give the zelk executable with --player PATH");
    if (SongFile::isPlayer(song))
        throw ZelkError(song + " is a player carrying a song; give the song file itself");
    // Only a whole song can play on its own: refuse a mix file or a damaged file now.
    const std::unique_ptr<Song> model = SongFile::read(song);
    if (model->tracks()->size() == 0)
        throw ZelkError(song + " holds no tracks (a mix file?); only a whole song can be embedded");
    embedSong(player, song, output);
    if (!locateEmbeddedSong(output).found)
        throw ZelkError("The song could not be found again in " + output);
    if (!args.has("--quiet") && !args.has("-q"))
        print(out, "Wrote " + output + ": " + player + " carrying " + song + "\n");
    return ZelkSongCommand::OK;
}

} // namespace

QString ZelkSongCommand::usage()
{
    return "Usage:\n"
           "  zelk-song build MANIFEST -o SONG.zlk [--quality Q] [--quiet]\n"
           "      Makes a song file from a manifest (see docs/manifest.md) and its stems.\n"
           "  zelk-song info SONG [--json]\n"
           "      Describes a song file, a mix file or a self-playing player.\n"
           "  zelk-song unpack SONG DIR\n"
           "      Writes DIR/manifest.json, the stems and the images, ready for build.\n"
           "  zelk-song embed SONG -o PLAYER [--player PATH]\n"
           "      Makes a self-playing copy of the player (by default the zelk beside this tool).\n";
}

int ZelkSongCommand::run(const QStringList &arguments, FILE *out, FILE *err)
{
    if (arguments.isEmpty() || arguments[0] == "help" || arguments[0] == "--help" || arguments[0] == "-h") {
        print(arguments.isEmpty() ? err : out, usage());
        return arguments.isEmpty() ? USAGE : OK;
    }
    const QString command = arguments[0];
    const QStringList rest = arguments.mid(1);
    try {
        if (command == "build")
            return build(rest, out);
        if (command == "info")
            return info(rest, out);
        if (command == "unpack")
            return unpack(rest, out, err);
        if (command == "embed")
            return embed(rest, out);
        throw UsageError("unknown command " + command);
    } catch (const UsageError &e) {
        print(err, "zelk-song: " + e.message + "\n\n" + usage());
        return USAGE;
    } catch (const ZelkError &error) {
        print(err, "zelk-song: " + error.message() + "\n");
    }
    return FAILED;
}
