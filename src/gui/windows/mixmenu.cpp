/*
 * Sorts indices instead of mixes, so that each entry's data still counts in the song's own order
 * after the saved mixes have been put in order by name.
 */
#include "gui/windows/mixmenu.h"

#include "model/mix.h"
#include "model/song.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <vector>

void addMixEntries(QMenu *menu, const Song *song, const Mix *checked, const Mix *leftOut,
                   const QString &savedMark)
{
    const std::vector<Mix *> mixes = song->mixes()->items();
    auto add = [&](U32 index) {
        const Mix *mix = mixes[index];
        QAction *action = menu->addAction(mix->name() + (mix->isBuiltIn() ? QString() : savedMark));
        action->setCheckable(true);
        action->setData(index);
        action->setChecked(mix == checked);
    };
    std::vector<U32> builtIn;
    std::vector<U32> saved;
    for (U32 i = 0; i < mixes.size(); ++i) {
        // A null leftOut matches no mix, so nothing is dropped.
        if (mixes[i] != leftOut)
            (mixes[i]->isBuiltIn() ? builtIn : saved).push_back(i);
    }
    // Case is ignored, and names equal but for case keep the song's order, as the sort is stable.
    std::stable_sort(saved.begin(), saved.end(),
                     [&](U32 a, U32 b) { return mixes[a]->name().toLower() < mixes[b]->name().toLower(); });
    for (U32 i : builtIn)
        add(i);
    if (!builtIn.empty() && !saved.empty())
        menu->addSeparator();
    for (U32 i : saved)
        add(i);
}
