/*
 * Matches key events against bindings and runs the commands kept in one table. A key event goes to
 * forKey() for its command and then to trigger(), which checks the busy state, the song, key
 * repeats and whether the command applies; run() enters the same path by name and counts as no key
 * at all. Searches walk the table in the order of add(), so that order settles which command gets
 * a shared key.
 */
#include "gui/windows/windowcommands.h"

#include "base/zelkassert.h"

#include <QKeyEvent>
#include <QStringList>

bool KeyBinding::matches(const QKeyEvent *e) const
{
    if (e->key() != key)
        return false;
    // The keypad's flag is no modifier a user means.
    const Qt::KeyboardModifiers held = e->modifiers() & ~Qt::KeypadModifier;
    switch (match) {
    case Exactly:
        return held == modifiers;
    case AnyModifiers:
        return true;
    case WithoutShift:
        return !held.testFlag(Qt::ShiftModifier);
    case WithShift:
        return held.testFlag(Qt::ShiftModifier);
    }
    return false;
}

QString KeyBinding::text() const
{
    // WithShift shows Shift whatever the modifiers field holds, so Key_Left with an empty field
    // reads "Shift+Left".
    const Qt::KeyboardModifiers shown =
        match == WithShift ? Qt::KeyboardModifiers(Qt::ShiftModifier) : modifiers;
    return QKeySequence(QKeyCombination(shown, Qt::Key(key))).toString(QKeySequence::PortableText);
}

void WindowCommands::add(WindowCommand command)
{
    ZELK_ASSERT(command.run);
    ZELK_ASSERT(!find(command.name));
    _commands.push_back(std::move(command));
}

// The pointer leads into _commands, so a later add() may leave it dangling when the vector grows.
const WindowCommand *WindowCommands::find(const QString &name) const
{
    for (const WindowCommand &command : _commands) {
        if (command.name == name)
            return &command;
    }
    return nullptr;
}

const WindowCommand *WindowCommands::forKey(const QKeyEvent *e) const
{
    // The first match wins: once a binding takes Space with any modifiers, a Ctrl+Space added
    // later is never reached.
    for (const WindowCommand &command : _commands) {
        for (const KeyBinding &binding : command.keys) {
            if (binding.matches(e))
                return &command;
        }
    }
    return nullptr;
}

bool WindowCommands::isEnabled(const QString &name) const
{
    const WindowCommand *command = find(name);
    return command && (!command->enabled || command->enabled());
}

bool WindowCommands::trigger(const WindowCommand &command, CommandTrigger how) const
{
    // These two checks come before the repeat rule: while the document is busy, a held key is
    // passed on rather than taken.
    if (_context.isBusy && _context.isBusy())
        return false;
    if (command.needsSong && _context.hasSong && !_context.hasSong())
        return false;
    const bool byKey = how != CommandTrigger::Other;
    // A held key is taken, so that it does not reach a focused widget instead.
    if (how == CommandTrigger::KeyRepeat && !command.repeats)
        return true;
    if (!command.enabled || command.enabled()) {
        command.run();
    } else if (byKey && command.whenDisabled) {
        command.whenDisabled();
    } else {
        return false;
    }
    if (byKey && command.takesFocus && _context.takeFocus)
        _context.takeFocus();
    return true;
}

bool WindowCommands::run(const QString &name) const
{
    const WindowCommand *command = find(name);
    return command && trigger(*command, CommandTrigger::Other);
}

QString WindowCommands::keyListHtml() const
{
    QString html = "<table cellspacing=\"0\" cellpadding=\"2\">\n";
    for (const WindowCommand &command : _commands) {
        if (command.keys.empty() || command.help.isEmpty())
            continue;
        QStringList keys;
        for (const KeyBinding &binding : command.keys)
            keys << "<b>" + binding.text().toHtmlEscaped() + "</b>";
        html += "<tr><td>" + keys.join(", ") + "</td><td>" + command.help.toHtmlEscaped() + "</td></tr>\n";
    }
    return html + "</table>\n";
}
