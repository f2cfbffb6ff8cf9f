#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdio>

class Prefgroup;
class QSettings;

// A node of the preference tree: a group or a typed value. Names are ASCII letters, digits
// and '_' only, compared without regard to case and kept in the case they were created in;
// the root has no name and no parent. Nodes are owned by their parent group.
class Prefnode
{
public:
    enum Kind { GROUP = 0, VALUE = 1 };

    virtual ~Prefnode();

    virtual int kind() const = 0;
    // Writes the node in the text form, every line indented by depth tabs. False on the
    // first failing write, or for a name that the text form could not read back.
    virtual bool writeText(FILE *file, int depth) const = 0;
    // Writes the node below the group that key is currently in.
    virtual bool saveTo(QSettings &key) const = 0;

    Prefgroup *parent() const { return _parent; }
    // UTF-8 (in practice ASCII); null for the root.
    const QByteArray &name() const { return _name; }

    // Whether text can be the name of a node (one path component, no '.').
    static bool isValidName(QByteArrayView name);
    static bool isValidName(const QString &name);

protected:
    explicit Prefnode(const QByteArray &name);

    static bool isNameChar(char c);
    // Whether the text form reads this name back as the same name.
    bool hasTextName() const;
    static bool writeIndent(FILE *file, int depth);

private:
    friend class Prefgroup;

    Q_DISABLE_COPY_MOVE(Prefnode)

    static QByteArray nameKey(QByteArrayView name);
    // Whether two names are the same to the store, which ignores case.
    static bool sameName(QByteArrayView a, QByteArrayView b);

    Prefgroup *_parent = nullptr;
    QByteArray _name;
};
