#pragma once

#include <QString>

#include <atomic>
#include <cstdarg>
#include <string>
#include <vector>

// Output sink of the logging tree.
class Appender
{
public:
    virtual ~Appender() = default;
    virtual void log(int level, const char *categoryName, const QString &message) = 0;
    virtual void logFormat(int level, const char *categoryName, const char *format, va_list arguments) = 0;
};

// Writes one line per message to standard error; lines from different threads never interleave.
class DefaultAppender : public Appender
{
public:
    void log(int level, const char *categoryName, const QString &message) override;
    void logFormat(int level, const char *categoryName, const char *format, va_list arguments) override;
};

// One log category ("zelk.player"). Categories form a tree by the dots in their names and
// only grow. getLogger and setLevel are start-up operations (before other threads exist);
// the front-ends may be called from any thread.
class Logger
{
public:
    enum Level { DEBUG = 0, INFO = 1, WARN = 2, ERROR = 3, FATAL = 4 };

    Logger(const char *partialName, const char *fullName, int level, Appender *appender);
    virtual ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    static Logger &root();
    static Logger &getLogger(const char *subsystem);

    // Sets this category's level and that of every existing descendant.
    void setLevel(int level);
    int level() const { return _level.load(std::memory_order_relaxed); }
    const char *fullName() const { return _fullName.c_str(); }
    bool isEnabled(int level) const { return level >= this->level(); }

    void debug(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void info(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void warn(const char *format, ...) __attribute__((format(printf, 2, 3)));
    void error(const char *format, ...) __attribute__((format(printf, 2, 3)));

    void debug(const QString &message) { write(DEBUG, message); }
    void info(const QString &message) { write(INFO, message); }
    void warn(const QString &message) { write(WARN, message); }
    void error(const QString &message) { write(ERROR, message); }

private:
    void write(int level, const QString &message);
    void writeFormat(int level, const char *format, va_list arguments);
    Logger *child(const std::string &partialName, const std::string &fullName);

    std::vector<Logger *> _children;
    Appender *_appender;
    std::atomic<int> _level;
    std::string _partialName;
    std::string _fullName;
};

// Log levels of a run: with debug everything at DEBUG except the audio categories, which
// would write a line per buffer; otherwise INFO everywhere.
void configureLogLevels(bool debug);
