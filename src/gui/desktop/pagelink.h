#pragma once

#include <QString>
#include <QUrl>

// Where a song option naming a page ("HelpURL", "Microsite", "BannerSite") may lead. Song
// files are untrusted, and the desktop's default handler runs whatever it is given, so only
// two kinds of value are opened: an absolute http or https URL, and a document file inside
// the song's folder. Everything else is refused with a reason for the log.
struct PageLink
{
    enum Kind { Refused, Web, File };

    Kind kind = Refused;
    // For Web the URL as given; for File the canonical file's URL.
    QUrl url;
    // For Refused: why, naming the value.
    QString reason;
};

// value: the option's value (null or empty: refused). folder: the folder the song was loaded
// from (the executable's folder for a song carried inside it). A file is a relative path
// ("/" or "\" between names) without ".." that leads to a regular file inside folder, also
// after following links, whose name ends in .html, .htm, .txt, .pdf, .png or .jpg.
// Touches the file system only to resolve the file.
PageLink resolvePageLink(const QString &value, const QString &folder);
