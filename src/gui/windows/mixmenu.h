#pragma once

#include <QString>

class Mix;
class QMenu;
class Song;

// The song's mixes as menu entries, for the mix button and for choosing a mix to compare
// with: the built-in mixes in the song's order, then (after a separator) the saved ones by
// name. Each entry is checkable, with the mix's index in the song's mixes as its data. checked
// (by object: a saved mix may bear a built-in mix's name) is ticked, leftOut is not offered,
// and savedMark follows the names of saved mixes.
void addMixEntries(QMenu *menu, const Song *song, const Mix *checked, const Mix *leftOut = nullptr,
                   const QString &savedMark = QString());
