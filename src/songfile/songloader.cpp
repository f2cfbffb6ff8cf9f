/*
 * Loads a song together with its mixes and keeps the registry, a preference tree that links files
 * by identifier, in step with what is found on disk. A load registers the opened file, climbs the
 * parent entries to the root song, then reads down again through the lists of children, merging
 * each mix into the song. Registry changes made on the way go through edit(), which applies them
 * to the load's own copy and records them, so that load() can replay them on the store at the end.
 * Files that have moved are searched for or asked about, and the step is then tried again. Saving
 * a mix writes its file first and then replaces the registrations of that path; saving a song
 * leaves the registry alone.
 */
#include "songfile/songloader.h"

#include "base/binarystream.h"
#include "base/logger.h"
#include "base/replacingfile.h"
#include "base/settingsstore.h"
#include "base/virtualfile.h"
#include "base/zelkassert.h"
#include "model/song.h"
#include "prefs/preferences.h"
#include "songfile/loaderquestions.h"
#include "songfile/songbinary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <memory>

namespace {

const char TITLE[] = "Zelk";

Logger &logger()
{
    // A local static is set up on the first call, so the logger is looked up once and does not
    // depend on the order in which global objects are constructed.
    static Logger &songLoaderLogger = Logger::getLogger("zelk.songloader");
    return songLoaderLogger;
}

// Used where the constructor is given no questions object, so that _questions is never null and
// needs no test before a call.
NoLoaderQuestions nobody;

// A message written for the user that says all there is to say: passed on as it is.
class WholeMessage : public ZelkError
{
public:
    using ZelkError::ZelkError;
};

// The pointer is dereferenced untested: callers check first that the entry exists.
QString text(const Prefvalue *value)
{
    return QString::fromUtf8(value->toText());
}

// Group names are compared without regard to case, like the preference tree's names.
QString nodeKey(const QString &groupName)
{
    return groupName.toUpper();
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// An identifier as a preference name that no other identifier shares, although the store
// compares names without case: lower-case letters and digits (not in front) stand for
// themselves, every other byte of the UTF-8 form is "_" and two upper-case hex digits.
QString encodeId(const QString &id)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = id.toUtf8();
    QByteArray name;
    name.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Without the cast, a byte above 127 would be negative where char is signed, and the shift
        // would index in front of the hex table.
        const auto c = static_cast<unsigned char>(bytes[i]);
        // "7bX" becomes "_37b_58": the leading digit and the capital are escaped, the "b" stays.
        // Since "_" itself is escaped too (as "_5F"), an underscore in the result always begins an
        // escape.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9' && i > 0)) {
            name.append(char(c));
        } else {
            name.append('_');
            name.append(hex[c >> 4]);
            name.append(hex[c & 15]);
        }
    }
    return QString::fromLatin1(name);
}

// The identifier of a child entry. Older registries named children by the identifier itself
// (letters, digits and "_"): what is not an escape stands for itself.
QString decodeId(const QByteArray &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        // Two hex digits must follow within the name: "_41b" gives "Ab", while the underscores of
        // "my_song" and of a trailing "_4" are kept as they are.
        if (name[i] == '_' && i + 2 < name.size() && isHexDigit(name[i + 1]) && isHexDigit(name[i + 2])) {
            bytes.append(char(QByteArray::fromHex(name.mid(i + 1, 2)).at(0)));
            // Together with the loop's own step this passes over all three characters of the
            // escape.
            i += 2;
        } else {
            bytes.append(name[i]);
        }
    }
    // Converted only once all bytes are together, because one character may span several escapes:
    // "_C3_A9" is a single "é".
    return QString::fromUtf8(bytes);
}

// The group name of older registries, which gave identifiers that differ in case or in
// characters other than letters and digits one group. Read only, where the identifier has no
// group of its own yet.
QString legacyGroupNameFor(const QString &id)
{
    const QByteArray bytes = id.toUtf8();
    // The encoder's array is owned here and freed on return; a null result counts as an empty
    // text.
    std::unique_ptr<char[]> encoded(base64Encode(bytes.constData(), std::size_t(bytes.size())));
    QString name = "group_" + QString::fromLatin1(encoded ? encoded.get() : "");
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        // Standard Base64 of "a" is "YQ==", which gives the group name "group_YQ__". The test for
        // letters and digits is on ASCII ranges, so the result does not depend on the locale.
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            c = '_';
    }
    return name;
}

// Finds the group of an identifier under its present name first and under the older name second;
// null if there is neither. Once createFileGroup has made the new group, the older one is no
// longer consulted for this identifier.
Prefgroup *fileGroup(Prefgroup *registry, const QString &id)
{
    if (Prefgroup *group = registry->group(SongLoader::groupNameFor(id)))
        return group;
    return registry->group(legacyGroupNameFor(id));
}

// Never returns, so callers may use the pointer they have just tested without an else branch.
[[noreturn]] void corruptEntry(const QString &id, const QString &what)
{
    throw ZelkError(
        QCoreApplication::translate("SongLoader", "Corrupt information for UUID: %1 - %2").arg(id, what));
}

// Sets one text entry of a file's group, creating it if needed. A null from createValue is
// reported as a corrupt entry under id, which serves only for the message.
void setString(Prefgroup *group, const char *name, const QString &value, const QString &id)
{
    Prefvalue *node = group->createValue(name);
    if (!node)
        corruptEntry(id, QCoreApplication::translate("SongLoader", "its %1 entry is not a value").arg(name));
    node->setString(value);
}

// Declared ahead because createFileGroup needs it when it carries over an older list of children.
Prefgroup *childrenOf(Prefgroup *group, const QString &id);

// Gives the identifier's group under its present name, making it if necessary. Code that writes to
// a file's entry comes through here, while lookups that must not create anything use fileGroup.
Prefgroup *createFileGroup(Prefgroup *registry, const QString &id)
{
    const QString name = SongLoader::groupNameFor(id);
    // Must be read before createGroup, after which the lookup would succeed for a new group as
    // well and nothing would be carried over.
    const bool existed = registry->group(name);
    Prefgroup *group = registry->createGroup(name);
    if (!group)
        corruptEntry(id, QCoreApplication::translate("SongLoader", "its entry is not a group"));
    // What an older registry held for the identifier moves along.
    if (!existed) {
        // The older group is copied, not removed: it may stand for several identifiers, and the
        // others still find their data there.
        if (Prefgroup *legacy = registry->group(legacyGroupNameFor(id))) {
            for (const char *entry : {"filename", "parent"}) {
                if (const Prefvalue *value = legacy->value(entry))
                    setString(group, entry, text(value), id);
            }
            // The names are taken over as they are, without encoding. decodeId and removeChild
            // accept both forms.
            if (Prefgroup *legacyChildren = legacy->group("children")) {
                Prefgroup *children = childrenOf(group, id);
                for (int i = 0; i < legacyChildren->valueCount(); ++i)
                    children->createValue(legacyChildren->valueAt(i)->name());
            }
        }
    }
    return group;
}

// Creates the list if the group has none, so callers can loop over it at once. Code that only
// wants to look asks for group("children") itself and accepts null.
Prefgroup *childrenOf(Prefgroup *group, const QString &id)
{
    Prefgroup *children = group->createGroup("children");
    if (!children)
        corruptEntry(id, QCoreApplication::translate("SongLoader", "its children entry is not a group"));
    return children;
}

// Registers childId as a child of the group of parentId.
void addChild(Prefgroup *parentGroup, const QString &parentId, const QString &childId, const QString &file)
{
    // A child entry needs a name.
    if (childId.isEmpty())
        throw ZelkError(
            QCoreApplication::translate("SongLoader", "Unusable identifier in file %1: \"\"").arg(file));
    // The name of the value is the whole record: it carries the encoded identifier, and no content
    // is set.
    if (!childrenOf(parentGroup, parentId)->createValue(encodeId(childId)))
        corruptEntry(parentId,
                     QCoreApplication::translate("SongLoader", "child %1 is not a value").arg(childId));
}

// Unlinks a child from its parent's list and leaves the child's own group in place. A missing
// parent, list or entry is no error, which matters when the edit is replayed on a store that has
// changed meanwhile.
void removeChild(Prefgroup *registry, const QString &parentId, const QString &childId)
{
    Prefgroup *parentGroup = fileGroup(registry, parentId);
    Prefgroup *children = parentGroup ? parentGroup->group("children") : nullptr;
    if (!children)
        return;
    Prefvalue *child = children->value(encodeId(childId));
    // An entry from an older registry bears the plain identifier. That is tried only if it can be
    // a preference name at all.
    if (!child && Prefnode::isValidName(childId))
        child = children->value(childId);
    if (child)
        children->removeChild(child);
}

// Records where a file lies and whom it belongs to, overwriting both entries but not the list of
// children. An empty parent marks a song, and it is where the climb in load() ends.
void setFileEntry(Prefgroup *registry, const QString &id, const QString &file, const QString &parent)
{
    Prefgroup *group = createFileGroup(registry, id);
    setString(group, "filename", file, id);
    setString(group, "parent", parent, id);
}

// Drops every registration of file, and the places of those registrations among their
// songs' children.
void forgetFile(Prefgroup *registry, const QString &file)
{
    // Removing a group changes the positions of the others, so the search starts afresh after each
    // removal and ends when no group names the file. Paths are compared as text, exactly as
    // registered.
    for (;;) {
        Prefgroup *found = nullptr;
        for (int i = 0; i < registry->groupCount() && !found; ++i) {
            Prefgroup *group = registry->groupAt(i);
            const Prefvalue *filename = group->value("filename");
            if (filename && text(filename) == file)
                found = group;
        }
        if (!found)
            return;
        // Taken before the removal, as found must not be used afterwards.
        const QString forgotten = nodeKey(QString::fromUtf8(found->name()));
        registry->removeChild(found);
        // Children are listed by identifier, not by group name.
        for (int i = 0; i < registry->groupCount(); ++i) {
            Prefgroup *children = registry->groupAt(i)->group("children");
            if (!children)
                continue;
            // The index moves on only when an entry stays; after a removal the same slot holds an
            // entry not yet looked at.
            for (int j = 0; j < children->valueCount();) {
                Prefvalue *child = children->valueAt(j);
                const QString childId = decodeId(child->name());
                // The removed group may have had either form of name, so the child's identifier is
                // turned into both for the comparison.
                if (nodeKey(SongLoader::groupNameFor(childId)) == forgotten ||
                    nodeKey(legacyGroupNameFor(childId)) == forgotten)
                    children->removeChild(child); // the last child moves into slot j
                else
                    ++j;
            }
        }
    }
}

// Tells whether two paths lead to one file, also through links or relative parts.
bool sameFile(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    const QString canonical = QFileInfo(a).canonicalFilePath();
    // Qt gives an empty canonical path for a file that does not exist. Without the test for empty,
    // two different missing files would count as the same.
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

// What the player needs beyond a merge's completion: a part list for every track in every
// section (an empty one where the file has none).
void completeForPlaying(Song *song)
{
    song->complete();
    const std::vector<Track *> tracks = song->tracks()->items();
    for (Section *section : song->sections()->items()) {
        for (const Track *track : tracks) {
            // The part lists of a section are found by track name, so a track without one gets an
            // empty list under its name.
            if (!section->parts()->find(track->name()))
                section->parts()->add(new ZelkMap<Part>(track->name()));
        }
    }
}

} // namespace

// The files of the load in progress, by group key: those on the way down from the root
// (one of them listed again below itself is a cycle) and all those merged so far.
struct SongLoader::Trail
{
    // A stack: loadById appends its file's key and takes it off again on leaving.
    QStringList loading;
    // Only grows during one attempt; load() starts each attempt with a new Trail.
    QSet<QString> loaded;
};

// With saveFlags of 0 a mix is joined to its song and the root song is loaded; with other flags
// the opened file itself is taken as the root. The questions object is not owned and must outlive
// the loader.
SongLoader::SongLoader(int saveFlags, LoaderQuestions *questions)
    : _saveFlags(saveFlags), _questions(questions ? questions : &nobody)
{}

SongLoader::~SongLoader() = default;

// Applies a change to the load's copy of the registry and keeps it for the store. As it runs a
// second time on another tree, a change must capture its data by value and look up its groups from
// the root it is given, never hold a pointer to a node.
void SongLoader::edit(Prefgroup *registry, RegistryEdit change)
{
    change(registry);
    _edits.push_back(std::move(change));
}

// "A1" gives "id__411". The prefix sets these names apart from the older "group_" ones, and
// registeredFiles relies on it to get the identifier back.
QString SongLoader::groupNameFor(const QString &id)
{
    return "id_" + encodeId(id);
}

// Draws 32 letters from the system's random generator. With lower-case letters only, encodeId
// leaves the identifier unchanged.
QString SongLoader::newMixId()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz";
    QString id;
    for (int i = 0; i < 32; ++i)
        id += QChar(letters[QRandomGenerator::system()->bounded(26)]);
    return id;
}

// Returns the position of the chosen button in the list, which callers compare with 0 or 1.
int SongLoader::ask(const QString &text, const QStringList &buttons, int defaultButton)
{
    return _questions->warning(TITLE, text, buttons, defaultButton);
}

// The caller owns the returned song; failures are thrown. quiet silences only the question about a
// missing mix: a missing root song is still asked about if the questions object can answer.
Song *SongLoader::load(const QString &file, bool quiet)
{
    logger().info("Attempting to load new song: " + file);
    // The requested file must stay first in this list, as loadById resets _reading from it.
    _readFiles = {file};
    // Names the file being worked on, for the handler below to put in front of a message that
    // mentions none.
    _reading = file;
    try {
        if (file.endsWith(".xml"))
            throw ZelkError(QCoreApplication::translate("SongLoader", "XML support not enabled"));
        std::unique_ptr<ZlkHeader> header(readHeader(file));
        const QString id = header->uuid();
        const QString parent = header->parentUuid();

        Preferences registry;
        if (!registry.loadRegistry(PREFS_COMPANY, PREFS_PRODUCT))
            logger().warn("Unable to load preferences");
        // A loader may be used again, and changes recorded by an earlier load must not be replayed
        // now.
        _edits.clear();

        // A mix file makes itself known to its song.
        if (!parent.isEmpty() && _saveFlags == 0) {
            // findUnknownSong comes back only when the song has a group, otherwise it throws, so
            // the edit that follows finds a parent to join.
            if (!fileGroup(&registry, parent))
                findUnknownSong(parent, file, &registry);
            edit(&registry, [parent, id, file](Prefgroup *root) {
                // Gone from the store since it was read: nothing to join.
                if (fileGroup(root, parent))
                    addChild(createFileGroup(root, parent), parent, id, file);
            });
        }
        // Also refreshes the path of a file that was registered before and has been moved since.
        edit(&registry, [id, file, parent](Prefgroup *root) { setFileEntry(root, id, file, parent); });

        QString rootId = id;
        QString rootFile = file;
        if (_saveFlags == 0) {
            QSet<QString> visited;
            // Climbs from the opened file to its song. For a mix M with parent S, the first round
            // moves rootId to S; the second finds S's parent empty and takes its filename as
            // rootFile.
            for (;;) {
                const QString groupName = groupNameFor(rootId);
                // Parents that lead back to an identifier already passed, such as A to B to A,
                // would otherwise keep this loop running forever.
                if (visited.contains(nodeKey(groupName)))
                    throw ZelkError(
                        QCoreApplication::translate("SongLoader",
                                                    "Corrupt parent information: UUID %1 is its own ancestor")
                            .arg(rootId));
                visited.insert(nodeKey(groupName));
                Prefgroup *group = fileGroup(&registry, rootId);
                if (!group)
                    throw ZelkError(
                        QCoreApplication::translate("SongLoader", "Parent information not found: %1")
                            .arg(rootId));
                const Prefvalue *parentValue = group->value("parent");
                if (!parentValue)
                    throw ZelkError(QCoreApplication::translate("SongLoader", "Corrupt parent information"));
                const QString parentId = text(parentValue);
                if (parentId.isEmpty()) {
                    const Prefvalue *filename = group->value("filename");
                    if (!filename)
                        corruptEntry(rootId,
                                     QCoreApplication::translate("SongLoader", "missing filename entry"));
                    rootFile = text(filename);
                    logger().debug("Root filename = " + rootFile);
                    break;
                }
                rootId = parentId;
            }
        }

        std::unique_ptr<Song> song;
        ActiveMix active;
        // Repeats until the root can be read or something is thrown. If the user closes the file
        // dialog without a choice, the registry is unchanged and the question comes again.
        while (!song) {
            // A failed attempt must leave no trace in the next one, so both the active mix and the
            // trail start empty.
            active = ActiveMix();
            try {
                Trail trail;
                song.reset(loadById(rootId, id, &registry, active, quiet, trail));
            } catch (const FileNotFoundException &e) {
                // Only the root's own file gets here: loadById handles its children's.
                if (!_questions->canAnswer())
                    throw;
                const int answer =
                    ask(QCoreApplication::translate(
                            "SongLoader", "You appear to have moved the original ZELK song file\n"
                                          "that this mix was made with.  If it was on a CD, please\n"
                                          "insert it and try again\n\n") +
                            e.filename(),
                        {QCoreApplication::translate("SongLoader", "Find File"),
                         QCoreApplication::translate("SongLoader", "Cancel")},
                        1);
                if (answer != 0)
                    throw ZelkError("Aborted");
                findFile(rootId, &registry);
            }
        }
        // The user may have pointed at the song file in its new place.
        if (Prefgroup *rootGroup = fileGroup(&registry, rootId)) {
            if (const Prefvalue *filename = rootGroup->value("filename"))
                rootFile = text(filename);
        }

        completeForPlaying(song.get());
        // Empty if the opened file held no mixes or no active one; the first mix of the merged
        // song is then played.
        if (active.name.isEmpty()) {
            if (const Mix *first = song->mixes()->first())
                song->setActiveMix(first->name(), first->isBuiltIn());
        } else {
            song->setActiveMix(active.name, active.builtIn);
        }
        if (!song->activeMix())
            throw ZelkError(
                QCoreApplication::translate("SongLoader", "No mix to play in song file: %1").arg(rootFile));

        // Only this load's own changes go to the store, laid onto what it holds now: another
        // job's registrations since the registry was read stay.
        logger().info("Saving preferences");
        // The changes are replayed in the order they were made, since later ones build on groups
        // that earlier ones create. If the store cannot be updated, the load still succeeds with a
        // warning.
        const bool saved =
            Preferences::updateRegistry(PREFS_COMPANY, PREFS_PRODUCT, [this](Preferences &current) {
                for (const RegistryEdit &change : _edits)
                    change(&current);
                return true;
            });
        if (!saved)
            logger().warn("Unable to save preferences");
        // What saves killed before their end left beside these files goes now.
        QSet<QString> folders;
        // Several files often share a folder, and the set makes sure each one is cleaned once.
        for (const QString &read : _readFiles) {
            if (!theFileFactory.isExecutable(read))
                folders.insert(QFileInfo(read).absolutePath());
        }
        for (const QString &folder : folders)
            ReplacingFile::removeStale(folder);
        // Set only at the end, so a failed load leaves the name from the previous one.
        _rootFilename = rootFile;
        return song.release();
    } catch (const ZelkError &error) {
        logger().error("Failed to load new song: " + file + " - " + error.message());
        // Passed on to a box or a job's log, the message must say which file failed.
        const QString &message = error.message();
        // "Aborted" and whole messages pass unchanged, as does a message that already names the
        // file. Others become a plain ZelkError reading "file: message", whereas the bare throw
        // keeps the exception's original type.
        if (message != "Aborted" && !dynamic_cast<const WholeMessage *>(&error) &&
            !message.contains(_reading) && !message.contains(file))
            throw ZelkError(_reading + ": " + message);
        throw;
    }
}

// Reads the file registered for fileId and merges its children into it, calling itself for each.
// targetId is the file the user opened, whose active mix is reported through active.
// FileNotFoundException leaves here only for this file itself. The caller owns the result.
Song *SongLoader::loadById(const QString &fileId, const QString &targetId, Prefgroup *registry,
                           ActiveMix &active, bool quiet, Trail &trail)
{
    Prefgroup *group = fileGroup(registry, fileId);
    if (!group)
        throw ZelkError(
            QCoreApplication::translate("SongLoader", "Unable to find information for UUID: %1").arg(fileId));
    const Prefvalue *filename = group->value("filename");
    if (!filename)
        corruptEntry(fileId, QCoreApplication::translate("SongLoader", "missing filename entry"));
    const QString fileName = text(filename);
    if (fileName.endsWith(".xml"))
        throw ZelkError(QCoreApplication::translate("SongLoader", "XML support not enabled"));
    // If readSong throws, _reading still names this file when load() builds its message; it is set
    // back only after success.
    _reading = fileName;
    std::unique_ptr<Song> song(readSong(fileName));
    _reading = _readFiles.first();
    if (!_readFiles.contains(fileName))
        _readFiles.append(fileName);
    // Asked before the children are merged, while the song still holds only the mixes of its own
    // file.
    if (song->mixes()->size() > 0 && song->uuid() == targetId) {
        if (const Mix *m = song->activeMix())
            active = {m->name(), m->isBuiltIn()};
    }

    const QString key = nodeKey(groupNameFor(fileId));
    // Entered only after the file was read: a missing file is not marked as loaded and can be
    // tried again once it has been found.
    trail.loading.append(key);
    trail.loaded.insert(key);
    // Takes the key off the stack on every way out. Exceptions need this too, because the calling
    // level may catch one and go on with the same trail.
    struct Unwind
    {
        QStringList &loading;
        ~Unwind() { loading.removeLast(); }
    } unwind{trail.loading};

    // A list created here exists only in the load's copy of the registry, since it is not made
    // through edit().
    Prefgroup *children = childrenOf(group, fileId);
    // There is no step in the loop header: i advances after a merge or a skip, but stays when the
    // entry at i is removed.
    for (int i = 0; i < children->valueCount();) {
        const QString childId = decodeId(children->valueAt(i)->name());
        const QString childKey = nodeKey(groupNameFor(childId));
        // Must come before the test for loaded files. Files on the way down are in both
        // collections, so in the other order a cycle would be skipped silently instead of
        // reported.
        if (trail.loading.contains(childKey))
            throw ZelkError(QCoreApplication::translate(
                                "SongLoader", "Corrupt child information: UUID %1 is listed below itself")
                                .arg(childId));
        // Listed twice in a damaged registry: merging it again would change nothing.
        if (trail.loaded.contains(childKey)) {
            ++i;
            continue;
        }
        // Repeats for the same child after "Find File", with the path that findFile may have
        // registered.
        for (;;) {
            try {
                std::unique_ptr<Song> child(loadById(childId, targetId, registry, active, quiet, trail));
                // A mix file carries a mix only: pictures in one would become the song's.
                if (child->images()->size() > 0) {
                    logger().warn("Ignoring the pictures in mix file of UUID " + childId);
                    while (child->images()->size() > 0)
                        child->images()->removeAt(0);
                }
                song->merge(child.get());
                ++i;
                break;
            } catch (const FileNotFoundException &e) {
                // 0 stands for "Continue", so a quiet load, or one that nobody can answer, drops
                // the missing mix from the song's list and goes on.
                int answer = 0;
                if (!quiet && _questions->canAnswer()) {
                    answer = ask(QCoreApplication::translate(
                                     "SongLoader", "You appear to have moved or deleted a mix file that you\n"
                                                   "used in a previous session.\n\n") +
                                     e.filename(),
                                 {QCoreApplication::translate("SongLoader", "Continue"),
                                  QCoreApplication::translate("SongLoader", "Find File")},
                                 0);
                }
                if (answer == 0) {
                    // The group's last value takes slot i and is visited next.
                    edit(registry,
                         [fileId, childId](Prefgroup *root) { removeChild(root, fileId, childId); });
                    break;
                }
                if (answer == 1)
                    findFile(childId, registry);
            }
        }
    }
    return song.release();
}

// Lists the groups that have a filename and works out the song each belongs to. A first pass uses
// the parent entries, a second fills gaps from the lists of children.
std::vector<SongLoader::RegisteredFile> SongLoader::registeredFiles(Prefgroup *registry)
{
    std::vector<RegisteredFile> files;
    // Maps a group key to a position in files; positions stay valid while the vector grows, where
    // pointers would not.
    QHash<QString, qsizetype> byGroup;
    for (int i = 0; i < registry->groupCount(); ++i) {
        Prefgroup *group = registry->groupAt(i);
        const Prefvalue *filename = group->value("filename");
        if (!filename)
            continue;
        RegisteredFile entry;
        entry.group = QString::fromUtf8(group->name());
        // An older group name cannot be turned back into its identifier, so id stays empty for
        // those.
        if (entry.group.startsWith("id_"))
            entry.id = decodeId(group->name().mid(3));
        entry.file = text(filename);
        if (const Prefvalue *parent = group->value("parent"); parent && !parent->toText().isEmpty()) {
            // The name is taken from the group actually found, which may be an older one, so that
            // it can be compared with group names directly.
            if (const Prefgroup *song = fileGroup(registry, text(parent)))
                entry.songGroup = QString::fromUtf8(song->name());
        }
        byGroup.insert(nodeKey(entry.group), qsizetype(files.size()));
        files.push_back(entry);
    }
    // A mix whose entry lost its parent is still linked by its song's children.
    for (const RegisteredFile &song : std::vector<RegisteredFile>(files)) {
        // The dotted name reaches the nested group without creating it; a song without a list
        // gives null, and the loop does not run.
        const Prefgroup *children = registry->group(song.group + ".children");
        for (int i = 0; children && i < children->valueCount(); ++i) {
            const Prefgroup *child = fileGroup(registry, decodeId(children->valueAt(i)->name()));
            const auto at = child ? byGroup.find(nodeKey(QString::fromUtf8(child->name()))) : byGroup.end();
            // Fills a gap only: the child must have a file entry, no song yet, and must not be the
            // listing group itself.
            if (at != byGroup.end() && files[size_t(*at)].songGroup.isEmpty() &&
                *at != byGroup.value(nodeKey(song.group)))
                files[size_t(*at)].songGroup = song.group;
        }
    }
    return files;
}

// Removes a file's group. For a song, the groups of the mixes that belong to it go too; for a mix,
// its place in the song's list. An unknown name does nothing.
void SongLoader::forget(Prefgroup *registry, const QString &group)
{
    Prefgroup *entry = registry->group(group);
    if (!entry)
        return;
    // Collected before anything is removed, as the links between mixes and songs are read from the
    // groups about to go.
    const std::vector<RegisteredFile> files = registeredFiles(registry);
    const QString key = nodeKey(QString::fromUtf8(entry->name()));
    QStringList doomed = {group};
    for (const RegisteredFile &file : files) {
        if (nodeKey(file.songGroup) == key)
            doomed << file.group;
        // A mix leaves its song's list of children.
        if (nodeKey(file.group) == key && !file.songGroup.isEmpty() && !file.id.isEmpty()) {
            if (Prefgroup *children = registry->group(file.songGroup + ".children")) {
                if (Prefvalue *child = children->value(encodeId(file.id)))
                    children->removeChild(child);
                else if (Prefnode::isValidName(file.id))
                    children->remove(file.id);
            }
        }
    }
    // Removal waits until the loop above has finished, because that still looks up groups by name.
    for (const QString &name : doomed)
        registry->remove(name);
}

// Looks through the headers of song files for one with the given identifier and returns its path,
// or an empty string if none turns up.
QString SongLoader::searchSong(const QString &songId, const QStringList &folders)
{
    // One allowance for the whole search, counted in file names tried, whether or not they can be
    // read.
    int budget = MAX_SONG_SEARCH_FILES;
    // Holds canonical paths, so a folder reached twice, by a link or by two registered songs, is
    // searched once.
    QSet<QString> searched;
    // Breadth first: every folder named before any of their subfolders.
    QStringList queue;
    for (const QString &folder : folders)
        queue << QFileInfo(folder).absoluteFilePath();
    // Fixed before subfolders are appended: only folders below this position add their subfolders,
    // which keeps the search to one level down.
    const qsizetype topLevel = queue.size();
    for (qsizetype i = 0; i < queue.size() && budget > 0; ++i) {
        const QDir dir(queue[i]);
        const QString canonical = dir.canonicalPath();
        // The canonical path is empty for a folder that no longer exists.
        if (canonical.isEmpty() || searched.contains(canonical))
            continue;
        searched.insert(canonical);
        if (i < topLevel) {
            for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                queue << dir.filePath(sub);
        }
        for (const QString &name : dir.entryList({"*.zlk"}, QDir::Files, QDir::Name)) {
            // With an allowance of 1 the first file is read and the second ends the loop; the
            // outer condition then stops the search altogether.
            if (budget-- <= 0)
                break;
            const QString candidate = dir.filePath(name);
            try {
                std::unique_ptr<ZlkHeader> header(readHeader(candidate));
                // The empty parent rules out a mix file, which could not serve as the root song.
                if (header->uuid() == songId && header->parentUuid().isEmpty())
                    return candidate;
            } catch (const ZelkError &) {
                // Not a song file, or one that cannot be read: not the one looked for.
            }
        }
    }
    return QString();
}

// Returns only once the song has a group in the registry; otherwise it throws. The folder of the
// mix is put first, so it is searched before those of registered songs.
void SongLoader::findUnknownSong(const QString &songId, const QString &mixFile, Prefgroup *registry)
{
    // Where a friend's mix and song are likely to be: beside the mix, or among the songs
    // opened before.
    QStringList folders{QFileInfo(mixFile).absolutePath()};
    for (int i = 0; i < registry->groupCount(); ++i) {
        Prefgroup *group = registry->groupAt(i);
        const Prefvalue *parentValue = group->value("parent");
        const Prefvalue *filename = group->value("filename");
        // Only entries with an empty parent count, that is, songs; the folders of other mixes are
        // not searched.
        if (parentValue && filename && text(parentValue).isEmpty()) {
            const QString folder = QFileInfo(text(filename)).absolutePath();
            if (!folders.contains(folder))
                folders << folder;
        }
    }
    const QString found = searchSong(songId, folders);
    if (!found.isEmpty()) {
        logger().info("Found the song of " + mixFile + ": " + found);
        // The parent is left empty because searchSong accepts only files without one.
        edit(registry, [songId, found](Prefgroup *root) { setFileEntry(root, songId, found, QString()); });
        return;
    }
    const QString missing =
        QCoreApplication::translate(
            "SongLoader",
            "This mix belongs to a song that has not been opened on this computer (song identifier %1). "
            "Open the song once, or put its file beside the mix.")
            .arg(songId);
    if (!_questions->canAnswer())
        throw WholeMessage(missing);
    // As for a song file that has moved: the user may know where it is.
    while (!fileGroup(registry, songId)) {
        const int answer = ask(QCoreApplication::translate(
                                   "SongLoader", "You appear to have moved the original ZELK song file\n"
                                                 "that this mix was made with.  If it was on a CD, please\n"
                                                 "insert it and try again\n\n") +
                                   missing,
                               {QCoreApplication::translate("SongLoader", "Find File"),
                                QCoreApplication::translate("SongLoader", "Cancel")},
                               1);
        if (answer != 0)
            throw ZelkError("Aborted");
        findFile(songId, registry);
    }
}

// Lets the user point at the file for id and registers it if its header carries that identifier. A
// closed dialog, another file or an unreadable one changes nothing and throws nothing, so callers
// detect success by trying again.
void SongLoader::findFile(const QString &id, Prefgroup *registry)
{
    const QString picked = _questions->openFileName("*.zlk");
    if (picked.isEmpty())
        return;
    try {
        if (picked.endsWith(".xml"))
            throw ZelkError(QCoreApplication::translate("SongLoader", "XML support not enabled"));
        std::unique_ptr<ZlkHeader> header(readHeader(picked));
        if (header->uuid() == id) {
            const QString parent = header->parentUuid();
            // The parent comes from the picked file's own header, so a mix found again keeps its
            // link to its song.
            edit(registry, [id, picked, parent](Prefgroup *root) { setFileEntry(root, id, picked, parent); });
        } else {
            ask(QCoreApplication::translate("SongLoader",
                                            "File %1 does not match the file we are looking for")
                    .arg(picked),
                {QCoreApplication::translate("SongLoader", "OK")}, 0);
        }
    } catch (const ZelkError &error) {
        ask(error.message(), {QCoreApplication::translate("SongLoader", "OK")}, 0);
    }
}

// Writes the song with the loader's own save flags. A failure is logged and passed on with its
// type unchanged.
void SongLoader::saveSong(const Song *song, const QString &file)
{
    ZELK_ASSERT(song);
    try {
        if (_saveFlags & SAVE_XML)
            throw ZelkError(QCoreApplication::translate("SongLoader", "XML support not enabled"));
        writeSong(file, song, _saveFlags);
    } catch (const ZelkError &error) {
        logger().error("Unable to save song to " + file + " - " + error.message());
        throw;
    }
}

// Writes the active mix to file and registers it as a child of the song. The song's group must
// already be in the store.
void SongLoader::saveMix(const Song *song, const QString &file)
{
    ZELK_ASSERT(song);
    // Made anew for each save, even onto an existing mix file, which is why that path's earlier
    // registrations have to be dropped below.
    const QString id = newMixId();
    try {
        // A mix file in place of the song's audio would lose the song.
        for (const Track *track : song->tracks()->items()) {
            // Checked for every track before anything is written, as tracks can take their audio
            // from different files.
            if (sameFile(file, track->audioFile()))
                throw ZelkError(
                    QCoreApplication::translate(
                        "SongLoader", "A mix cannot replace the file that holds the song's audio: %1")
                        .arg(file));
        }
        // Written before the store is touched, so a failed write leaves the registrations as they
        // were.
        writeMix(file, song, id);

        // Under the store's lock from read to write, so that concurrent jobs lose nothing.
        logger().info("Saving preferences");
        const QString songId = song->uuid();
        const bool saved =
            Preferences::updateRegistry(PREFS_COMPANY, PREFS_PRODUCT, [&](Preferences &registry) {
                // Must precede setFileEntry: the new entry names the same path and would be
                // removed along with the old ones.
                forgetFile(&registry, file);
                setFileEntry(&registry, id, file, songId);
                // The song's group is made when the song is loaded, but the store may have
                // changed since.
                if (!fileGroup(&registry, songId))
                    throw ZelkError(
                        QCoreApplication::translate("SongLoader", "Parent information not found: %1")
                            .arg(songId));
                // createFileGroup also brings a song known only under an older group name over to
                // its present one before the mix is added.
                addChild(createFileGroup(&registry, songId), songId, id, file);
                return true;
            });
        // Only a warning, as the mix file itself is complete by now.
        if (!saved)
            logger().warn("Unable to save preferences");
    } catch (const ZelkError &error) {
        logger().error("Unable to save song to " + file + " - " + error.message());
        throw;
    }
}
