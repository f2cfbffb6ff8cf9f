#pragma once

#include <QString>

#include <cstdio>

// Shows how far a long step has come on one terminal line of standard error; silent when
// standard error is not a terminal (a build log, a test) or when switched off.
class Progress
{
public:
    explicit Progress(bool enabled = true);
    ~Progress();
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    bool enabled() const { return _enabled; }
    void begin(const QString &label);
    // fraction from 0 to 1; redraws only when the shown percentage changes.
    void update(double fraction);
    void end();

private:
    bool _enabled;
    bool _open = false;
    int _shown = -1;
    QString _label;
};
