#pragma once

#include "base/types.h"

#include <QString>

// What switching one part did: whether it changed and what its group's rule did about it.
struct PartSwitch
{
    enum class Rule {
        // No group, or the switch kept within its bounds.
        None,
        // Another member was switched the other way to keep the bounds.
        SwitchedOther,
        // The bounds are left: no other member was in the state to make up for it.
        NotKept,
    };

    bool changed = false;
    // The part's state now.
    bool on = false;
    // The clicked part's group and its bounds; empty without a group.
    QString group;
    U32 min = 0;
    U32 max = 0;
    Rule rule = Rule::None;
    // With SwitchedOther: the member switched, and its state now.
    QString otherTrack;
    QString otherPart;
    bool otherOn = false;

    bool operator==(const PartSwitch &) const = default;
};
