#pragma once

#include "base/types.h"
#include "base/zelkerror.h"
#include "model/options.h"
#include "model/song.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// A track as the manifest describes it; the song builder makes the Track once its audio is
// encoded and placed.
struct ManifestTrack
{
    QString name;
    U32 order = 0;
    // Absolute path of the audio file.
    QString stem;
    // The audio stream of an MP4 stem file, counted among its audio streams from 0 (the mix).
    int stream = 0;
    // Copy an Ogg Vorbis stem byte for byte even when it is not 44,100 Hz stereo.
    bool copy = false;
    std::unique_ptr<Options> options;
    // Where the track stands in the manifest ("tracks[2]"), for messages.
    QString field;
};

// A manifest read and checked: the whole song model but its tracks, and what is needed to
// make the tracks.
struct Manifest
{
    QString file;
    std::unique_ptr<Song> song;
    std::vector<ManifestTrack> tracks;
    // libvorbisenc quality for the stems that must be encoded.
    float quality = 0.4f;
    // Pad stems shorter than the longest with silence instead of refusing them.
    bool pad = false;
    // Every file the song is made from (the manifest, stems, images), so that an output
    // cannot replace one of them.
    QStringList inputs;
    // What the song allows but the producer most likely did not mean: "<manifest>: <field>:
    // <problem>" (a mix that breaks a group's bounds, volume points out of order or past the
    // end of their mix).
    QStringList warnings;

    // "<manifest>: <field>: <problem>"
    ZelkError error(const QString &field, const QString &problem) const;
};

// Reads the producer's manifest (JSON; the format is documented in docs/manifest.md). Every
// failure is a message naming the manifest file and the field; a missing manifest throws
// FileNotFoundException.
class ManifestReader
{
public:
    static constexpr float DEFAULT_QUALITY = 0.4f;

    static Manifest read(const QString &path);
    // json as if read from path (relative stem and image files are found beside path).
    static Manifest parse(const QByteArray &json, const QString &path);
};
