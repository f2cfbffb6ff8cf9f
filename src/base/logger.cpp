/*
 * Keeps a tree of named log categories and passes messages that clear a category's level on to an
 * appender, here one that writes to standard error. getLogger walks a dotted name down from the
 * root and creates the nodes it lacks; a new node copies its parent's level and appender. Levels
 * are therefore stored in each node, not looked up through the parents, and setLevel has to push a
 * change down the tree.
 */
#include "base/logger.h"

#include "base/zelkassert.h"

#include <cstdio>
#include <mutex>

namespace {

// Built on first use, so a line logged during static initialisation finds the lock ready.
std::mutex &lineLock()
{
    static std::mutex lock;
    return lock;
}

// The prefixes are padded to eight characters so that the category names line up. An unknown level
// gives null, which both log methods check before printing.
const char *linePrefix(int level)
{
    switch (level) {
    case Logger::DEBUG:
        return "[DEBUG] ";
    case Logger::INFO:
        return "[INFO]  ";
    case Logger::WARN:
        return "[WARN]  ";
    case Logger::ERROR:
        return "[ERROR] ";
    case Logger::FATAL:
        return "[FATAL] ";
    default:
        return nullptr;
    }
}

// The system's categories exist from program start, so levels set by the entry point
// reach all of them.
const bool systemCategoriesCreated = [] {
    // Nodes on the way are created too, such as "zelk.gui" for "zelk.gui.grid". Names are compared
    // by exact case, so "Zelk.gui.art" starts a branch of its own beside "zelk".
    for (const char *name :
         {"zelk", "zelk.loader", "zelk.loader.vorbisloader", "zelk.loadermanager", "zelk.player",
          "zelk.refcountbuffer", "zelk.slicer", "zelk.song", "zelk.songbinary", "zelk.songloader", "zelk.doc",
          "zelk.mainwindow", "zelk.gui.grid", "zelk.transportbutton", "zelk.application", "Zelk.gui.art"})
        Logger::getLogger(name);
    return true;
}();

} // namespace

void DefaultAppender::log(int level, const char *categoryName, const QString &message)
{
    const char *prefix = linePrefix(level);
    if (!prefix)
        ZELK_ASSERT(false);
    // toLatin1 turns characters without a Latin-1 form into '?'.
    const QByteArray text = message.toLatin1();
    std::lock_guard<std::mutex> guard(lineLock());
    std::fprintf(stderr, "%s%s: %s\n", prefix, categoryName, text.constData());
}

void DefaultAppender::logFormat(int level, const char *categoryName, const char *format, va_list arguments)
{
    const char *prefix = linePrefix(level);
    if (!prefix)
        ZELK_ASSERT(false);
    // One line is made of three writes here; the lock keeps another thread's line from landing
    // between them.
    std::lock_guard<std::mutex> guard(lineLock());
    std::fprintf(stderr, "%s%s: ", prefix, categoryName);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
}

// The names are copied, so callers may pass temporary strings, but they are checked for null first
// because std::string cannot be built from null. The appender is only borrowed.
Logger::Logger(const char *partialName, const char *fullName, int level, Appender *appender)
    : _appender(appender), _level(level)
{
    ZELK_ASSERT(partialName);
    ZELK_ASSERT(fullName);
    ZELK_ASSERT(appender);
    _partialName = partialName;
    _fullName = fullName;
    _children.reserve(2);
}

// Deletes the whole subtree through the children's own destructors. The appender stays, since
// parent and children share one pointer.
Logger::~Logger()
{
    for (Logger *c : _children)
        delete c;
}

Logger &Logger::root()
{
    // Lives until the process ends: log lines may still be written from static destructors.
    static Logger *const theRoot = new Logger("", "", DEBUG, new DefaultAppender);
    return *theRoot;
}

// For "zelk.loader" the first round asks the root for child "zelk" with full name "zelk", the
// second asks that node for "loader" with full name "zelk.loader". An empty name returns the root.
Logger &Logger::getLogger(const char *subsystem)
{
    ZELK_ASSERT(subsystem);
    const std::string name(subsystem);
    Logger *current = &root();
    std::size_t start = 0;
    while (start < name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        current = current->child(name.substr(start, dot - start), name.substr(0, dot));
        start = dot + 1;
    }
    return *current;
}

// Each node is allocated on its own, so references handed out by getLogger stay valid when
// _children grows and moves its pointers.
Logger *Logger::child(const std::string &partialName, const std::string &fullName)
{
    for (Logger *c : _children) {
        if (c->_partialName == partialName)
            return c;
    }
    auto *created = new Logger(partialName.c_str(), fullName.c_str(), level(), _appender);
    _children.push_back(created);
    return created;
}

// Overwrites levels set on descendants earlier, so set a parent before its exceptions.
void Logger::setLevel(int level)
{
    _level.store(level, std::memory_order_relaxed);
    for (Logger *c : _children)
        c->setLevel(level);
}

void Logger::write(int level, const QString &message)
{
    if (isEnabled(level))
        _appender->log(level, _fullName.c_str(), message);
}

// Has no level check of its own; the functions made by the macro below test the level before they
// call it.
void Logger::writeFormat(int level, const char *format, va_list arguments)
{
    _appender->logFormat(level, _fullName.c_str(), format, arguments);
}

// The test comes first, so a dropped message costs no formatting. va_end must follow on the path
// that ran va_start.
#define ZELK_LOG_FORMAT_FRONT_END(function, level)                                                           \
    void Logger::function(const char *format, ...)                                                           \
    {                                                                                                        \
        if (!isEnabled(level))                                                                               \
            return;                                                                                          \
        va_list arguments;                                                                                   \
        va_start(arguments, format);                                                                         \
        writeFormat(level, format, arguments);                                                               \
        va_end(arguments);                                                                                   \
    }

ZELK_LOG_FORMAT_FRONT_END(debug, DEBUG)
ZELK_LOG_FORMAT_FRONT_END(info, INFO)
ZELK_LOG_FORMAT_FRONT_END(warn, WARN)
ZELK_LOG_FORMAT_FRONT_END(error, ERROR)

void configureLogLevels(bool debug)
{
    if (!debug) {
        Logger::root().setLevel(Logger::INFO);
        return;
    }
    // The root comes first because its setLevel would wipe out the three exceptions. Setting
    // "zelk.loader" also covers "zelk.loader.vorbisloader", but "zelk.loadermanager" is a sibling
    // and must be named.
    Logger::root().setLevel(Logger::DEBUG);
    for (const char *name : {"zelk.loader", "zelk.loadermanager", "zelk.player"})
        Logger::getLogger(name).setLevel(Logger::INFO);
}
