#pragma once

#include "prefs/preferences.h"

#include <QByteArray>
#include <QList>

#include <string>

// One line description of a tree, for comparing trees in test expectations: values as
// name=T:quoted text (T one of U B I F D S), groups as name{...}, children separated by
// spaces. In the children's order, or sorted by name to compare trees whose order differs.
inline std::string dumpTree(const Prefgroup *group, bool sorted = false)
{
    QList<QByteArray> parts;
    for (int i = 0; i < group->childCount(); ++i) {
        const Prefnode *node = group->childAt(i);
        if (node->kind() == Prefnode::GROUP) {
            parts.append(node->name() + '{' +
                         QByteArray::fromStdString(dumpTree(static_cast<const Prefgroup *>(node), sorted)) +
                         '}');
        } else {
            const auto *value = static_cast<const Prefvalue *>(node);
            parts.append(node->name() + '=' + "UBIFDS"[value->type()] + ':' + value->quotedText());
        }
    }
    if (sorted)
        std::sort(parts.begin(), parts.end());
    return parts.join(' ').toStdString();
}
