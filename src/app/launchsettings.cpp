#include "app/launchsettings.h"

#include "base/version.h"

LaunchSettings theLaunchSettings;

LaunchRequest parseLaunchSettings(LaunchSettings &settings, const QStringList &arguments,
                                  const QString &executablePath)
{
    settings = LaunchSettings();
    const QString invokedName = arguments.isEmpty() ? QString() : arguments.first();
    if (invokedName.contains("art-editor") || executablePath.contains("art-editor")) {
        settings.artMode = true;
        settings.saveFlags = SAVE_CHAINED;
    }

    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == "-version" || argument == "-v")
            return LaunchRequest::PrintVersion;
        if (argument == "-debug") {
            settings.debug = true;
        } else if (argument == "-art") {
            settings.artMode = true;
            settings.saveFlags |= SAVE_CHAINED;
        } else if (argument == "-chain") {
            settings.saveFlags |= SAVE_CHAINED;
        } else if (argument == "-xml") {
            settings.saveFlags |= SAVE_XML;
        } else if (argument == "-savebutton") {
            settings.saveButton = true;
        } else if (argument == "-xmloffset" || argument == "-load" || argument == "-save" ||
                   argument == "-export" || argument == "-slice") {
            if (i + 1 >= arguments.size())
                break;
            const QString &value = arguments[++i];
            if (argument == "-xmloffset") {
                bool ok = false;
                const U32 offset = value.toUInt(&ok, 10);
                if (ok)
                    settings.xmlOffset = offset;
            } else if (argument == "-load") {
                settings.loadFile = value;
            } else if (argument == "-save") {
                settings.save = true;
                settings.saveFile = value;
            } else if (argument == "-export") {
                settings.export_ = true;
                settings.exportFile = value;
            } else {
                settings.slice = true;
                settings.sliceFile = value;
            }
        }
    }
    return LaunchRequest::Run;
}

QString versionLine()
{
    return QString("Zelk %1 %2 %3 %4\n").arg(ZELK_VERSION, ZELK_BUILD_DATE, ZELK_BUILD_TIME, ZELK_BUILD_KIND);
}
