#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

class QKeyEvent;

// A key that runs a window command, with the modifiers it takes.
struct KeyBinding
{
    enum Match {
        // The modifiers exactly as given.
        Exactly,
        // Whatever modifiers are held.
        AnyModifiers,
        // Any modifiers but Shift.
        WithoutShift,
        // Shift, with any others.
        WithShift,
    };

    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    Match match = Exactly;

    bool matches(const QKeyEvent *e) const;
    // As the help and the menus show it: "Ctrl+X", "Shift+Left".
    QString text() const;
};

// One command of the window: its name, its keys, a line for the help's key list, when it
// applies and what it does.
struct WindowCommand
{
    QString name = {};
    std::vector<KeyBinding> keys = {};
    QString help = {};
    // Needs a song with an active mix; without one the key passes on.
    bool needsSong = true;
    // Runs again for each repeat of a held key; otherwise repeats are taken and do nothing.
    bool repeats = false;
    // The window takes the keyboard focus after a key ran it.
    bool takesFocus = true;
    // When the command applies (menus grey it out otherwise); null: always.
    std::function<bool()> enabled = {};
    std::function<void()> run = {};
    // What a key does while the command does not apply (say why, or a part of the command
    // that still applies); null: the key passes on.
    std::function<void()> whenDisabled = {};
};

// The window's commands, each declared once. The window's key handling looks keys up here,
// its menus take their key texts and enabled states from here, the desktop's media controls
// run commands by name, and the help's key list is made from it.
//
// Threads: GUI thread only.
class WindowCommands
{
public:
    void add(WindowCommand command);
    // Null when there is no command of that name.
    const WindowCommand *find(const QString &name) const;
    // The command that the key runs; null when none does.
    const WindowCommand *forKey(const QKeyEvent *e) const;
    // Whether the command exists and applies now.
    bool isEnabled(const QString &name) const;
    // Runs the command when it exists and applies; false otherwise.
    bool run(const QString &name) const;
    // The key list for the help: an HTML table, one row per command with keys and help.
    QString keyListHtml() const;
    const std::vector<WindowCommand> &commands() const { return _commands; }

private:
    std::vector<WindowCommand> _commands;
};
