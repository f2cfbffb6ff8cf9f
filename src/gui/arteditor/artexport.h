#pragma once

#include "base/safefilenames.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class Song;

// Writes a song's artwork to a folder the user chose: every image as "<name>.png" holding its
// stored bytes unchanged, then "options.txt" listing the song's and each track's options.
//
// Image names come from the song file, so they are turned into file names that cannot leave
// the folder by SafeFileNames' rules (a refused name's image is not written). Every file is
// written under a temporary name and renamed into place.
//
// options.txt is UTF-8 with LF line ends. In names, values and track names, '&', '"', LF and CR
// are written as "&amp;", "&quot;", "&#10;" and "&#13;", so that a quote always ends the text.
//
// Threads: any one thread; the song must not change meanwhile (GUI thread in the editor).
class ArtExport
{
public:
    static constexpr int MAX_NAME_BYTES = SafeFileNames::MAX_NAME_BYTES;

    struct Target
    {
        QString path;
        // The image's stored bytes.
        QByteArray bytes;
    };

    // Plans the export of song into folder (which must exist), taking copies of what it writes,
    // so that the song may go while a question is asked. Throws a message when the folder is
    // missing or an image's file would lie outside it or is not a regular file.
    ArtExport(const Song *song, const QString &folder);

    // The mapped file name (without ".png") of an image name, or empty when it is refused.
    static QString fileNameFor(const QString &imageName);
    // The whole text of options.txt.
    static QByteArray optionsText(const Song *song);

    const std::vector<Target> &targets() const { return _targets; }
    QString optionsPath() const { return _folder + "/options.txt"; }
    // Names of the images that are not written, because of their names.
    const QStringList &refused() const { return _refused; }
    // The files of the plan that exist already and would be replaced.
    QStringList existingFiles() const;

    // Writes the images, then options.txt. Throws the first failure's message; the files
    // written before it stay.
    void write() const;

private:
    QString _folder;
    QByteArray _options;
    std::vector<Target> _targets;
    QStringList _refused;
};
