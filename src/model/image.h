#pragma once

#include "model/options.h"

#include <QImage>
#include <QString>

class RefCountBuffer;

// A picture that a song carries for its artwork: the encoded file's bytes, shared by
// reference count with clones and with the writer, and the picture decoded from them when it
// is first asked for. Loading, saving and exporting never decode: a small file can declare a
// picture of gigabytes. A picture is decoded only when its declared size is within
// MAX_PIXELS and its song's budget (withhold()).
class Image : public OptionsOwner
{
public:
    // Most pixels of one picture: 4096 x 4096, 64 MB decoded.
    static constexpr qint64 MAX_PIXELS = 4096 * 4096;
    // Most pixels of all the pictures of one song together.
    static constexpr qint64 MAX_SONG_PIXELS = 4 * MAX_PIXELS;

    // Takes over one reference to data and reads the picture's header, recognising the format
    // from the bytes themselves; decodes nothing.
    Image(const QString &name, RefCountBuffer *data);
    ~Image() override;

    // Makes an image from a picture file. Throws the file layer's messages, "Failure opening
    // file: ", "Failure reading from file " or "Bad encoding"; no image is left behind then.
    static Image *fromFile(const QString &name, const QString &path);

    // Borrowed; take a reference with ref() to keep it.
    RefCountBuffer *data() const;
    // Whether the bytes begin as a picture that the image readers know, of a size they can
    // tell from the header.
    bool isPicture() const;
    // Width x height as the header declares them (empty when it declares none).
    QSize declaredSize() const;
    // Why the picture is not decoded; empty when it may be.
    QString refusal() const;
    // Keeps the picture from being decoded, for reason (its song's budget is spent).
    void withhold(const QString &reason);

    // The decoded picture, or a null one (a warning logged once) when it is refused or
    // cannot be decoded. A QImage rather than a pixmap, so that the core runs without a
    // display; the GUI turns it into a pixmap. GUI thread: only what shows pictures calls it.
    QImage toImage() const;

    // Shares the bytes and decodes the picture again.
    Image *clone() const override;
    void merge(const ZelkObject *other) override;

private:
    RefCountBuffer *_data;
    QSize _declared;
    bool _isPicture = false;
    QString _refusal;
    mutable QImage _image;
    mutable bool _decoded = false;
};
