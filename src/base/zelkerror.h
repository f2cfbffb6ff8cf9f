#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// A failure that a user or caller can meet, carrying the whole human-readable message (it
// names the file or object concerned). Whoever reports failures catches this one class: the
// GUI shows the message in a box titled after the action, batch jobs and quiet loads log it.
class ZelkError : public std::exception
{
public:
    explicit ZelkError(const QString &message) : _message(message), _what(message.toUtf8()) {}

    const QString &message() const { return _message; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    QByteArray _what;
};

// The kind of failure for a file to read that does not exist: the loader offers to look for
// it, so it also carries the name that was asked for.
class FileNotFoundException : public ZelkError
{
public:
    FileNotFoundException(const QString &message, const QString &filename)
        : ZelkError(message), _filename(filename)
    {}

    const QString &filename() const { return _filename; }

private:
    QString _filename;
};
