#pragma once

#include "prefs/prefgroup.h"
#include "prefs/prefvalue.h"

#include <functional>

// The root of a preference tree, with its load and save entry points. Users make one,
// load it, read or change it, save it and destroy it; two trees are independent and the
// last to save wins, so a user that changes part of the store and must keep what others
// changed meanwhile calls updateRegistry. Nothing here throws: failures return false.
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
    // Loads the stored tree, lets change edit it and saves the result, all under the store's
    // lock, so that no other process's load or save comes between: the read-modify-write of
    // one change. change returns false to leave the store as it is. An exception thrown by
    // change passes through and nothing is saved.
    static bool updateRegistry(const QString &company, const QString &product,
                               const std::function<bool(Preferences &)> &change);

    // Merges a file in the text form into this tree. False on any syntax or input error;
    // what was read before the error stays in the tree.
    bool loadText(const QString &fileName);
    bool saveText(const QString &fileName) const;

private:
    // The caller holds the store's lock.
    bool loadLocked(const QString &company, const QString &product);
    bool saveLocked(const QString &company, const QString &product) const;
};
