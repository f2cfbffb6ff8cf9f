#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;
class WindowCommands;
class ZelkDoc;

// The keys and clicks of one window on their way to its command table. It watches every
// widget of the window before the widget sees an event: while the document is busy (a load,
// save or export processing events) input is swallowed; a key press anywhere in the window
// runs the command of the key, unless a popup or a modal dialog is up or the focused widget
// claims the key through its ShortcutOverride (the volume editor's Delete on a point). It
// tells a held key's repeats from new presses, also where the X server repeats without
// saying so.
//
// Threads: GUI thread only.
class KeyRouter : public QObject
{
    Q_OBJECT
public:
    // A press this soon after the release of the same key (in the events' milliseconds) is
    // the key repeating.
    static constexpr unsigned long REPEAT_GAP_MS = 15;

    // window, doc and commands must outlive the router; window owns it.
    KeyRouter(QWidget *window, ZelkDoc *doc, const WindowCommands *commands);
    ~KeyRouter() override;

    // Runs the command of the key; false for keys it does not handle.
    bool handleKey(QKeyEvent *e);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // A press that repeats a held key, flagged as such or not.
    bool isKeyRepeat(const QKeyEvent *e) const;
    // Whether the widget that has the key claims it for itself before the table sees it.
    static bool widgetOwnsKey(QObject *watched, const QKeyEvent *e);

    QWidget *_window;
    ZelkDoc *_doc;
    const WindowCommands *_commands;
    // The last key released in the window and when (the event's timestamp).
    int _lastReleasedKey = 0;
    unsigned long _lastReleaseTime = 0;
};
