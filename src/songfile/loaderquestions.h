#pragma once

#include <QString>
#include <QStringList>

// The questions that loading a song may have to put to the user (a moved song or mix file,
// which file to take instead). The GUI answers them with modal dialogs, tests with scripted
// answers. GUI thread only.
class LoaderQuestions
{
public:
    virtual ~LoaderQuestions() = default;

    // False when no one can answer (no display, a batch job): the loader then never asks and
    // behaves as in a quiet load.
    virtual bool canAnswer() const = 0;
    // A warning box with this title, text and buttons (in order, the default one marked by
    // its index). Returns the index of the button chosen, or -1 when the box was closed in
    // another way.
    virtual int warning(const QString &title, const QString &text, const QStringList &buttons,
                        int defaultButton) = 0;
    // An open-file dialog without caption or start directory, showing the files that match
    // filter. Returns the file picked, or an empty string.
    virtual QString openFileName(const QString &filter) = 0;
};

// Nobody to ask.
class NoLoaderQuestions : public LoaderQuestions
{
public:
    bool canAnswer() const override { return false; }
    int warning(const QString &, const QString &, const QStringList &, int) override { return -1; }
    QString openFileName(const QString &) override { return QString(); }
};
