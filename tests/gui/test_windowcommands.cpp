#include "gui/windows/windowcommands.h"

#include "gui/testapplication.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <string>

namespace {

// A table with one command of each kind, counting what ran, in a context the test sets.
class WindowCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testApplication();
        commands.setContext({.hasSong = [this] { return song; },
                             .isBusy = [this] { return busy; },
                             .takeFocus = [this] { log += "focus "; }});
        auto add = [this](WindowCommand command) {
            const std::string name = command.name.toStdString();
            command.run = [this, name] { log += name + " "; };
            commands.add(std::move(command));
        };
        add({.name = "Plain", .keys = {{Qt::Key_P}}, .help = "Plain one"});
        add({.name = "Held", .keys = {{Qt::Key_H}}, .help = "Held one", .repeats = true});
        add({.name = "Anywhere", .keys = {{Qt::Key_A}}, .needsSong = false, .takesFocus = false});
        add({.name = "Refusing",
             .keys = {{Qt::Key_R}},
             .enabled = [this] { return enabled; },
             .whenDisabled = [this] { log += "why "; }});
        add({.name = "Silent", .keys = {{Qt::Key_S}}, .enabled = [this] { return enabled; }});
    }

    // Triggers the command of name as how asks; "taken" or "passed" followed by what ran.
    std::string trigger(const char *name, CommandTrigger how)
    {
        log.clear();
        const bool taken = commands.trigger(*commands.find(name), how);
        return (taken ? "taken " : "passed ") + log;
    }

    WindowCommands commands;
    bool song = true;
    bool busy = false;
    bool enabled = true;
    std::string log;
};

// The table alone applies the rules, the same for every caller: busy and songless refuse; a
// key runs whenDisabled and takes the focus; repeats run only what repeats; menus and the
// media controls run only what is enabled and leave the focus.
TEST_F(WindowCommandsTest, TheTableAppliesTheRules)
{
    using T = CommandTrigger;
    const struct
    {
        const char *what;
        const char *name;
        T how;
        bool song, busy, enabled;
        const char *expected;
    } cases[] = {
        {"a key", "Plain", T::Key, true, false, true, "taken Plain focus "},
        {"a menu", "Plain", T::Other, true, false, true, "taken Plain "},
        {"a repeat of a key that does not repeat", "Plain", T::KeyRepeat, true, false, true, "taken "},
        {"a repeat of a key that repeats", "Held", T::KeyRepeat, true, false, true, "taken Held focus "},
        {"without a song", "Plain", T::Key, false, false, true, "passed "},
        {"without a song, not needing one", "Anywhere", T::Key, false, false, true, "taken Anywhere "},
        {"while busy", "Anywhere", T::Key, true, true, true, "passed "},
        {"while busy, from a menu", "Plain", T::Other, true, true, true, "passed "},
        {"disabled, by key", "Refusing", T::Key, true, false, false, "taken why focus "},
        {"disabled, from a menu", "Refusing", T::Other, true, false, false, "passed "},
        {"disabled without a reason", "Silent", T::Key, true, false, false, "passed "},
        {"enabled", "Refusing", T::Key, true, false, true, "taken Refusing focus "},
    };
    for (const auto &c : cases) {
        song = c.song;
        busy = c.busy;
        enabled = c.enabled;
        EXPECT_EQ(trigger(c.name, c.how), c.expected) << c.what;
    }
    song = true;
    EXPECT_FALSE(commands.run("Nothing")) << "an unknown name";
    enabled = false;
    EXPECT_FALSE(commands.run("Refusing"));
    EXPECT_FALSE(commands.isEnabled("Refusing"));
    EXPECT_TRUE(commands.isEnabled("Plain"));
}

// Keys find their command by their modifiers as the binding says; the keypad's flag is no
// modifier.
TEST(KeyBindingTest, ModifiersMatchAsDeclared)
{
    testApplication();
    using K = KeyBinding;
    const struct
    {
        KeyBinding binding;
        Qt::KeyboardModifiers held;
        bool matches;
    } cases[] = {
        {{Qt::Key_X, Qt::ControlModifier}, Qt::ControlModifier, true},
        {{Qt::Key_X, Qt::ControlModifier}, Qt::ControlModifier | Qt::ShiftModifier, false},
        {{Qt::Key_X, Qt::ControlModifier}, Qt::ControlModifier | Qt::KeypadModifier, true},
        {{Qt::Key_Space, {}, K::AnyModifiers}, Qt::AltModifier | Qt::ShiftModifier, true},
        {{Qt::Key_Left, {}, K::WithoutShift}, Qt::ControlModifier, true},
        {{Qt::Key_Left, {}, K::WithoutShift}, Qt::ShiftModifier, false},
        {{Qt::Key_Left, {}, K::WithShift}, Qt::ShiftModifier | Qt::ControlModifier, true},
        {{Qt::Key_Left, {}, K::WithShift}, {}, false},
    };
    for (const auto &c : cases) {
        const QKeyEvent press(QEvent::KeyPress, c.binding.key, c.held);
        EXPECT_EQ(c.binding.matches(&press), c.matches)
            << c.binding.text().toStdString() << " with modifiers " << int(c.held);
    }
    const QKeyEvent other(QEvent::KeyPress, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(KeyBinding({Qt::Key_X, Qt::ControlModifier}).matches(&other));
    EXPECT_EQ(KeyBinding({Qt::Key_Left, {}, K::WithShift}).text(), "Shift+Left");
}

// The help's key list names each command with keys and help, escaped, and leaves out the
// others.
TEST_F(WindowCommandsTest, KeyListShowsCommandsWithKeysAndHelp)
{
    commands.add({.name = "Keyless", .help = "Never listed", .run = [] {}});
    commands.add({.name = "Marked", .keys = {{Qt::Key_M}}, .help = "Copy <b> & paste", .run = [] {}});
    const QString html = commands.keyListHtml();
    EXPECT_TRUE(html.contains("<b>P</b></td><td>Plain one</td>")) << html.toStdString();
    EXPECT_TRUE(html.contains("Copy &lt;b&gt; &amp; paste"));
    EXPECT_FALSE(html.contains("Never listed"));
    EXPECT_FALSE(html.contains("<b>A</b>")) << "a command without help";
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_M, {});
    ASSERT_NE(commands.forKey(&press), nullptr);
    EXPECT_EQ(commands.forKey(&press)->name, "Marked");
}

} // namespace
