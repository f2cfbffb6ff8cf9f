/*
 * Holds the children of one group and resolves dotted paths through nested groups. The public
 * look-up, create and remove calls go through find, which steps down one component at a time with
 * child and adds missing nodes with append. The vector of children is the owner and sets the
 * order; the name hash and the two lists by kind are derived from it, and append and removeAt keep
 * them in step or mark them stale. Loading from settings uses the same create calls, so it merges
 * into what is there, while saving and text output recurse over the children.
 */
#include "prefs/prefgroup.h"

#include "prefs/prefvalue.h"

#include <QSettings>

#include <algorithm>

Prefgroup::Prefgroup() : Prefnode(QByteArray()) {}

Prefgroup::Prefgroup(const QByteArray &name) : Prefnode(name) {}

Prefgroup::~Prefgroup()
{
    // Deleting a child group runs this destructor again, so the whole subtree goes. Pointers lent
    // out earlier for nodes below this group dangle afterwards.
    for (Prefnode *node : _children)
        delete node;
}

Prefgroup *Prefgroup::group(const char *path)
{
    // The cast holds because find, asked for WANT_GROUP, returns either null or a node whose kind
    // is GROUP. The value look-ups rely on the same rule with WANT_VALUE.
    return static_cast<Prefgroup *>(find(path, WANT_GROUP, false));
}

Prefgroup *Prefgroup::group(const QByteArray &path)
{
    return static_cast<Prefgroup *>(find(path, WANT_GROUP, false));
}

Prefgroup *Prefgroup::group(const QString &path)
{
    // A null string stops here; an empty one is converted and then refused by find.
    return path.isNull() ? nullptr : group(path.toUtf8());
}

Prefgroup *Prefgroup::createGroup(const char *path)
{
    return static_cast<Prefgroup *>(find(path, WANT_GROUP, true));
}

Prefgroup *Prefgroup::createGroup(const QByteArray &path)
{
    return static_cast<Prefgroup *>(find(path, WANT_GROUP, true));
}

Prefgroup *Prefgroup::createGroup(const QString &path)
{
    return path.isNull() ? nullptr : createGroup(path.toUtf8());
}

Prefvalue *Prefgroup::value(const char *path)
{
    return static_cast<Prefvalue *>(find(path, WANT_VALUE, false));
}

Prefvalue *Prefgroup::value(const QByteArray &path)
{
    return static_cast<Prefvalue *>(find(path, WANT_VALUE, false));
}

Prefvalue *Prefgroup::value(const QString &path)
{
    return path.isNull() ? nullptr : value(path.toUtf8());
}

Prefvalue *Prefgroup::createValue(const char *path)
{
    return static_cast<Prefvalue *>(find(path, WANT_VALUE, true));
}

Prefvalue *Prefgroup::createValue(const QByteArray &path)
{
    return static_cast<Prefvalue *>(find(path, WANT_VALUE, true));
}

Prefvalue *Prefgroup::createValue(const QString &path)
{
    return path.isNull() ? nullptr : createValue(path.toUtf8());
}

Prefgroup *Prefgroup::groupAt(int n) const
{
    // The counts are kept current even while the lists are stale, so the range can be checked
    // before any rebuild.
    if (n < 0 || n >= _groupCount)
        return nullptr;
    indexKinds();
    return _groups[n];
}

Prefvalue *Prefgroup::valueAt(int n) const
{
    if (n < 0 || n >= _valueCount)
        return nullptr;
    indexKinds();
    return _values[n];
}

void Prefgroup::indexKinds() const
{
    if (_kindsIndexed)
        return;
    // Both lists are refilled from the children in one pass. After a removal only the first call
    // to groupAt or valueAt pays for this; later calls return at the flag.
    _groups.clear();
    _values.clear();
    for (Prefnode *node : _children) {
        if (node->kind() == GROUP)
            _groups.push_back(static_cast<Prefgroup *>(node));
        else
            _values.push_back(static_cast<Prefvalue *>(node));
    }
    _kindsIndexed = true;
}

Prefnode *Prefgroup::childAt(int n) const
{
    return (n >= 0 && n < childCount()) ? _children[n] : nullptr;
}

bool Prefgroup::remove(const char *path)
{
    Prefnode *node = find(path, WANT_EITHER, false);
    // The node may lie several groups down, so its own parent removes it. That parent is not null,
    // since find refuses an empty path and so cannot return the root.
    return node && node->parent()->removeChild(node);
}

bool Prefgroup::remove(const QByteArray &path)
{
    Prefnode *node = find(path, WANT_EITHER, false);
    return node && node->parent()->removeChild(node);
}

bool Prefgroup::remove(const QString &path)
{
    return !path.isNull() && remove(path.toUtf8());
}

bool Prefgroup::removeChild(Prefnode *node)
{
    if (!node || node->parent() != this)
        return false;
    const auto found = std::find(_children.begin(), _children.end(), node);
    if (found == _children.end())
        return false;
    // This destroys the node, so the caller's pointer is invalid once true is returned.
    removeAt(static_cast<int>(found - _children.begin()));
    return true;
}

// Walks from this group, taking one name off the front of path in each round. With create and
// WANT_VALUE, "a.b.c" in an empty tree makes groups a and b and then value c. A clash of kinds
// returns null and also leaves nothing new behind: once one component has been created, its group
// is empty and the rest cannot clash.
Prefnode *Prefgroup::find(QByteArrayView path, Want want, bool create)
{
    // The whole path is checked before anything is created, so that a bad path never
    // leaves half of itself behind.
    if (path.isEmpty() || path.front() == '.' || path.back() == '.' || path.contains(".."))
        return nullptr;
    // Bytes of non-ASCII UTF-8 characters fail this test too, so such names are refused.
    for (char c : path) {
        if (c != '.' && !isNameChar(c))
            return nullptr;
    }

    Prefgroup *current = this;
    for (;;) {
        const qsizetype dot = path.indexOf('.');
        const QByteArrayView name = dot < 0 ? path : path.first(dot);
        Prefnode *node = current->child(name);
        if (dot < 0) {
            if (node) {
                // Compares two truths: for WANT_GROUP the node must be a group, for WANT_VALUE it
                // must not be one.
                const bool wanted = want == WANT_EITHER || (want == WANT_GROUP) == (node->kind() == GROUP);
                return wanted ? node : nullptr;
            }
            // WANT_EITHER does not say which kind to make, so it only looks up.
            if (!create || want == WANT_EITHER)
                return nullptr;
            if (want == WANT_GROUP)
                node = new Prefgroup(name.toByteArray());
            else
                node = new Prefvalue(name.toByteArray());
            current->append(node);
            return node;
        }
        if (node) {
            if (node->kind() != GROUP)
                return nullptr;
            current = static_cast<Prefgroup *>(node);
        } else {
            if (!create)
                return nullptr;
            auto *created = new Prefgroup(name.toByteArray());
            current->append(created);
            current = created;
        }
        // The rest is not empty, because a trailing dot and two dots in a row were refused above.
        path = path.sliced(dot + 1);
    }
}

Prefnode *Prefgroup::child(QByteArrayView name) const
{
    // The hash is either empty or holds all the children, so a miss in it is final and gives null.
    if (!_byName.isEmpty())
        return _byName.value(nameKey(name));
    for (Prefnode *node : _children) {
        if (sameName(node->name(), name))
            return node;
    }
    return nullptr;
}

// Expects that no child has this name yet, which find has checked; a second one would replace the
// first in the hash.
void Prefgroup::append(Prefnode *node)
{
    _children.push_back(node);
    if (!_byName.isEmpty()) {
        // The ninth child makes the size 9 > 8 and enters all nine at once, the new one included.
        // From then on each child is added singly, and the hash stays in use after removals until
        // its last entry is gone.
        _byName.insert(nameKey(node->name()), node);
    } else if (_children.size() > INDEX_FROM) {
        for (Prefnode *indexed : _children)
            _byName.insert(nameKey(indexed->name()), indexed);
    }
    if (node->kind() == GROUP) {
        ++_groupCount;
        // Stale lists are left alone, as the next rebuild picks the node up from the children.
        if (_kindsIndexed)
            _groups.push_back(static_cast<Prefgroup *>(node));
    } else {
        ++_valueCount;
        if (_kindsIndexed)
            _values.push_back(static_cast<Prefvalue *>(node));
    }
    node->_parent = this;
}

void Prefgroup::removeAt(int index)
{
    Prefnode *node = _children[index];
    if (node->kind() == GROUP)
        --_groupCount;
    else
        --_valueCount;
    if (!_byName.isEmpty())
        _byName.remove(nameKey(node->name()));
    // The last child fills the gap: removing index 1 from a, b, c, d leaves a, d, c. Order within
    // a kind can change and the lists may still hold the removed pointer, so they are marked
    // stale.
    _children[index] = _children.back();
    _children.pop_back();
    _kindsIndexed = false;
    // Deleted last, because the hash entry above is found through the node's own name.
    delete node;
}

bool Prefgroup::writeText(FILE *file, int depth) const
{
    const bool named = !name().isNull();
    if (named) {
        if (!hasTextName())
            return false;
        if (!writeIndent(file, depth) || std::fprintf(file, "%s\n", name().constData()) < 0)
            return false;
        if (!writeIndent(file, depth) || std::fputs("{\n", file) == EOF)
            return false;
    }
    // The root writes no name or braces, so its children stay at its own depth.
    const int childDepth = named ? depth + 1 : depth;
    const int count = childCount();
    for (int i = 0; i < count; ++i) {
        const bool isGroup = _children[i]->kind() == GROUP;
        // A blank line separates a group from its neighbours. This one goes before a group that is
        // not first; the one below follows a group only when a value comes next, so two adjacent
        // groups get a single blank line.
        if (isGroup && i > 0 && std::fputc('\n', file) == EOF)
            return false;
        if (!_children[i]->writeText(file, childDepth))
            return false;
        if (isGroup && i + 1 < count && _children[i + 1]->kind() == VALUE && std::fputc('\n', file) == EOF)
            return false;
    }
    if (named && (!writeIndent(file, depth) || std::fputs("}\n", file) == EOF))
        return false;
    return true;
}

bool Prefgroup::saveTo(QSettings &key) const
{
    const bool named = !name().isNull();
    if (named)
        key.beginGroup(QString::fromUtf8(name()));
    bool ok = true;
    for (Prefnode *node : _children) {
        if (!node->saveTo(key)) {
            ok = false;
            // Leaves the loop rather than the method, so that endGroup still matches beginGroup
            // after a failure.
            break;
        }
    }
    if (named)
        key.endGroup();
    return ok;
}

bool Prefgroup::loadFrom(QSettings &key)
{
    return loadFrom(key, 0);
}

bool Prefgroup::loadFrom(QSettings &key, int depth)
{
    const QStringList valueNames = key.childKeys();
    for (const QString &valueName : valueNames) {
        const QVariant data = key.value(valueName);
        // Other types are skipped without failing the load; an INI entry with unquoted commas, for
        // instance, is read by QSettings as a string list.
        if (data.typeId() != QMetaType::QString)
            continue;
        // A name with a '.' would be taken as a path and land elsewhere in the tree.
        const QByteArray name = valueName.toUtf8();
        // A value that already exists is returned and gets the new text. Null here means a bad
        // name or a group of the same name.
        Prefvalue *node = isValidName(QByteArrayView(name)) ? createValue(name) : nullptr;
        if (!node)
            return false;
        node->setFromText(data.toString());
    }
    const QStringList groupNames = key.childGroups();
    for (const QString &groupName : groupNames) {
        // Tested before the group is created: a group at depth 255 may still load children at 256,
        // but those may have no subgroups.
        if (depth + 1 > MAX_DEPTH)
            return false;
        const QByteArray name = groupName.toUtf8();
        Prefgroup *node = isValidName(QByteArrayView(name)) ? createGroup(name) : nullptr;
        if (!node)
            return false;
        key.beginGroup(groupName);
        const bool ok = node->loadFrom(key, depth + 1);
        // Restores the position in key before the result is looked at, so the caller gets it back
        // unchanged on failure as well.
        key.endGroup();
        if (!ok)
            return false;
    }
    return true;
}
