#pragma once

#include <QString>

#include <cstdio>

// Shows how far a long step has come on one terminal line of standard error; silent when
// standard error is not a terminal (a build log, a test) or when switched off. A window shows it
// its own way by overriding the three steps; an override of update() may throw a ZelkError to
// abandon the step (the builder then removes what it wrote).
class Progress
{
public:
    explicit Progress(bool enabled = true);
    virtual ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    bool enabled() const { return _enabled; }
    virtual void begin(const QString &label);
    // fraction from 0 to 1; redraws only when the shown percentage changes.
    virtual void update(double fraction);
    virtual void end();

private:
    bool _enabled;
    bool _open = false;
    int _shown = -1;
    QString _label;
};
