#include "gui/windows/keyrouter.h"

#include "doc/zelkdoc.h"
#include "gui/windows/windowcommands.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

} // namespace

KeyRouter::KeyRouter(QWidget *window, ZelkDoc *doc, const WindowCommands *commands)
    : QObject(window), _window(window), _doc(doc), _commands(commands)
{
    qApp->installEventFilter(this);
}

KeyRouter::~KeyRouter()
{
    qApp->removeEventFilter(this);
}

bool KeyRouter::handleKey(QKeyEvent *e)
{
    const WindowCommand *command = _commands->forKey(e);
    return command &&
           _commands->trigger(*command, isKeyRepeat(e) ? CommandTrigger::KeyRepeat : CommandTrigger::Key);
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *e)
{
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != _window)
        return false;
    if (_doc->isBusy() && isInputEvent(e->type()))
        return true;
    if (e->type() == QEvent::KeyRelease) {
        const auto *key = static_cast<const QKeyEvent *>(e);
        _lastReleasedKey = key->key();
        _lastReleaseTime = key->timestamp();
    }
    // The keyboard table works wherever the focus is: scroll areas would take the arrows. The
    // window's own presses come through its keyPressEvent.
    if (e->type() == QEvent::KeyPress && watched != _window && !QApplication::activePopupWidget() &&
        !QApplication::activeModalWidget()) {
        auto *key = static_cast<QKeyEvent *>(e);
        if (!widgetOwnsKey(watched, key) && handleKey(key)) {
            key->accept();
            return true;
        }
    }
    return false;
}

bool KeyRouter::isKeyRepeat(const QKeyEvent *e) const
{
    if (e->isAutoRepeat())
        return true;
    // An X server that repeats without telling (no detectable auto-repeat) sends a release
    // and a press at the same moment for each repeat; no hand is that fast.
    // A time of 0 is none (an event made by the program itself).
    return e->key() == _lastReleasedKey && _lastReleaseTime != 0 && e->timestamp() >= _lastReleaseTime &&
           e->timestamp() - _lastReleaseTime <= REPEAT_GAP_MS;
}

bool KeyRouter::widgetOwnsKey(QObject *watched, const QKeyEvent *e)
{
    // As Qt asks the focus widget before it tries a shortcut.
    QKeyEvent ask(QEvent::ShortcutOverride, e->key(), e->modifiers(), e->nativeScanCode(),
                  e->nativeVirtualKey(), e->nativeModifiers(), e->text(), e->isAutoRepeat(), e->count());
    ask.ignore();
    QCoreApplication::sendEvent(watched, &ask);
    return ask.isAccepted();
}
