#pragma once

#include <QSettings>
#include <QString>
#include <QTemporaryDir>

// The preference store of a test in a temporary directory of its own, never the developer's.
class StoreIsolation
{
public:
    StoreIsolation()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(_dir.path()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, _dir.path() + "/system");
    }

    QString path(const QString &name) const { return _dir.filePath(name); }

private:
    QTemporaryDir _dir;
};
