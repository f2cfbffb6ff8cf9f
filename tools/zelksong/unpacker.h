#pragma once

#include <QString>
#include <QStringList>

// Takes a song file (or a self-playing player) apart into a directory: "manifest.json", the
// tracks' Ogg Vorbis streams under "stems/" and the images under "images/", each with its
// bytes unchanged, such that `build` of the manifest makes the same model with the same
// audio bytes. The directory appears only once everything is written.
class Unpacker
{
public:
    // Throws a message when the song cannot be read or a track's audio cannot be taken out.
    // warnings receives what the manifest cannot carry over.
    static void unpack(const QString &song, const QString &directory, QStringList *warnings);
};
