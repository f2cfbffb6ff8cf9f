#pragma once

#include "songfile/saveflags.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class LoaderQuestions;
class Prefgroup;
class Song;

// Opens song and mix files as whole songs and saves them. It keeps a registry of the files it
// has seen in the preference store ("Zelk", "prefs"): for each file identifier a group
// groupNameFor(id) holding the file's name ("filename"), its parent's identifier ("parent",
// empty for a song file) and the identifiers of the mix files saved for it (the value names
// of its group "children"). Opening a mix file walks up to the song file and merges every
// registered mix of the song into it. One loader serves one load or save; GUI thread (or a
// batch job). Failures are thrown as ZelkError.
class SongLoader
{
public:
    // saveFlags: SaveFlag bits, used by saveSong. questions answers the loader's questions (not
    // owned); without it nobody is asked, as in a quiet load. Loading reports no progress
    // steps, so the loader takes no progress window.
    explicit SongLoader(int saveFlags, LoaderQuestions *questions = nullptr);
    virtual ~SongLoader();
    SongLoader(const SongLoader &) = delete;
    SongLoader &operator=(const SongLoader &) = delete;

    // The song of a song or mix file with every registered mix merged in, the opened file's
    // mix active, completed so that the player can render it. quiet drops missing mix files
    // without asking. Registers the file. The caller owns the result. A failure's message
    // names the file it concerns ("Aborted" aside: the user cancelled).
    Song *load(const QString &file, bool quiet);
    // The song file at the root of the last successful load.
    QString rootFilename() const { return _rootFilename; }
    // Every file the last load read: the file opened first, then the song file and the mix
    // files merged into it, as the registry names them.
    const QStringList &readFiles() const { return _readFiles; }

    // Writes the whole song as a song file (the save flags must ask for chaining).
    void saveSong(const Song *song, const QString &file);
    // Writes the song's active mix as a mix file under a new identifier and registers it as
    // a child of the song, forgetting older registrations of the same file name.
    void saveMix(const Song *song, const QString &file);

    // "id_" and the identifier's UTF-8 bytes, lower-case letters and digits as they are, every
    // other byte as "_" and two upper-case hex digits: one group per identifier, although the
    // store compares names without case.
    static QString groupNameFor(const QString &id);
    // 32 random lower-case letters.
    static QString newMixId();

    // A file the registry knows.
    struct RegisteredFile
    {
        // Its group in the registry, which names it for forget().
        QString group;
        // Empty for an entry of an older registry, whose group name does not give it back.
        QString id;
        QString file;
        // The group of its song: the song the entry names as parent, or the song that lists it
        // among its children; empty for a song file and for a mix whose song is not known.
        QString songGroup;
    };
    // Every entry of registry with a file name, in the registry's order.
    static std::vector<RegisteredFile> registeredFiles(Prefgroup *registry);
    // Removes the entry of group from registry: a song's with the entries of its mixes, a
    // mix's with its place among its song's children. The files stay as they are.
    static void forget(Prefgroup *registry, const QString &group);

    // At most this many files are read to find the song of a mix that the registry does not
    // know (their headers only).
    static constexpr int MAX_SONG_SEARCH_FILES = 500;
    // The song file with identifier songId in the folders, each searched with its direct
    // subfolders, reading at most MAX_SONG_SEARCH_FILES headers; empty when none is found.
    static QString searchSong(const QString &songId, const QStringList &folders);

private:
    struct Trail;
    // The mix a load makes active: the one the opened file names, of that file's kind.
    struct ActiveMix
    {
        QString name;
        bool builtIn = true;
    };
    using RegistryEdit = std::function<void(Prefgroup *registry)>;

    // Applies change to the registry being read and keeps it for the store.
    void edit(Prefgroup *registry, RegistryEdit change);

    Song *loadById(const QString &fileId, const QString &targetId, Prefgroup *registry, ActiveMix &active,
                   bool quiet, Trail &trail);
    void findFile(const QString &id, Prefgroup *registry);
    // The song of a mix file that the registry does not know: looked for beside the mix and
    // beside the songs it knows, else asked for; registered when found, else thrown.
    void findUnknownSong(const QString &songId, const QString &mixFile, Prefgroup *registry);
    int ask(const QString &text, const QStringList &buttons, int defaultButton);

    QString _rootFilename;
    QStringList _readFiles;
    // The file being read, named in a failure whose message does not name it.
    QString _reading;
    int _saveFlags;
    LoaderQuestions *_questions;
    // The changes of the load in progress, laid onto the store at its end.
    std::vector<RegistryEdit> _edits;
};
