#pragma once

#include "model/options.h"

#include <QImage>
#include <QString>

class RefCountBuffer;

// A picture that a song carries for its artwork: the encoded file's bytes, shared by
// reference count with clones and with the writer, and the picture decoded from them.
class Image : public OptionsOwner
{
public:
    // Takes over one reference to data and decodes the picture, recognising the format from
    // the bytes themselves. The picture is null when they are no picture format that the
    // image readers know.
    Image(const QString &name, RefCountBuffer *data);
    ~Image() override;

    // Makes an image from a picture file. Throws the file layer's messages, "Failure opening
    // file: ", "Failure reading from file " or "Bad encoding"; no image is left behind then.
    static Image *fromFile(const QString &name, const QString &path);

    // Borrowed; take a reference with ref() to keep it.
    RefCountBuffer *data() const;
    // The decoded picture. A QImage rather than a pixmap, so that the core runs without a
    // display; the GUI turns it into a pixmap.
    QImage toImage() const;

    // Shares the bytes and decodes the picture again.
    Image *clone() const override;
    void merge(const ZelkObject *other) override;

private:
    RefCountBuffer *_data;
    QImage _image;
};
