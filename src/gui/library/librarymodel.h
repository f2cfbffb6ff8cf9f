#pragma once

#include "base/types.h"
#include "songfile/songloader.h"

#include <QAbstractItemModel>

#include <memory>
#include <optional>
#include <vector>

class Prefgroup;
class Song;

// Every song the loader's registry knows, each with its mix files below it, as a tree for a
// view: title, creator, length, file. A file that is gone is greyed, with a tool tip saying so.
// Titles, creators and lengths come from the files themselves, read when a view first asks
// for a row, each file at most once and at most MAX_READS files per model; their texts are
// untrusted and reach the view cut to MAX_TEXT characters on one line, so that a hostile or
// careless name cannot push a window past the screen. Rows are ordered by file name.
//
// Threads: GUI thread.
class LibraryModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column { TITLE, CREATOR, LENGTH, FILE, COLUMNS };
    static constexpr int MAX_READS = 200;
    static constexpr int MAX_TEXT = 80;

    explicit LibraryModel(QObject *parent = nullptr);
    ~LibraryModel() override;

    // Reads the registry from the preference store again.
    void reload();
    // Shows what registry holds.
    void setRegistry(Prefgroup *registry);

    // The file of a row; empty for an invalid index.
    QString fileAt(const QModelIndex &index) const;
    bool isMissing(const QModelIndex &index) const;
    // Removes the row's entry (a song's with its mixes) from the registry in the preference
    // store and from the recent files, then reloads; false when the store cannot be written.
    bool forget(const QModelIndex &index);

    // text on one line, cut to at most max characters with an ellipsis.
    static QString elided(const QString &text, int max);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Details
    {
        bool read = false;
        QString title;
        QString creator;
        std::optional<U32> length;
    };
    struct Node
    {
        SongLoader::RegisteredFile entry;
        bool missing = false;
        mutable Details details;
        std::vector<Node> mixes;
    };

    const Node *node(const QModelIndex &index) const;
    // Fills in the node's details; song is the node of its song for a mix.
    void readDetails(const Node &node, const Node *song) const;

    std::vector<Node> _songs;
    // The song files' models, kept for their mixes' lengths (a mix file holds no sections).
    mutable std::vector<std::pair<QString, std::shared_ptr<Song>>> _songModels;
    mutable int _reads = 0;
};
