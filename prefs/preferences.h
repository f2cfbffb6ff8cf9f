#pragma once

#include "prefgroup.h"
#include "prefvalue.h"

// The root of a preference tree, with its load and save entry points. Users make one,
// load it, read or change it, save it and destroy it; two trees are independent and the
// last to save wins. Nothing here throws: failures return false.
//
// The backing store is an INI file of QSettings in the user's configuration directory,
// named by company and product: "Zelk", "prefs" is $XDG_CONFIG_HOME/Zelk/prefs.ini (by
// default ~/.config/Zelk/prefs.ini). Opening a key is QSettings::beginGroup(), closing it
// endGroup(), values are enumerated with childKeys() and childGroups(), and a value is
// stored as text.
class Preferences : public Prefgroup
{
public:
    Preferences();

    // Merges the stored tree into this one. False when a name is empty or unusable as a
    // file name, the store cannot be read, or it holds a name that cannot be a node's name.
    bool loadRegistry(const QString &company, const QString &product);
    // Replaces the stored tree with this one, atomically: a reader or another process
    // sees either the old tree or the new one. Groups without values or subgroups are not
    // kept.
    bool saveRegistry(const QString &company, const QString &product) const;

    // Merges a file in the text form into this tree. False on any syntax or input error;
    // what was read before the error stays in the tree.
    bool loadText(const QString &fileName);
    bool saveText(const QString &fileName) const;
};
