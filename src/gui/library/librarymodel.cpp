/*
 * Builds a two-level tree of songs and mixes from the registry and answers a view's queries on it.
 * A rebuild drops the nodes, the kept song models and the read count together, inside a model
 * reset. Each index carries its level in its internal id, which node() turns back into an entry.
 * Titles, creators and lengths are read when data() is first asked to display one of them, and are
 * then cached in the node through mutable members.
 */
#include "gui/library/librarymodel.h"

#include "base/logger.h"
#include "base/settingsstore.h"
#include "doc/zelkdoc.h"
#include "gui/library/recentfiles.h"
#include "model/mix.h"
#include "model/song.h"
#include "prefs/preferences.h"
#include "songfile/songbinary.h"

#include <QBrush>
#include <QFileInfo>
#include <QPalette>

#include <algorithm>

namespace {

Logger &logger()
{
    static Logger &libraryLogger = Logger::getLogger("zelk.library");
    return libraryLogger;
}

QString lengthText(U32 frames)
{
    const U32 seconds = frames / ZelkDoc::SAMPLE_RATE;
    // Whole seconds, cut down, and minutes are not split into hours: 125 s gives 2:05 and 3725 s
    // gives 62:05.
    return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

bool byFileName(const QString &a, const QString &b)
{
    const int order = QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive);
    // Files of the same name in different folders fall back on the full path, because std::sort
    // does not keep the order of equal elements.
    return order != 0 ? order < 0 : a < b;
}

} // namespace

LibraryModel::LibraryModel(QObject *parent) : QAbstractItemModel(parent) {}

LibraryModel::~LibraryModel() = default;

QString LibraryModel::elided(const QString &text, int max)
{
    // By code point, so that a character beyond the basic plane is judged whole.
    QString line;
    for (char32_t c : text.toUcs4()) {
        // Line breaks and control characters count as not printable. As spaces they are merged and
        // trimmed by simplified() below, before the length is measured.
        if (!QChar::isPrint(c))
            c = ' ';
        line += QString::fromUcs4(&c, 1);
    }
    line = line.simplified();
    if (line.size() <= max)
        return line;
    // Never between the two halves of a surrogate pair.
    int cut = max - 1;
    if (cut > 0 && line[cut - 1].isHighSurrogate())
        --cut;
    // The ellipsis takes the place kept free by max − 1: for max 80, at most 79 characters are
    // left before it.
    return line.left(cut) + QChar(0x2026);
}

void LibraryModel::reload()
{
    Preferences prefs;
    if (!prefs.loadRegistry(PREFS_COMPANY, PREFS_PRODUCT))
        logger().warn("Cannot read the registry of known songs");
    // Runs after a failed load too, so the model then shows whatever prefs holds. The pointer is
    // to a local, so setRegistry() must not keep it.
    setRegistry(&prefs);
}

void LibraryModel::setRegistry(Prefgroup *registry)
{
    // Indexes hold positions in _songs, so all of them go stale here; the reset tells the views to
    // drop theirs.
    beginResetModel();
    _songs.clear();
    _songModels.clear();
    _reads = 0;
    const std::vector<SongLoader::RegisteredFile> files = SongLoader::registeredFiles(registry);
    // Songs go in first, so that the second pass finds a mix's song whatever order the registry
    // lists them in.
    for (const SongLoader::RegisteredFile &file : files) {
        if (file.songGroup.isEmpty())
            _songs.push_back({file, !QFileInfo(file.file).isFile(), {}, {}});
    }
    for (const SongLoader::RegisteredFile &file : files) {
        if (file.songGroup.isEmpty())
            continue;
        auto song = std::find_if(_songs.begin(), _songs.end(), [&](const Node &n) {
            return n.entry.group.compare(file.songGroup, Qt::CaseInsensitive) == 0;
        });
        Node mix{file, !QFileInfo(file.file).isFile(), {}, {}};
        if (song == _songs.end())
            _songs.push_back(mix); // a mix whose song is not known stands alone
        else
            song->mixes.push_back(mix);
    }
    // Sorting has to wait until the mixes are attached and must end before endResetModel(), since
    // a row number is a position in these vectors.
    auto order = [](const Node &a, const Node &b) { return byFileName(a.entry.file, b.entry.file); };
    std::sort(_songs.begin(), _songs.end(), order);
    for (Node &song : _songs)
        std::sort(song.mixes.begin(), song.mixes.end(), order);
    endResetModel();
}

const LibraryModel::Node *LibraryModel::node(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    // Id 0 marks a top-level row and id n a mix of the song in row n − 1: row 2 with id 4 is the
    // third mix of the fourth song.
    if (index.internalId() == 0)
        return size_t(index.row()) < _songs.size() ? &_songs[size_t(index.row())] : nullptr;
    const size_t song = size_t(index.internalId() - 1);
    if (song >= _songs.size() || size_t(index.row()) >= _songs[song].mixes.size())
        return nullptr;
    return &_songs[song].mixes[size_t(index.row())];
}

QString LibraryModel::fileAt(const QModelIndex &index) const
{
    const Node *n = node(index);
    return n ? n->entry.file : QString();
}

bool LibraryModel::isMissing(const QModelIndex &index) const
{
    const Node *n = node(index);
    return n && n->missing;
}

bool LibraryModel::forget(const QModelIndex &index)
{
    const Node *n = node(index);
    if (!n)
        return false;
    // The files and the group are copied out first, because reload() clears _songs and leaves n
    // dangling.
    QStringList files = {n->entry.file};
    for (const Node &mix : n->mixes)
        files << mix.entry.file;
    const QString group = n->entry.group;
    const bool saved = Preferences::updateRegistry(PREFS_COMPANY, PREFS_PRODUCT, [&](Preferences &prefs) {
        SongLoader::forget(&prefs, group);
        QStringList recent = RecentFiles::read(&prefs);
        for (const QString &file : files)
            recent.removeAll(file);
        RecentFiles::write(&prefs, recent);
        return true;
    });
    // Done even when saving failed, so that the rows follow what the store really holds.
    reload();
    return saved;
}

void LibraryModel::readDetails(const Node &n, const Node *song) const
{
    // Set before the attempt, so that a missing file, a failed read or a used-up limit is not
    // tried again at each repaint. Such a row keeps what it has until the next rebuild.
    n.details.read = true;
    if (n.missing || _reads >= MAX_READS)
        return;
    // Counted before reading, so files that fail use up the limit as well.
    ++_reads;
    try {
        std::shared_ptr<Song> model(readSong(n.entry.file));
        const Mix *mix = model->activeMix();
        // A mix without a known song stands at the top level and takes this branch too.
        if (!song) {
            n.details.title = model->name();
            if (mix)
                n.details.creator = mix->creator();
            n.details.length = model->length();
            _songModels.emplace_back(n.entry.file, model);
            return;
        }
        if (!mix)
            return;
        n.details.title = mix->name();
        n.details.creator = mix->creator();
        // The length comes from the song's sections: the mix merged into the song's model.
        if (!song->details.read)
            readDetails(*song, nullptr);
        // If the song was missing, unreadable or past the limit, no model was kept for it; nothing
        // matches here and the mix's length stays empty.
        for (auto &[file, songModel] : _songModels) {
            if (file == song->entry.file) {
                songModel->merge(model.get());
                n.details.length = songModel->length(mix->name());
            }
        }
    } catch (const std::exception &e) {
        // The exception must not escape into the view's call to data(). Without a title the row
        // shows its file name instead.
        logger().info(QString("No details of ") + n.entry.file + ": " + e.what());
    }
}

QModelIndex LibraryModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= COLUMNS)
        return {};
    if (!parent.isValid())
        return size_t(row) < _songs.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || size_t(parent.row()) >= _songs.size() ||
        size_t(row) >= _songs[size_t(parent.row())].mixes.size())
        return {};
    // The added 1 keeps the id of a mix in song 0 apart from the 0 of top-level rows.
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

QModelIndex LibraryModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Parents are given in column 0, the one column for which rowCount() reports children.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int LibraryModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(_songs.size());
    if (parent.internalId() != 0 || parent.column() != 0 || size_t(parent.row()) >= _songs.size())
        return 0;
    return int(_songs[size_t(parent.row())].mixes.size());
}

int LibraryModel::columnCount(const QModelIndex &) const
{
    return COLUMNS;
}

QVariant LibraryModel::data(const QModelIndex &index, int role) const
{
    const Node *n = node(index);
    if (!n)
        return {};
    if (role == Qt::ForegroundRole && n->missing)
        return QPalette().brush(QPalette::Disabled, QPalette::Text);
    if (role == Qt::ToolTipRole) {
        const QString file = elided(n->entry.file, 4 * MAX_TEXT);
        return n->missing ? tr("File not found: %1").arg(file) : file;
    }
    if (role != Qt::DisplayRole)
        return {};
    // Answered before the details are needed, so showing the file column costs no read.
    if (index.column() == FILE)
        return elided(QFileInfo(n->entry.file).fileName(), MAX_TEXT);
    // For a mix, id − 1 is its song's row, needed to work out the length.
    if (!n->details.read)
        readDetails(*n, index.internalId() == 0 ? nullptr : &_songs[size_t(index.internalId() - 1)]);
    switch (index.column()) {
    case TITLE:
        return elided(n->details.title.isEmpty() ? QFileInfo(n->entry.file).completeBaseName()
                                                 : n->details.title,
                      MAX_TEXT);
    case CREATOR:
        return elided(n->details.creator, MAX_TEXT);
    case LENGTH:
        // An unset length shows as blank, whereas a length of 0 frames that was read shows as
        // 0:00.
        return n->details.length ? lengthText(*n->details.length) : QString();
    default:
        return {};
    }
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TITLE:
        return tr("Title");
    case CREATOR:
        return tr("Creator");
    case LENGTH:
        return tr("Length");
    case FILE:
        return tr("File");
    default:
        return {};
    }
}
