#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// What screen readers see of the widgets drawn from pictures: the sliders are sliders with a
// value (named by their tool tip unless named otherwise), the counter is a text with the
// position as its value, a meter an indicator of its level, an expand button a check box. Null
// for any other class; the views' factory asks this one for the widgets.
//
// Threads: GUI thread only.
QAccessibleInterface *widgetAccessible(const QString &className, QObject *object);
