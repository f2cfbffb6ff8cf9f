#pragma once

#include <QJsonObject>
#include <QStringList>

#include <functional>

class Image;
class Mix;
class Song;
class Track;

// The manifest of a song read from a file: what `build` needs to make the same model again,
// with every time in frames. The stems and picture files are named by hooks, since only the
// caller knows where it puts them.
class ManifestWriter
{
public:
    struct Hooks
    {
        std::function<void(const Track *, QJsonObject &)> track;
        std::function<void(const Image *, QJsonObject &)> image;
        std::function<void(const Mix *, QJsonObject &)> mix;
    };

    // warnings receives what the manifest cannot say (states of parts the song lacks).
    static QJsonObject write(const Song *song, const Hooks &hooks, QStringList *warnings);
};
