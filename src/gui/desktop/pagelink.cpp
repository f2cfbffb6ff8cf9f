/*
 * Sorts the text of a song option into a web address, a local document or a refusal, going from
 * checks on the text alone to checks on the file system. A scheme longer than one letter settles
 * the matter at once; everything else is handled as a relative path, whose spelling must pass
 * before the folder and the target are resolved and compared.
 */
#include "gui/desktop/pagelink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

PageLink refuse(const QString &value, const QString &why)
{
    return {PageLink::Refused, QUrl(), "\"" + value + "\" " + why};
}

// Only the part after the last dot counts, in any case: "page.HTM" passes, "page.html.exe" does
// not.
bool documentName(const QString &name)
{
    static const QStringList extensions = {"html", "htm", "txt", "pdf", "png", "jpg"};
    return extensions.contains(QFileInfo(name).suffix(), Qt::CaseInsensitive);
}

} // namespace

PageLink resolvePageLink(const QString &value, const QString &folder)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return refuse(value, QCoreApplication::translate("PageLink", "is empty"));

    // "C:" and the like would read as a scheme; they are absolute paths, refused below too.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme.size() > 1) {
        if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
            return {PageLink::Web, url, QString()};
        return refuse(value, QCoreApplication::translate("PageLink", "is not an http or https address"));
    }

    QString path = text;
    // Comes before the checks below, so that "..\x.html" is split and caught like "../x.html".
    path.replace('\\', '/');
    if (path.startsWith('/') || path.startsWith('~') || (path.size() > 1 && path[1] == ':'))
        return refuse(value, QCoreApplication::translate(
                                 "PageLink", "is an absolute path; only files beside the song are opened"));
    const QStringList names = path.split('/', Qt::SkipEmptyParts);
    if (names.contains(".."))
        return refuse(value, QCoreApplication::translate("PageLink", "leads out of the song's folder"));
    if (!documentName(path))
        return refuse(value,
                      QCoreApplication::translate("PageLink", "is not a page, text, PDF or picture file"));

    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty())
        return refuse(value, QCoreApplication::translate(
                                 "PageLink", "cannot be looked up: the song's folder %1 is not there")
                                 .arg(folder));
    const QFileInfo target(base + "/" + names.join('/'));
    const QString canonical = target.canonicalFilePath();
    if (canonical.isEmpty())
        return refuse(value, QCoreApplication::translate("PageLink", "is not there in %1").arg(base));
    const QFileInfo resolved(canonical);
    // The added slash keeps a neighbour out: with base "/songs/a", the file "/songs/ab/x.html"
    // must not match. The root already ends in one.
    if (!canonical.startsWith(base == "/" ? base : base + "/"))
        return refuse(value,
                      QCoreApplication::translate("PageLink", "leads out of the song's folder %1").arg(base));
    // The name is tested again after links are followed: a link "help.html" to "run.sh" passed the
    // first test and fails here, as does a folder named "x.html".
    if (!resolved.isFile() || !documentName(canonical))
        return refuse(value,
                      QCoreApplication::translate("PageLink", "is not a page, text, PDF or picture file"));
    return {PageLink::File, QUrl::fromLocalFile(canonical), QString()};
}
