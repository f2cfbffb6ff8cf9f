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

// How a command was asked for: the rules of a command differ by what asked.
enum class CommandTrigger {
    // A key pressed once.
    Key,
    // A held key repeating.
    KeyRepeat,
    // A menu entry, a button or the desktop's media controls.
    Other,
};

// The window's commands, each declared once and each registered by the class that owns its
// job (the section actions, the song file actions, the practice controls, ...). Keys, menus,
// buttons and the desktop's media controls all run a command through trigger() or run(), which
// alone apply its rules: nothing runs while the document is busy or without a song when the
// command needs one, a repeat only runs what repeats, a key that finds the command disabled
// runs its whenDisabled, and a key hands the focus to the window when the command takes it.
// The help's key list is made from it.
//
// Threads: GUI thread only.
class WindowCommands
{
public:
    // What the rules ask of the window; each may be null (no song needed, never busy, no focus).
    struct Context
    {
        std::function<bool()> hasSong;
        std::function<bool()> isBusy;
        std::function<void()> takeFocus;
    };

    void setContext(Context context) { _context = std::move(context); }
    void add(WindowCommand command);
    // Null when there is no command of that name.
    const WindowCommand *find(const QString &name) const;
    // The command that the key runs; null when none does.
    const WindowCommand *forKey(const QKeyEvent *e) const;
    // Whether the command exists and applies now.
    bool isEnabled(const QString &name) const;
    // Runs command by its rules as asked by how; false when it did not take the request (a key
    // passes on then).
    bool trigger(const WindowCommand &command, CommandTrigger how) const;
    // The command of that name as trigger() does, asked by a menu, a button or the media
    // controls; false when there is none or it did not run.
    bool run(const QString &name) const;
    // The key list for the help: an HTML table, one row per command with keys and help.
    QString keyListHtml() const;
    const std::vector<WindowCommand> &commands() const { return _commands; }

private:
    std::vector<WindowCommand> _commands;
    Context _context;
};
