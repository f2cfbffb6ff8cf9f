/*
 * Supplies the rules for names that groups and values share: which characters are allowed, which
 * names the text form can carry and when two names count as the same. Groups use these checks when
 * they resolve paths, search children and load.
 */
#include "prefs/prefnode.h"

namespace {

char upper(char c)
{
    // Plain ASCII ranges keep the result independent of the locale.
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

bool Prefnode::isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

Prefnode::Prefnode(const QByteArray &name) : _name(name) {}

Prefnode::~Prefnode() = default;

bool Prefnode::isValidName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

bool Prefnode::isValidName(const QString &name)
{
    return isValidName(QByteArrayView(name.toUtf8()));
}

bool Prefnode::hasTextName() const
{
    // The reader takes a leading digit as a number and these two words as keywords.
    if (_name.isEmpty() || (_name[0] >= '0' && _name[0] <= '9'))
        return false;
    // Case matters here, so "True" passes.
    return _name != "true" && _name != "false";
}

bool Prefnode::writeIndent(FILE *file, int depth)
{
    for (int i = 0; i < depth; ++i) {
        if (std::fputc('\t', file) == EOF)
            return false;
    }
    return true;
}

// Two names give equal keys exactly when sameName holds, so hashed and scanned look-ups agree; a
// change to one needs the same change in the other.
QByteArray Prefnode::nameKey(QByteArrayView name)
{
    QByteArray key(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i)
        key[i] = upper(name[i]);
    return key;
}

bool Prefnode::sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}
