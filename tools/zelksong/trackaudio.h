#pragma once

#include "base/types.h"

#include <QByteArray>
#include <QString>

class Track;

// The encoded stream of one track of a song that was read from a file: where it lies, whether
// it lies inside its file, and what libvorbisfile makes of it. Everything here comes from an
// untrusted file, so the region is checked against the file's size before it is read.
class TrackAudio
{
public:
    // Reads the track's region through the file factory. Never throws: a problem is kept in
    // problem().
    explicit TrackAudio(const Track *track);

    const QString &file() const { return _file; }
    U32 offset() const { return _offset; }
    // The "file_length" option; 0 when missing or unreadable.
    qint64 length() const { return _length; }
    bool readable() const { return _problem.isEmpty(); }
    // Why the stream could not be read or decoded; empty when it could.
    const QString &problem() const { return _problem; }
    const QByteArray &bytes() const { return _bytes; }

    // What the decoder reports; zero when not decodable.
    long rate() const { return _rate; }
    int channels() const { return _channels; }
    long links() const { return _links; }
    qint64 frames() const { return _frames; }
    // One stream of 44,100 Hz stereo: what the tool copies unchanged into a song.
    bool isSongFormat() const { return _links == 1 && _rate == 44100 && _channels == 2; }

private:
    void decode();

    QString _file;
    U32 _offset = 0;
    qint64 _length = 0;
    QString _problem;
    QByteArray _bytes;
    long _rate = 0;
    int _channels = 0;
    long _links = 0;
    qint64 _frames = 0;
};
