#pragma once

#include <QByteArray>
#include <QString>

// What `info` prints about a song file, a mix file or a self-playing player: its tracks,
// sections, parts, groups, mixes, images, options and where each track's audio lies.
class SongInfo
{
public:
    // For a person. Throws the reader's messages.
    static QString text(const QString &file);
    // The manifest form (times in frames) with the file's facts added: per track "audio"
    // (region, frames, rate, channels or the problem found), per image "picture", per mix its
    // "length", "leadIn", "tail" and the range of each arrangement entry.
    static QByteArray json(const QString &file);
};
